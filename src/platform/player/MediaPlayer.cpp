#include "platform/player/MediaPlayer.h"

#include "platform/base/Exceptions.h"
#include "platform/player/MpvConfig.h"
#include "platform/player/MpvLibrary.h"
#include "platform/player/PlayerOptions.h"
#include "platform/system/Memory.h"
#include "platform/toolkit/Application.h"

#include <QApplication>
#include <QEvent>
#include <algorithm>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <future>
#include <limits>
#include <memory>
#include <thread>

namespace {

std::string ConfigFile() {
    return FindMpvConfig().value_or(std::string());
}

void Wakeup(void* Player) {
    // mpv's own thread: post a call to the user-interface thread and touch nothing else.
    QMetaObject::invokeMethod(static_cast<TMediaPlayer*>(Player), "DrainEvents",
                              Qt::QueuedConnection);
}

/// mpv made, set up and started, or EPlayerError. Runs on any thread: it touches nothing of the
/// program's but the settings file named by Config.
mpv_handle* CreateMpv(const std::string& Config) {
    return StartMpv(PlayerSafetyOptions, Config);
}

// "./" keeps a relative name from reading as a URL ("http://..."), a protocol ("av:...") or an
// option ("-..."). An empty name stays empty: "./" would play the current folder.
std::string LocalPath(const std::string& FileName) {
    return FileName.empty() || FileName.front() == '/' ? FileName : "./" + FileName;
}

// Replies to the queue's commands (a clear, an append) carry this bit; replies to the loadfiles
// that replace carry their request number, those to property changes 0.
constexpr std::uint64_t QueueReply = std::uint64_t{1} << 62;

// Replies to seeks carry this bit.
constexpr std::uint64_t SeekReply = std::uint64_t{1} << 61;

// Replies to stops carry this bit.
constexpr std::uint64_t StopReply = std::uint64_t{1} << 60;

// Replies to the volume's and the mute's changes (a fade's too) carry this bit.
constexpr std::uint64_t VolumeReply = std::uint64_t{1} << 59;

constexpr std::uint64_t ReplyFlags = QueueReply | SeekReply | StopReply | VolumeReply;

// Whatever the locale: mpv reads numbers as "C" writes them.
std::string NumberText(double Number) {
    char Text[32];
    const auto Result =
        std::to_chars(Text, Text + sizeof Text, Number, std::chars_format::fixed, 3);
    return std::string(Text, Result.ptr);
}

mpv_node StringNode(const char* Text) {
    mpv_node Node{};
    Node.format = MPV_FORMAT_STRING;
    Node.u.string = const_cast<char*>(Text);
    return Node;
}

// Far below the thousand events mpv's queue holds.
constexpr int MaxInFlight = 200;

// How far past a whole second mpv reports the position may be without contradicting it.
constexpr double WholeSecondSlack = 0.05;

// How long keys must pause before libmpv loads.
constexpr int StartPauseMs = 400;

enum TObserved : std::uint64_t {
    obTimePos = 1,
    obDuration,
    obPause,
    obVolume,
    obVolumeMax,
    obMute,
    obAudioPts
};

} // namespace

double KnownSeconds(double Seconds) {
    // Also false for NaN.
    return Seconds >= 0 && Seconds <= std::numeric_limits<int>::max() ? Seconds : 0;
}

TMediaPlayer::TMediaPlayer(QWidget* Parent) : QWidget(Parent) {
    MapLargeBlocksAlone();
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    FIdleStart.setSingleShot(true);
    FIdleStart.setInterval(StartPauseMs);
    connect(&FIdleStart, &QTimer::timeout, this, &TMediaPlayer::StartWhenIdle);
}

TMediaPlayer::~TMediaPlayer() {
    // A start under way finishes first; the call it posted here dies with this object.
    if (FStarting.valid()) {
        try {
            if (mpv_handle* Handle = FStarting.get())
                Mpv().TerminateDestroy(Handle);
        } catch (const std::exception&) {
        }
    }
    if (!FMpv)
        return;
    // Once this returns mpv calls no more wakeups; calls already posted die with this object.
    Mpv().SetWakeupCallback(FMpv, nullptr, nullptr);
    EndMpv(FMpv);
}

void TMediaPlayer::Start() {
    FIdleStart.stop();
    if (FMpv)
        return;
    if (FStarting.valid()) {
        Adopt(FStarting.get());
        return;
    }
    // libmpv refuses to start under a locale whose numbers differ from "C"'s.
    std::setlocale(LC_NUMERIC, "C");
    Adopt(CreateMpv(ConfigFile()));
}

void TMediaPlayer::StartInBackground() {
    FIdleStart.stop();
    if (FMpv || FStarting.valid())
        return;
    // The locale and the settings file's name are settled here, where Qt lives; the thread
    // only loads the library and starts it.
    std::setlocale(LC_NUMERIC, "C");
    FStarting = std::async(std::launch::async, [this, Config = ConfigFile()] {
        struct TTellWhenDone {
            TMediaPlayer* Player;
            ~TTellWhenDone() {
                QMetaObject::invokeMethod(Player, "BackgroundStartDone", Qt::QueuedConnection);
            }
        } Tell{this};
        return CreateMpv(Config);
    });
}

void TMediaPlayer::BackgroundStartDone() {
    // A failure goes to the standard error box, as a start on this thread would.
    if (!FMpv && FStarting.valid())
        Adopt(FStarting.get());
}

void TMediaPlayer::Adopt(mpv_handle* Handle) {
    FMpv = Handle;
    const TMpvApi& Api = Mpv();
    // Whole seconds: mpv then tells of the position once a second, not at every audio frame.
    Api.ObserveProperty(FMpv, obTimePos, "time-pos", MPV_FORMAT_INT64);
    Api.ObserveProperty(FMpv, obDuration, "duration", MPV_FORMAT_DOUBLE);
    Api.ObserveProperty(FMpv, obPause, "pause", MPV_FORMAT_FLAG);
    Api.ObserveProperty(FMpv, obVolume, "volume", MPV_FORMAT_DOUBLE);
    Api.ObserveProperty(FMpv, obVolumeMax, "volume-max", MPV_FORMAT_DOUBLE);
    Api.ObserveProperty(FMpv, obMute, "mute", MPV_FORMAT_FLAG);
    // Known once the file's own sound is at the output (while paused too); never for a file
    // that yields none. Whole seconds, told with the position's.
    Api.ObserveProperty(FMpv, obAudioPts, "audio-pts", MPV_FORMAT_INT64);
    // Read now as well: a key before mpv's first change reports steps from mpv.conf's volume
    // and ceiling, not from the defaults.
    const auto Read = [this](const char* Name, int& Field) {
        if (const std::string Value = MpvProperty(Name); !Value.empty())
            Field = static_cast<int>(std::lround(std::strtod(Value.c_str(), nullptr)));
    };
    Read("volume", FVolume);
    Read("volume-max", FVolumeMax);
    Api.SetWakeupCallback(FMpv, Wakeup, this);
    // Events may already wait: the wakeup was not set when they came.
    QMetaObject::invokeMethod(this, "DrainEvents", Qt::QueuedConnection);
}

void TMediaPlayer::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (!FMpv && window() != this)
        window()->installEventFilter(this);
}

bool TMediaPlayer::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Paint && Watched == window()) {
        Watched->removeEventFilter(this);
        // Once the first picture of the screen is out and keys have paused: loading libmpv and
        // the hundred libraries it pulls in keeps the whole process's memory map busy, and the
        // first screens a key opens would wait for it.
        qApp->installEventFilter(this);
        FIdleStart.start();
    } else if (FIdleStart.isActive() &&
               (Event->type() == QEvent::KeyPress || Event->type() == QEvent::MouseButtonPress)) {
        FIdleStart.start();
    }
    return QWidget::eventFilter(Watched, Event);
}

void TMediaPlayer::StartWhenIdle() {
    qApp->removeEventFilter(this);
    StartInBackground();
}

void TMediaPlayer::Command(const char* const* Args, std::uint64_t ReplyId, bool Limited) {
    // mpv queues a reply to every command; while its queue is full it refuses them all, so a
    // flood (a bus client that does not wait) is turned away here, well before. The queue's
    // next step is never turned away: there is one at a time.
    if (Limited && FInFlight >= MaxInFlight)
        throw EPlayerError("The media player is busy");
    if (const int Error = Mpv().CommandAsync(FMpv, ReplyId, const_cast<const char**>(Args));
        Error < 0)
        throw EPlayerError(Mpv().ErrorString(Error));
    ++FInFlight;
}

void TMediaPlayer::SetProperty(const char* Name, const std::string& Value) {
    const char* Args[] = {"set", Name, Value.c_str(), nullptr};
    Command(Args);
}

std::string TMediaPlayer::Target(const std::string& Name, bool& Stream) const {
    Stream = false;
    const std::optional<std::string> Address = FLocate ? FLocate(Name) : std::nullopt;
    if (!Address)
        return LocalPath(Name);
    Stream = true;
    // Anything but a web address is a song that cannot be had: an empty name fails to load.
    if (Address->starts_with("http://") || Address->starts_with("https://"))
        return *Address;
    return {};
}

void TMediaPlayer::ReadAhead(bool Stream) {
    if (FReadingAhead == Stream)
        return;
    SetProperty("prefetch-playlist", Stream ? "yes" : "no");
    FReadingAhead = Stream;
}

void TMediaPlayer::SetFileName(const std::string& FileName, double StartSeconds, bool StartPaused) {
    const double From = KnownSeconds(StartSeconds);
    if (FFollowing && FileName == FFollowing->Name && From == 0 && !StartPaused) {
        // The song that follows has begun on its own: it is the one asked for, so it plays on.
        FCurrentEntry = FFollowing->Entry;
        FFollowing.reset();
        FStartSeconds = 0;
        FHasFile = true;
        // The sound runs on into it, so its time runs from here; it sounds once its own sound
        // is at the output.
        FRunning = true;
        FSounding = false;
        FLeadIn = false;
        FFileName = FileName;
        ++FGiven;
        emit Changed();
        if (FLoadedEntry == FCurrentEntry)
            ChangeState(psPlaying);
        return;
    }
    bool Stream;
    const std::string Path = Target(FileName, Stream);
    // Not for a song that replaces one still sounding: a switch then costs no more than mpv's
    // own load (the delay's filter takes some 0.4 ms to start).
    const bool LeadIn = From == 0 && !(FHasFile && FSounding);
    Start();
    if (FPaused && !StartPaused)
        SetProperty("pause", "no");
    // Asynchronous: at the end of a song mpv first plays out its audio buffer (some 450 ms)
    // before it takes a command, and a key must not wait for that. Until the reply names the
    // new file's playlist entry no file is current, so the end of the file it replaces, and
    // any event still queued for earlier files, is never reported. Replacing also empties
    // mpv's playlist, so nothing waits to follow.
    LoadReplacing(Path, From, StartPaused, LeadIn);
    ++FRequest;
    ++FGiven;
    QueueReset();
    FCurrentEntry = -1;
    FFollowing.reset();
    FNext.clear();
    FPendingSeek.reset();
    FHasFile = true;
    FRunning = false;
    FSounding = false;
    FFileName = FileName;
    FPositionSeconds = -1;
    FDuration = 0;
    FStartSeconds = From;
    FLeadIn = LeadIn;
    if (StartPaused)
        NotePaused(true);
    SetPositionBase(From);
    emit Changed();
}

void TMediaPlayer::LoadReplacing(const std::string& Path, double StartSeconds, bool StartPaused,
                                 bool LeadIn) {
    std::vector<std::pair<std::string, std::string>> Options;
    if (LeadIn)
        Options.emplace_back(PlayerLeadIn[0], PlayerLeadIn[1]);
    if (StartSeconds > 0 || StartPaused)
        Options.emplace_back("start", NumberText(StartSeconds));
    if (StartPaused)
        Options.emplace_back("pause", "yes");
    AddLoudness(Options);
    LoadFile(Path, "replace", std::move(Options), FRequest + 1, true);
}

void TMediaPlayer::AddLoudness(std::vector<std::pair<std::string, std::string>>& Options) const {
    if (!FLoudness.ReplayGain.empty())
        Options.emplace_back("replaygain", FLoudness.ReplayGain);
    if (!FLoudness.Preamp.empty())
        Options.emplace_back("replaygain-preamp", FLoudness.Preamp);
}

void TMediaPlayer::LoadFile(const std::string& Path, const char* Flags,
                            std::vector<std::pair<std::string, std::string>> Options,
                            std::uint64_t ReplyId, bool Limited) {
    // By the arguments' names: later mpv versions put another one before the options. They
    // hold for this file alone: mpv sets them back once it ends.
    std::vector<char*> OptionKeys;
    std::vector<mpv_node> OptionValues;
    for (auto& [Key, Value] : Options) {
        OptionKeys.push_back(Key.data());
        OptionValues.push_back(StringNode(Value.c_str()));
    }
    mpv_node_list OptionList{static_cast<int>(Options.size()), OptionValues.data(),
                             OptionKeys.data()};
    mpv_node OptionsNode{};
    OptionsNode.format = MPV_FORMAT_NODE_MAP;
    OptionsNode.u.list = &OptionList;

    char NameKey[] = "name", UrlKey[] = "url", FlagsKey[] = "flags", OptionsKey[] = "options";
    char* Keys[] = {NameKey, UrlKey, FlagsKey, OptionsKey};
    mpv_node Values[] = {StringNode("loadfile"), StringNode(Path.c_str()), StringNode(Flags),
                         OptionsNode};
    mpv_node_list Arguments{Options.empty() ? 3 : 4, Values, Keys};
    mpv_node Load{};
    Load.format = MPV_FORMAT_NODE_MAP;
    Load.u.list = &Arguments;
    if (Limited && FInFlight >= MaxInFlight)
        throw EPlayerError("The media player is busy");
    if (const int Error = Mpv().CommandNodeAsync(FMpv, ReplyId, &Load); Error < 0)
        throw EPlayerError(Mpv().ErrorString(Error));
    ++FInFlight;
}

void TMediaPlayer::SetLoudness(const TLoudness& Loudness) {
    if (Loudness == FLoudness)
        return;
    FLoudness = Loudness;
    // What waits to follow was queued with the loudness before.
    Reconcile();
}

void TMediaPlayer::SetNextFileName(const std::string& FileName) {
    if (FileName == FNext)
        return;
    // Nothing plays, so nothing can follow; the next file given replaces whatever waits.
    if (!FHasFile || !FMpv)
        return;
    const std::string Before = FNext;
    FNext = FileName;
    try {
        Reconcile();
    } catch (...) {
        FNext = Before;
        throw;
    }
}

void TMediaPlayer::Reconcile() {
    if (!FMpv || FQueueCommand != qcNone || FResetsInFlight > 0)
        return;
    static const std::string None;
    const std::string& Wanted = FHasFile ? FNext : None;
    if (!FQueueUnknown &&
        (FQueued ? FQueued->Name == Wanted && FQueued->Loudness == FLoudness : Wanted.empty()))
        return;
    if (FQueueUnknown || FQueued) {
        // Everything but the file playing goes; mpv keeps that one even while it moves on to it.
        const char* Clear[] = {"playlist-clear", nullptr};
        Command(Clear, QueueReply, false);
        FQueueCommand = qcClear;
        return;
    }
    bool Stream;
    const std::string Path = Target(Wanted, Stream);
    // Told before the file is queued, as mpv reads ahead into it as soon as it may.
    ReadAhead(Stream);
    std::vector<std::pair<std::string, std::string>> Options;
    AddLoudness(Options);
    LoadFile(Path, "append", std::move(Options), QueueReply, false);
    FQueueCommand = qcAppend;
    FAppending = Wanted;
    FAppendingLoudness = FLoudness;
}

void TMediaPlayer::QueueReplied(std::int64_t Entry) {
    const TQueueCommand Done = FQueueCommand;
    FQueueCommand = qcNone;
    if (FQueueStale) {
        // A replace or stop sent after it may have run before it.
        FQueueStale = false;
        FQueueUnknown = true;
        FQueued.reset();
    } else if (Done == qcClear) {
        FQueueUnknown = false;
        FQueued.reset();
    } else if (Done == qcAppend) {
        // A refused file to follow leaves nothing waiting, and is not sent again.
        FQueued = TQueued{FAppending, Entry, FAppendingLoudness};
    }
    Reconcile();
}

void TMediaPlayer::QueueReset() {
    // Sent: once it runs, mpv's playlist holds nothing behind the current file, unless a queue
    // command still on its way runs after it.
    ++FResetsInFlight;
    FQueued.reset();
    if (FQueueCommand != qcNone)
        FQueueStale = true;
    FQueueUnknown = FQueueCommand != qcNone;
}

void TMediaPlayer::SendStop() {
    const char* Args[] = {"stop", nullptr};
    Command(Args, StopReply, false);
    QueueReset();
}

void TMediaPlayer::SetPaused(bool Value) {
    if (!FHasFile || Value == FPaused)
        return;
    SetProperty("pause", Value ? "yes" : "no");
    NotePaused(Value);
    emit Changed();
}

void TMediaPlayer::Stop() {
    if (!FHasFile)
        return;
    SendStop();
    EndCurrent();
    FFollowing.reset();
    FState = psStopped; // not an end: nothing is reported
    emit Changed();
}

void TMediaPlayer::SeekBy(double Seconds) {
    Seek(Seconds, false);
}

void TMediaPlayer::SeekTo(double Seconds) {
    Seek(std::max(0.0, Seconds), true);
}

void TMediaPlayer::Seek(double Seconds, bool Absolute) {
    if (!FHasFile)
        return;
    FSeekPending = true;
    if (FSeekInFlight) {
        if (Absolute || !FPendingSeek)
            FPendingSeek = std::pair(Absolute, Seconds);
        else
            FPendingSeek->second += Seconds; // onto an absolute target as well as an offset
        return;
    }
    if (FLeadIn) {
        const char* Remove[] = {"af", "remove", PlayerLeadInLabel, nullptr};
        Command(Remove);
        FLeadIn = false;
    }
    const std::string Amount = std::to_string(Seconds);
    const char* Args[] = {"seek", Amount.c_str(), Absolute ? "absolute" : "relative", nullptr};
    Command(Args, SeekReply);
    FSeekInFlight = true;
}

void TMediaPlayer::SendPendingSeek() {
    FSeekInFlight = false;
    if (!FPendingSeek || !FHasFile) {
        FPendingSeek.reset();
        return;
    }
    const auto [Absolute, Seconds] = *FPendingSeek;
    FPendingSeek.reset();
    Seek(Seconds, Absolute);
}

double TMediaPlayer::Position() const {
    if (!FHasFile)
        return 0;
    const std::string Text = MpvProperty("time-pos");
    if (Text.empty())
        return std::max(0, FPositionSeconds);
    return KnownSeconds(std::strtod(Text.c_str(), nullptr));
}

double TMediaPlayer::EstimatedPosition() const {
    if (!FHasFile || FPositionSeconds < 0)
        return 0;
    if (FPaused || !FRunning)
        return FBaseSeconds;
    const std::chrono::duration<double> Since = std::chrono::steady_clock::now() - FBaseTime;
    // mpv tells of every whole second: until it tells of the next, the song is short of it.
    return std::min(FBaseSeconds + Since.count(), FPositionSeconds + 1.0);
}

void TMediaPlayer::NotePaused(bool Paused) {
    // The estimate stands still while paused and runs on from there once the song resumes.
    if (Paused != FPaused)
        SetPositionBase(Paused ? EstimatedPosition() : FBaseSeconds);
    FPaused = Paused;
}

void TMediaPlayer::SetPositionBase(double Seconds) {
    FBaseSeconds = Seconds;
    FBaseTime = std::chrono::steady_clock::now();
}

void TMediaPlayer::SetVolume(int Value) {
    if (!FMpv)
        return;
    FVolume = std::clamp(Value, 0, FVolumeMax);
    SendVolume(true);
    emit Changed();
}

void TMediaPlayer::SetFade(double Level) {
    Level = std::clamp(Level, 0.0, 1.0);
    if (Level == FFade)
        return;
    FFade = Level;
    // The program's own steps: a flood of bus clients never keeps the fade from its end.
    if (FMpv)
        SendVolume(false);
}

void TMediaPlayer::SendVolume(bool Limited) {
    // Until it is answered, and while a fade plays below it, what mpv tells of its volume is not
    // the level the user chose, and is not taken for it.
    const std::string Level = NumberText(FVolume * FFade);
    const char* Args[] = {"set", "volume", Level.c_str(), nullptr};
    Command(Args, VolumeReply, Limited);
    ++FVolumeSets;
}

void TMediaPlayer::SetMuted(bool Value) {
    if (!FMpv)
        return;
    FMuted = Value;
    const char* Args[] = {"set", "mute", Value ? "yes" : "no", nullptr};
    Command(Args, VolumeReply);
    ++FVolumeSets;
    emit Changed();
}

std::string TMediaPlayer::MpvProperty(const char* Name) const {
    char* Value = FMpv ? Mpv().GetPropertyString(FMpv, Name) : nullptr;
    if (!Value)
        return {};
    std::string Text = Value;
    Mpv().Free(Value);
    return Text;
}

void TMediaPlayer::EndCurrent() {
    FPendingSeek.reset();
    FLeadIn = false;
    FCurrentEntry = -1;
    FHasFile = false;
    FRunning = false;
    FSounding = false;
    FNext.clear();
    FPositionSeconds = -1;
    FDuration = 0;
}

void TMediaPlayer::DrainEvents() {
    if (!FMpv)
        return;
    bool Changes = false;
    for (;;) {
        // Copied out: a handler that runs a nested loop (an error box) drains again.
        const TMpvEvent Event = TakeMpvEvent(FMpv);
        if (Event.Id == MPV_EVENT_NONE)
            break;
        const mpv_event_id Id = Event.Id;
        const std::uint64_t Reply = Event.Reply;
        const std::int64_t Entry = Event.Entry;
        const int Reason = Event.Reason;
        const double Number = Event.Number;
        const bool HasValue = Event.HasValue;

        const auto Handle = [&] {
            switch (Id) {
            case MPV_EVENT_COMMAND_REPLY:
                FInFlight = std::max(0, FInFlight - 1);
                if (Reply == SeekReply) {
                    SendPendingSeek();
                    break;
                }
                if (Reply == QueueReply) {
                    QueueReplied(Entry);
                    break;
                }
                if (Reply == VolumeReply) {
                    FVolumeSets = std::max(0, FVolumeSets - 1);
                    break;
                }
                if (Reply == StopReply) {
                    --FResetsInFlight;
                    Reconcile();
                    break;
                }
                if (Reply == 0 || (Reply & ReplyFlags) != 0)
                    break; // a property set
                --FResetsInFlight;
                if (Reply != FRequest) {
                    Reconcile();
                    break; // a loadfile that a later one has replaced
                }
                FCurrentEntry = Entry;
                if (Entry < 0) {
                    // Refused: nothing plays, and it is reported as a failure, not an end. It
                    // may not have emptied the playlist.
                    FQueueUnknown = true;
                    FQueued.reset();
                    FState = psStopped;
                    EndCurrent();
                    Changes = true;
                    ReportError();
                } else if (FLoadedEntry == Entry) {
                    FRunning = FStartedEntry == Entry;
                    ChangeState(psPlaying);
                }
                Reconcile();
                break;
            case MPV_EVENT_START_FILE:
                FLoadingEntry = Entry;
                break;
            case MPV_EVENT_IDLE:
                // Nothing plays: what the songs' decoding left free in the heap goes back.
                ReturnFreedMemory();
                break;
            case MPV_EVENT_FILE_LOADED:
                // It belongs to the last start-file; mpv opens one file at a time.
                FLoadedEntry = FLoadingEntry;
                if (FLoadedEntry == FCurrentEntry)
                    ChangeState(psPlaying);
                break;
            case MPV_EVENT_END_FILE:
                if (Entry != FCurrentEntry || Entry < 0)
                    break; // the file a new one replaced, or a stale event of an earlier one
                Changes = true;
                {
                    // Whether mpv may go on by itself to a file of its playlist; only one it
                    // is known to hold, with no queue command under way, can be adopted.
                    const bool Settled = FQueueCommand == qcNone && !FQueueUnknown;
                    const bool Waited = !Settled || (FQueued && FQueued->Entry >= 0);
                    const std::optional<TQueued> Known =
                        Settled && FQueued && FQueued->Entry >= 0 ? FQueued : std::nullopt;
                    // Whatever waited has begun, or nothing did: behind it nothing is known.
                    FQueued.reset();
                    if (FQueueCommand != qcNone) {
                        FQueueStale = true;
                        FQueueUnknown = true;
                    }
                    EndCurrent();
                    if (Reason == MPV_END_FILE_REASON_EOF) {
                        // mpv goes on by itself to what waited in its playlist; the end report
                        // decides whether that stays (it is asked for), goes (another file is
                        // asked for), or is stopped (nothing is).
                        FFollowing = Known;
                        const std::uint64_t Given = FGiven;
                        ChangeState(psStopped);
                        FFollowing.reset();
                        if (Waited && FGiven == Given)
                            SendStop();
                    } else {
                        // An error is no end: what waited does not follow by itself, and the
                        // failure report's target decides what does.
                        FState = psStopped;
                        if (Waited)
                            SendStop();
                        ReportError();
                    }
                }
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                FStartedEntry = FLoadedEntry;
                if (!FRunning && FCurrentEntry >= 0 && FLoadedEntry == FCurrentEntry) {
                    FRunning = true;
                    // A file begun part-way lands between whole seconds: mpv is asked once
                    // where, so that a paused start does not read a second early.
                    SetPositionBase(FStartSeconds > 0 ? Position() : std::max(0, FPositionSeconds));
                    Changes = true;
                }
                if (FSeekPending) {
                    const double Now = Position();
                    SetPositionBase(Now);
                    // Told once the seeks asked for have all been made.
                    if (!FSeekInFlight) {
                        FSeekPending = false;
                        emit Seeked(Now);
                    }
                }
                break;
            case MPV_EVENT_PROPERTY_CHANGE:
                Changes = true;
                switch (Reply) {
                case obTimePos: {
                    // Before the file's first whole second the base is where it began.
                    const double Estimate =
                        FPositionSeconds < 0 ? FBaseSeconds : EstimatedPosition();
                    FPositionSeconds = HasValue ? static_cast<int>(KnownSeconds(Number)) : -1;
                    // The whole seconds come late and, around a seek, stale: only an estimate
                    // they plainly contradict (a stall, a jump) is set anew from them. mpv cuts
                    // them down, so a position a hair short of a second reads as the one before.
                    const int Whole = std::max(0, FPositionSeconds);
                    if (Estimate <= Whole - 1 || Estimate >= Whole + 1 + WholeSecondSlack)
                        SetPositionBase(Whole);
                    break;
                }
                case obDuration:
                    FDuration = HasValue ? KnownSeconds(Number) : 0;
                    break;
                case obPause:
                    NotePaused(HasValue && Number != 0);
                    break;
                // While a change of the program's own is on its way, what mpv tells is older than
                // what the program set.
                case obVolume:
                    if (HasValue && FVolumeSets == 0 && FFade == 1)
                        FVolume = static_cast<int>(std::lround(Number));
                    break;
                case obVolumeMax:
                    if (HasValue)
                        FVolumeMax = static_cast<int>(std::lround(Number));
                    break;
                case obMute:
                    if (FVolumeSets == 0)
                        FMuted = HasValue && Number != 0;
                    break;
                case obAudioPts:
                    // Only after the current file's own start: a value told before it may be
                    // the file it replaced or followed.
                    if (HasValue && !FSounding && FCurrentEntry >= 0 &&
                        FStartedEntry == FCurrentEntry)
                        FSounding = true;
                    break;
                default:
                    break;
                }
                break;
            default:
                break;
            }
        };
        // An exception from the event's target goes to the error box; the events after it are
        // still drained.
        if (Application)
            Application->Guard(Handle);
        else
            Handle();
    }
    if (Changes)
        emit Changed();
}

void TMediaPlayer::ReportError() {
    // A copy: the target may give another file, which replaces the name.
    const std::string Failed = FFileName;
    if (OnPlayError)
        OnPlayError(this, Failed);
}

void TMediaPlayer::ChangeState(int NewState) {
    if (NewState == FState)
        return;
    const int OldState = FState;
    FState = NewState;
    emit Changed();
    if (OnPlayStateChange)
        OnPlayStateChange(this, OldState, NewState);
}
