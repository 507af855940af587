#include "uPlayback.h"

#include "platform/system/Background.h"
#include "platform/system/StateFile.h"
#include "platform/toolkit/Application.h"
#include "uAlbumCover.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <iostream>
#include <random>
#include <system_error>

namespace {

// Within its first seconds Previous goes to the song before; after them, to the song's start.
constexpr double PreviousWithinSeconds = 3;
// While a song plays on, its position is written at most this often: a TV box's flash card
// should not be written every second.
constexpr std::int64_t PositionWriteMs = 5000;
// How far a position may stray from the time gone by and still count as played on: the player's
// estimate is set anew from whole seconds.
constexpr double PlayedOnSlackSeconds = 2;
// A song counts as played once half of it has been heard, or this much.
constexpr double PlayedAfterSeconds = 240;
// A state file is a few paths long; anything much larger is not one.
constexpr std::size_t MaxStateBytes = 64 * 1024;

// The state file's positions file beside it.
std::string PositionsPathOf(const std::string& StatePath) {
    return StatePath + ".positions";
}

// Names each writing of the state file; 0 is none. Random, so that a positions file left by an
// earlier run (or an earlier state file) is never taken for the sequel of the one on disk.
std::uint64_t NewStamp() {
    static std::mt19937_64 Stamps = [] {
        std::random_device Seed;
        return std::mt19937_64((std::uint64_t{Seed()} << 32) ^ Seed());
    }();
    std::uint64_t Stamp;
    do
        Stamp = Stamps();
    while (Stamp == 0);
    return Stamp;
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

TMprisState::TLoop LoopOf(TRepeat Mode) {
    switch (Mode) {
    case TRepeat::Album:
        return TMprisState::LoopPlaylist;
    case TRepeat::One:
        return TMprisState::LoopTrack;
    case TRepeat::None:
        break;
    }
    return TMprisState::LoopNone;
}

// The fade's steps: fine enough that none is heard as a step.
constexpr std::int64_t FadeStepMs = 100;

bool SameText(std::string_view A, std::string_view B) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
        return std::tolower(static_cast<unsigned char>(X)) ==
               std::tolower(static_cast<unsigned char>(Y));
    });
}

} // namespace

std::optional<TReplayGain> ParseReplayGain(std::string_view Text) {
    for (const auto& [Name, Mode] : {std::pair{"Off", TReplayGain::Off},
                                     {"Track", TReplayGain::Track},
                                     {"Album", TReplayGain::Album},
                                     {"Auto", TReplayGain::Auto}})
        if (SameText(Text, Name))
            return Mode;
    return std::nullopt;
}

std::optional<std::string> ParsePreamp(std::string_view Text) {
    const auto Trim = [](std::string_view& T) {
        while (!T.empty() && std::isspace(static_cast<unsigned char>(T.front())))
            T.remove_prefix(1);
        while (!T.empty() && std::isspace(static_cast<unsigned char>(T.back())))
            T.remove_suffix(1);
    };
    Trim(Text);
    if (Text.size() >= 2 && SameText(Text.substr(Text.size() - 2), "dB")) {
        Text.remove_suffix(2);
        Trim(Text);
    }
    if (!Text.empty() && Text.front() == '+')
        Text.remove_prefix(1);
    double Decibels = 0;
    const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Decibels);
    if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size() ||
        !std::isfinite(Decibels) || Decibels < -150 || Decibels > 150)
        return std::nullopt;
    char Written[32];
    const auto Result =
        std::to_chars(Written, Written + sizeof Written, Decibels, std::chars_format::fixed, 2);
    return std::string(Written, Result.ptr);
}

TPlayback::TPlayback(QObject* Parent) : QObject(Parent) {
    FSleepTimer.setSingleShot(true);
    connect(&FSleepTimer, &QTimer::timeout, this, &TPlayback::SleepTick);
}

TPlayback::~TPlayback() {
    Background::Cancel(FArtTicket);
    RemoveArtFiles({});
    Background::Cancel(FResumeTicket);
    Background::Cancel(FPlayedTicket);
    FMpris.reset();
}

void TPlayback::SetPlayer(TMediaPlayer* Player, TPlaybackScreens* Screens) {
    FPlayer = Player;
    FScreens = Screens;
    FPlayer->OnPlayStateChange = TEvent<int, int>(this, &TPlayback::PlayerPlayStateChange);
    FPlayer->OnPlayError = TEvent<const std::string&>(this, &TPlayback::PlayerPlayError);
    // A song of a music server is its stream; the player opens no other address.
    FPlayer->SetStreamLocator([this](const std::string& Name) -> std::optional<std::string> {
        return FLibrary ? FLibrary->Source().StreamOf(Name) : std::nullopt;
    });
    connect(FPlayer, &TMediaPlayer::Changed, this, &TPlayback::PlayerChanged);
    connect(FPlayer, &TMediaPlayer::Seeked, this, [this](double Seconds) {
        if (FMpris)
            FMpris->Seeked(static_cast<std::int64_t>(Seconds * 1e6));
        WriteState();
    });
}

void TPlayback::SetLibrary(TMusicLibrary* Library) {
    FLibrary = Library;
    FArtFor.clear();
    FNames.reset();
}

const TPlayback::TNames& TPlayback::NamesOf(const std::string& FileName) const {
    if (!FNames || FNames->FileName != FileName) {
        TSongNames Names =
            FLibrary ? SongNamesOf(FileName, FLibrary->GetPath()) : SongNamesOf(FileName);
        FNames = TNames{FileName, Names, DisplayName(Names.Artist), DisplayName(Names.Title)};
    }
    return *FNames;
}

const std::string& TPlayback::ArtFileOf(const std::string& AlbumPath) const {
    // Looked up once an album: this runs at every change of what plays, once a second. The
    // album may lie on a file server that does not answer, so it is looked up on a worker;
    // an answer that comes only after a moment brings the art with the next change it makes.
    if (FLibrary && FArtFor != AlbumPath) {
        FArtFor = AlbumPath;
        FArtFile.clear();
        FArtLate = false;
        Background::Cancel(FArtTicket);
        auto* Self = const_cast<TPlayback*>(this);
        FArtTicket =
            Background::Run(Self, [Self, Find = FLibrary->Source().CoverFileFinder(FArtFor)] {
                const TAlbumCover Found = Find();
                const QFileInfo Cover(QFile::decodeName(Found.CoverFile.c_str()));
                const std::string File = !Found.CoverFile.empty() && Cover.isFile()
                                             ? Cover.absoluteFilePath().toStdString()
                                             : std::string();
                const std::string Song = Found.CoverFile.empty() ? Found.FirstSong : std::string();
                return Background::TAnswer([Self, File, Song] {
                    Self->FArtTicket = 0;
                    Self->FArtFile = File;
                    Self->RemoveArtFiles(File);
                    if (!Song.empty())
                        Self->HandOutArt(Song);
                    else if (Self->FArtLate)
                        Self->PlayerChanged();
                });
            });
        FArtLate = !Background::Finish(FArtTicket, ArtGraceMs);
    }
    return FArtFile;
}

void TPlayback::HandOutArt(const std::string& Song) {
    // A picture inside a song is handed out as a file of the program's own, under a new name for
    // each album, so that a desktop that keeps covers by name shows the new one. Read and
    // decoded apart, never waited for: it comes with the next change it makes.
    FArtLate = true;
    FArtTicket =
        Background::Run(this, [this, Song, Own = ArtPrefix() + std::to_string(++FArtCount)] {
            const std::string Folder = RuntimeFolder();
            const std::string File =
                Folder.empty() ? std::string() : SaveEmbeddedCover(Song, Folder + "/" + Own);
            return Background::TAnswer([this, File] {
                FArtTicket = 0;
                FArtFile = File;
                RemoveArtFiles(File);
                PlayerChanged();
            });
        });
}

std::string TPlayback::ArtPrefix() {
    return "cover-" + std::to_string(QCoreApplication::applicationPid()) + "-";
}

void TPlayback::RemoveArtFiles(const std::string& Keep) {
    // Every picture this program handed out but Keep: those of earlier albums, and those whose
    // look-up was overtaken by another.
    const std::string Folder = RuntimeFolderPath();
    if (Folder.empty())
        return;
    const QDir Dir(QFile::decodeName(Folder.c_str()));
    const QString Kept = QFile::decodeName(Keep.c_str());
    for (const QString& Name :
         Dir.entryList({QString::fromStdString(ArtPrefix()) + "*"}, QDir::Files | QDir::Hidden))
        if (Dir.filePath(Name) != Kept)
            QFile::remove(Dir.filePath(Name));
}

const std::string& TPlayback::CoverFileOf(const std::string& SongFile) const {
    static const std::string None;
    return SongFile.empty() ? None : ArtFileOf(NamesOf(SongFile).Names.AlbumPath);
}

TLoudness TPlayback::LoudnessNow() const {
    TLoudness Loudness;
    switch (FSettings.ReplayGain) {
    case TReplayGain::Off:
        return Loudness; // mpv's own, as mpv.conf has it
    case TReplayGain::Track:
        Loudness.ReplayGain = "track";
        break;
    case TReplayGain::Album:
        Loudness.ReplayGain = "album";
        break;
    case TReplayGain::Auto:
        Loudness.ReplayGain = FOrder.Shuffle() ? "track" : "album";
        break;
    }
    Loudness.Preamp = FSettings.Preamp;
    return Loudness;
}

void TPlayback::PlayFile(const std::string& FileName, double Start) {
    FPlayer->SetLoudness(LoudnessNow());
    FPlayer->SetFileName(FileName, Start);
    // Only a song the player took replaces what waited.
    FResume.reset();
}

void TPlayback::QueueNextFile(const std::string& FileName, const std::string& NextText) {
    // With the mode a song queued now plays in: a shuffle turned on or off changes it.
    FPlayer->SetLoudness(LoudnessNow());
    FPlayer->SetNextFileName(FileName);
    // The line goes with the file that waits, and is shown only while that file still does.
    if (FileName == FNextFor && NextText == FNextText)
        return;
    const bool Shown = !FNextText.empty() || !NextText.empty();
    FNextFor = FileName;
    FNextText = NextText;
    // Once this turn is done: the queue changes as screens hide, at exit among them, while the
    // screens above are going.
    if (Shown && !std::exchange(FNextPosted, true))
        QTimer::singleShot(0, this, [this] {
            FNextPosted = false;
            PlayerChanged();
        });
}

const std::string& TPlayback::PlayingFile() const {
    static const std::string None;
    return FPlayer->HasFile() ? FPlayer->FileName() : None;
}

TNowPlaying TPlayback::NowPlaying() const {
    TNowPlaying Now;
    Now.Shuffle = FOrder.Shuffle();
    Now.Repeat = FOrder.Repeat();
    if (!FPlayer->HasFile() && FResume) {
        Now.Active = Now.Paused = Now.Resumable = true;
        Now.FileName = FResume->SongFile;
        Now.Position = static_cast<int>(FResume->Position);
        Now.Duration = static_cast<int>(FResume->Duration);
    } else if (FPlayer->HasFile()) {
        Now.Active = true;
        Now.Paused = FPlayer->Paused();
        Now.Sounding = FPlayer->Sounding();
        Now.FileName = FPlayer->FileName();
        Now.Position = std::max(0, FPlayer->PositionSeconds());
        Now.Duration = static_cast<int>(FPlayer->Duration());
    } else {
        Now.Sleep = QString::fromStdString(FSleep.Mark());
        return Now;
    }
    const TNames& Names = NamesOf(Now.FileName);
    Now.Artist = Names.Artist;
    Now.Title = Names.Title;
    if (FPlayer->HasFile() && !FNextText.empty() && FPlayer->NextFileName() == FNextFor &&
        NearTheEnd(Now.Position, Now.Duration))
        Now.Next = QString::fromStdString(FNextText);
    Now.Sleep = QString::fromStdString(FSleep.Mark());
    return Now;
}

void TPlayback::TellPlayed(bool Ended) {
    // At its end the player holds no file any more, yet still names the one that ended.
    if (!FLibrary || !(Ended || (FPlayer->HasFile() && FPlayer->Sounding())))
        return;
    // Each time a song plays it counts once, when half of it or 4 minutes have been heard.
    if (FPlayedFile != FPlayer->FileCount()) {
        FPlayedFile = FPlayer->FileCount();
        FPlayedTold = false;
    }
    const double Length = FPlayer->Duration();
    // A song that played to its end was heard, however short its last second was.
    if (FPlayedTold || (!Ended && (Length <= 0 || FPlayer->PositionSeconds() <
                                                      std::min(Length / 2, PlayedAfterSeconds))))
        return;
    FPlayedTold = true;
    if (std::function<void()> Tell = FLibrary->Source().PlayedTeller(FPlayer->FileName())) {
        Background::Cancel(FPlayedTicket);
        FPlayedTicket = Background::Run(this, [Tell = std::move(Tell)] {
            Tell();
            return Background::TAnswer();
        });
    }
}

void TPlayback::PlayerChanged() {
    TellPlayed(false);
    // Volume keys pressed while the player was starting act once it runs.
    if (FPlayer->Started())
        for (const auto& [Delta, ToggleMute] : std::exchange(FVolumeKeys, {}))
            ChangeVolume(Delta, ToggleMute);
    if (FScreens)
        FScreens->NowPlayingChanged(NowPlaying());
    // Offered on the bus once the player runs: nothing of it delays the first picture.
    if (!FMpris && FPlayer->Started())
        FMpris = std::make_unique<TMprisService>(this);
    PostMprisUpdate();
    WriteState(true);
}

void TPlayback::PostMprisUpdate() {
    // Once what this turn of the loop does is done: at a song's end the next one starts in the
    // same turn, and the desktop must not see a moment of "Stopped" between the two.
    if (FMpris && !std::exchange(FMprisUpdatePosted, true))
        QTimer::singleShot(0, this, [this] {
            FMprisUpdatePosted = false;
            if (FMpris)
                FMpris->StateChanged();
        });
}

void TPlayback::SetShuffle(bool On) {
    if (On == FOrder.Shuffle())
        return;
    FOrder.SetShuffle(On);
    ModesChanged();
    if (FScreens)
        FScreens->PlayNoteChanged(PlayModeNote(On, FOrder.Repeat(), true), false);
}

void TPlayback::SetRepeat(TRepeat Mode) {
    if (Mode == FOrder.Repeat())
        return;
    FOrder.SetRepeat(Mode);
    ModesChanged();
    if (FScreens)
        FScreens->PlayNoteChanged(PlayModeNote(FOrder.Shuffle(), Mode, false), false);
}

void TPlayback::ModesChanged() {
    if (FResume) {
        FResume->Shuffle = FOrder.Shuffle();
        FResume->Repeat = FOrder.Repeat();
    }
    // What waits in the player is the order's next, in every mode.
    if (FScreens)
        FScreens->QueueFollowing();
    PlayerChanged();
}

bool TPlayback::Opening() const {
    return FPlayer->HasFile() && !FPlayer->Sounding();
}

TMprisState TPlayback::MprisState() const {
    TMprisState State = TrackState();
    // A song is announced once it sounds: while one opens the desktop keeps what it was told
    // last (nothing, the song before, what waits to be resumed), so that it never sees a song
    // that cannot be played, nor a moment of "Stopped" between two songs. The volume and the
    // modes are told as they are.
    if (Opening()) {
        TMprisState Held = FAnnounced;
        Held.Volume = State.Volume;
        Held.MaxVolume = State.MaxVolume;
        Held.Shuffle = State.Shuffle;
        Held.Loop = State.Loop;
        return Held;
    }
    FAnnounced = State;
    return State;
}

TMprisState TPlayback::TrackState() const {
    TMprisState State;
    // The volume is the player's with or without a song: the keys set it before one.
    State.Volume = FPlayer->Volume() / 100.0;
    State.MaxVolume = FPlayer->VolumeMax() / 100.0;
    State.Shuffle = FOrder.Shuffle();
    State.Loop = LoopOf(FOrder.Repeat());
    if (VideoPlaying()) {
        // The video's name as the title; no album, no song before or after it.
        State.Volume = FVideo->Volume() / 100.0;
        State.MaxVolume = FVideo->VolumeMax() / 100.0;
        State.Status = FVideo->Paused() ? TMprisState::Paused : TMprisState::Playing;
        State.TrackNumber = (std::uint64_t{1} << 40) + FVideoStarts;
        State.Title = SongNamesOf(FVideo->FileName()).Title;
        State.LengthUs = static_cast<std::int64_t>(FVideo->Duration() * 1e6);
        State.PositionUs = std::int64_t{std::max(0, FVideo->PositionSeconds())} * 1'000'000;
        State.CanPlay = State.CanPause = State.CanSeek = true;
        return State;
    }
    if (!FPlayer->HasFile() && !FResume)
        return State;
    const TNowPlaying Now = NowPlaying();
    State.Status = Now.Paused ? TMprisState::Paused : TMprisState::Playing;
    // A resume is the next track to start; it keeps its number once it does.
    State.TrackNumber = FPlayer->HasFile() ? FPlayer->FileCount() : FPlayer->FileCount() + 1;
    const TSongNames Names = NamesOf(Now.FileName).Names;
    State.Title = Names.Title;
    State.Artist = Names.Artist;
    State.Album = Names.Album;
    State.ArtFile = ArtFileOf(Names.AlbumPath);
    if (!FPlayer->HasFile()) {
        State.LengthUs = static_cast<std::int64_t>(FResume->Duration * 1e6);
        State.PositionUs = static_cast<std::int64_t>(FResume->Position * 1e6);
        State.CanPlay = true;
        return State;
    }
    State.LengthUs = static_cast<std::int64_t>(FPlayer->Duration() * 1e6);
    // As last observed: asking mpv here would wait for it at every change while a song opens.
    State.PositionUs = std::int64_t{std::max(0, FPlayer->PositionSeconds())} * 1'000'000;
    // Next does what the end of a song would, except where the sleep key holds that end.
    State.CanGoNext = FScreens ? FScreens->NextPlays() : !FPlayer->NextFileName().empty();
    State.CanGoPrevious = State.CanPlay = State.CanPause = State.CanSeek = true;
    return State;
}

std::int64_t TPlayback::MprisPositionUs() const {
    if (VideoPlaying())
        return std::int64_t{std::max(0, FVideo->PositionSeconds())} * 1'000'000;
    if (Opening())
        return FAnnounced.PositionUs;
    if (!FPlayer->HasFile() && FResume)
        return static_cast<std::int64_t>(FResume->Position * 1e6);
    // Never waits on the player: a client may ask for it as fast as the bus carries calls.
    return static_cast<std::int64_t>(FPlayer->EstimatedPosition() * 1e6);
}

void TPlayback::MprisPlayPause() {
    MediaKeyPress(this, TMediaKey::PlayPause);
}

void TPlayback::MprisPlay() {
    if (VideoPlaying())
        FVideo->SetPaused(false);
    else if (!FPlayer->HasFile() && FResume)
        Resume();
    else
        FPlayer->SetPaused(false);
}

void TPlayback::MprisPause() {
    if (VideoPlaying())
        FVideo->SetPaused(true);
    else
        FPlayer->SetPaused(true);
}

void TPlayback::MprisStop() {
    MediaKeyPress(this, TMediaKey::Stop);
}

void TPlayback::MprisNext() {
    MediaKeyPress(this, TMediaKey::Next);
}

void TPlayback::MprisPrevious() {
    MediaKeyPress(this, TMediaKey::Previous);
}

void TPlayback::MprisSeek(std::int64_t OffsetUs) {
    if (VideoPlaying())
        FVideo->SeekBy(static_cast<double>(OffsetUs) / 1e6);
    else
        FPlayer->SeekBy(static_cast<double>(OffsetUs) / 1e6);
}

void TPlayback::MprisSetPosition(std::uint64_t TrackNumber, std::int64_t PositionUs) {
    if (VideoPlaying()) {
        if (TrackNumber == MprisState().TrackNumber)
            FVideo->SeekBy(static_cast<double>(PositionUs) / 1e6 - FVideo->Position());
    } else if (FPlayer->HasFile() && TrackNumber == FPlayer->FileCount())
        FPlayer->SeekTo(static_cast<double>(PositionUs) / 1e6);
}

void TPlayback::MprisSetVolume(double Volume) {
    FPlayer->SetVolume(static_cast<int>(std::lround(Volume * 100)));
    if (VideoPlaying())
        FVideo->SetVolume(static_cast<int>(std::lround(Volume * 100)));
    if (FMpris)
        FMpris->StateChanged();
}

void TPlayback::MprisSetShuffle(bool On) {
    SetShuffle(On);
}

void TPlayback::MprisSetLoopStatus(TMprisState::TLoop Loop) {
    SetRepeat(Loop == TMprisState::LoopPlaylist ? TRepeat::Album
              : Loop == TMprisState::LoopTrack  ? TRepeat::One
                                                : TRepeat::None);
}

void TPlayback::MediaKeyPress(QObject*, TMediaKey Key) {
    if (VideoPlaying() && VideoKeyPress(Key))
        return;
    switch (Key) {
    case TMediaKey::PlayPause:
        if (!FPlayer->HasFile() && FResume)
            Resume();
        else
            FPlayer->SetPaused(!FPlayer->Paused());
        break;
    case TMediaKey::Stop:
        FPlayer->Stop();
        // The end a sleep waited for has come.
        if (FSleep.Mode() == TSleep::AfterSong || FSleep.Mode() == TSleep::AfterAlbum) {
            FSleep.Clear();
            PlayerChanged();
        }
        if (std::exchange(FResume, std::nullopt))
            PlayerChanged();
        break;
    case TMediaKey::Next:
        if (FPlayer->HasFile() && OnTrackFinished)
            OnTrackFinished(this);
        break;
    case TMediaKey::Previous:
        if (!FPlayer->HasFile())
            break;
        // As last observed: reading it from mpv would wait for the player here. The first song
        // has no song before it: it starts again.
        if (FPlayer->EstimatedPosition() > PreviousWithinSeconds || !FScreens ||
            !FScreens->PlayPrevious())
            FPlayer->SeekTo(0);
        break;
    case TMediaKey::Forward:
        FPlayer->SeekBy(10);
        break;
    case TMediaKey::Rewind:
        FPlayer->SeekBy(-10);
        break;
    case TMediaKey::VolumeUp:
        ChangeVolume(5, false);
        break;
    case TMediaKey::VolumeDown:
        ChangeVolume(-5, false);
        break;
    case TMediaKey::Mute:
        ChangeVolume(0, true);
        break;
    case TMediaKey::Shuffle:
        SetShuffle(!FOrder.Shuffle());
        break;
    case TMediaKey::Repeat:
        SetRepeat(TPlayOrder::NextRepeat(FOrder.Repeat()));
        break;
    case TMediaKey::Sleep:
        FSleep.Step();
        SleepChanged();
        if (FScreens)
            FScreens->PlayNoteChanged(QString::fromStdString(FSleep.Note()), false);
        break;
    case TMediaKey::None:
        break;
    }
}

void TPlayback::ChangeVolume(int Delta, bool ToggleMute) {
    if (VideoPlaying()) {
        // One volume for the songs and the videos, as a television has.
        if (ToggleMute)
            FVideo->SetMuted(!FVideo->Muted());
        else {
            FVideo->SetMuted(false);
            FVideo->SetVolume(FVideo->Volume() + Delta);
        }
        if (FPlayer->Started()) {
            FPlayer->SetVolume(FVideo->Volume());
            FPlayer->SetMuted(FVideo->Muted());
        }
        if (FScreens)
            FScreens->VolumeChanged(FVideo->Volume(), FVideo->VolumeMax(), FVideo->Muted());
        return;
    }
    if (!FPlayer->Started()) {
        // The volume is worth setting before a song: the key starts the player, on the side so
        // that it never waits for libmpv to load, and acts once the player runs.
        FVolumeKeys.emplace_back(Delta, ToggleMute);
        FPlayer->StartInBackground();
        return;
    }
    if (ToggleMute)
        FPlayer->SetMuted(!FPlayer->Muted());
    else {
        // A volume key also ends a mute, as on a television.
        if (FPlayer->Muted())
            FPlayer->SetMuted(false);
        FPlayer->SetVolume(FPlayer->Volume() + Delta);
    }
    if (FScreens)
        FScreens->VolumeChanged(FPlayer->Volume(), FPlayer->VolumeMax(), FPlayer->Muted());
}

void TPlayback::PlayerPlayStateChange(QObject*, int OldState, int NewState) {
    if (OldState != 2 || NewState != 0)
        return;
    // Before what follows is loaded: the player still names the song that ended.
    TellPlayed(true);
    const std::uint64_t Given = FPlayer->FileCount();
    if (OnTrackFinished)
        OnTrackFinished(FPlayer);
    // Nothing followed: the end a sleep after this song or album waited for has come.
    if (FPlayer->FileCount() == Given &&
        (FSleep.Mode() == TSleep::AfterSong || FSleep.Mode() == TSleep::AfterAlbum)) {
        FSleep.Clear();
        PlayerChanged();
    }
}

// -- The sleep key ---------------------------------------------------------------------------

void TPlayback::SetSleepClock(TSleepTimer::TClock Clock) {
    FSleep = TSleepTimer(std::move(Clock));
    SleepChanged();
}

void TPlayback::SleepChanged() {
    if (!FPlayer)
        return;
    // A fade under way ends with the minutes it belonged to.
    FPlayer->SetFade(FSleep.Level());
    // After this song or album, nothing waits to follow its end.
    if (FScreens)
        FScreens->QueueFollowing();
    ScheduleSleep();
    FSleepMark = FSleep.Mark();
    PlayerChanged();
}

void TPlayback::ScheduleSleep() {
    const std::int64_t Wait = FSleep.MsToNextChange(FadeStepMs);
    if (Wait < 0)
        FSleepTimer.stop();
    else
        FSleepTimer.start(static_cast<int>(std::min<std::int64_t>(Wait, 3'600'000)));
}

void TPlayback::SleepTick() {
    if (!FSleep.Minutes())
        return;
    if (FSleep.Due()) {
        // Stop, as the key does; the volume is back at its level for whatever plays next.
        FSleep.Clear();
        MediaKeyPress(this, TMediaKey::Stop);
        SleepChanged();
        return;
    }
    FPlayer->SetFade(FSleep.Level());
    ScheduleSleep();
    if (FSleep.Mark() != FSleepMark) {
        FSleepMark = FSleep.Mark();
        PlayerChanged();
    }
}

void TPlayback::PlayerPlayError(QObject*, const std::string& FileName) {
    if (FScreens)
        FScreens->PlayNoteChanged(
            QStringLiteral("Cannot play \u201c%1\u201d").arg(NamesOf(FileName).Title), true);
    // The album goes on past a song that cannot be played, and stops once none is left to try.
    // It moves on as Next does: repeating the one song would try it for ever.
    if (FScreens && !FScreens->SongFailed(FileName))
        return;
    if (OnTrackFinished)
        OnTrackFinished(this);
}

void TPlayback::Resume() {
    const TResumeState State = *FResume;
    // Whatever happens next, what waited is spent: a resume that fails is not offered again.
    FResume.reset();
    if (!FScreens || !FScreens->Resume(State)) {
        std::cerr << "tunla: " << State.SongFile << " is no longer in the music folder\n";
        PlayerChanged();
    }
}

// -- The state kept for a restart --------------------------------------------------------------

bool TPlayback::Resumable(const TResumeState& State) const {
    if (!FLibrary || State.MusicRoot != FLibrary->GetPath())
        return false;
    // The album is root/artist/album, and the song lies in it or in one of its discs; read from
    // the file, a path that leads anywhere else is not the library's.
    const TSongNames Names = NamesOf(State.SongFile).Names;
    if (Names.AlbumPath != State.AlbumPath ||
        JoinPath(JoinPath(FLibrary->GetPath(), Names.Artist), Names.Album) != State.AlbumPath)
        return false;
    for (const std::string& Part : {Names.Artist, Names.Album, Names.Title})
        if (Part.empty() || Part == "." || Part == "..")
            return false;
    return true;
}

void TPlayback::LoadState(const std::string& Path) {
    if (Path.empty())
        return;
    FWriter = std::make_unique<TStateWriter>(Path, PositionsPathOf(Path));
    std::optional<std::string> Text;
    try {
        Text = ReadStateFile(Path, MaxStateBytes);
    } catch (const std::exception& Error) {
        std::cerr << "tunla: " << Error.what() << ", nothing is resumed\n";
        return;
    }
    if (!Text)
        return;
    TResumeState State;
    std::uint64_t Stamp = 0;
    try {
        State = ParseResumeState(*Text, &Stamp);
    } catch (const std::exception& Error) {
        std::cerr << "tunla: " << Path << ": " << Error.what() << ", nothing is resumed\n";
        return;
    }
    // Where the song had got to since, unless a power cut left that file torn or it belongs to
    // another writing of the state file: then the state file's own position holds.
    if (Stamp != 0) {
        std::optional<std::string> Positions;
        try {
            Positions = ReadStateFile(PositionsPathOf(Path), MaxStateBytes);
        } catch (const std::exception&) {
            // Passed over as a torn one is.
        }
        if (Positions)
            if (std::optional<TResumeState> Moved = MovedOnResumeState(*Positions, State, Stamp))
                State = std::move(*Moved);
    }
    // Kept whatever becomes of the music's resume.
    FVideos = State.Videos;
    FOrder.SetShuffle(State.Shuffle);
    FOrder.SetRepeat(State.Repeat);
    if (State.AlbumPath.empty())
        return;
    // Whether the song is still there is asked of the file system on a worker: the music
    // folder may lie on a file server that sleeps, and the start must not wait for it.
    const auto Offer = [this, State, Path, Stamp](bool There) {
        FResumeTicket = 0;
        if (!There) {
            std::cerr << "tunla: " << Path
                      << ": the song it names is not in this music folder, nothing is resumed\n";
            return;
        }
        // Something chosen meanwhile plays instead.
        if (FPlayer && FPlayer->HasFile())
            return;
        FResume = State;
        FWritten = State;
        FStamp = Stamp;
        // Once every screen has been made: each shows what waits.
        QTimer::singleShot(0, this, [this] {
            if (FScreens)
                FScreens->NowPlayingChanged(NowPlaying());
        });
    };
    if (!Resumable(State)) {
        Offer(false);
        return;
    }
    FResumeTicket =
        Background::Run(this, [Offer, Check = FLibrary->Source().SongChecker(State.SongFile)] {
            const bool There = Check();
            return Background::TAnswer([Offer, There] { Offer(There); });
        });
    Background::Finish(FResumeTicket, ResumeGraceMs);
}

TResumeState TPlayback::CurrentState() const {
    TResumeState State = MusicState();
    State.Videos = VideoPositions();
    return State;
}

TResumeState TPlayback::MusicState() const {
    if (!FPlayer->HasFile() && FResume)
        return *FResume;
    TResumeState State;
    State.Shuffle = FOrder.Shuffle();
    State.Repeat = FOrder.Repeat();
    if (!FLibrary)
        return State;
    State.MusicRoot = FLibrary->GetPath();
    // Only a song of the album screen's order is resumed: the album goes on from it.
    if (FPlayer->HasFile() && FOrder.RowOf(FPlayer->FileName()) != TPlayOrder::NoRow) {
        State.SongFile = FPlayer->FileName();
        State.AlbumPath = NamesOf(State.SongFile).Names.AlbumPath;
        State.Position = FPlayer->EstimatedPosition();
        State.Duration = FPlayer->Duration();
        State.Paused = FPlayer->Paused();
    }
    return State;
}

void TPlayback::WriteState(bool Soon) {
    if (!FWriter)
        return;
    // A song that is still opening is written once it sounds, a moment later: on a busy machine
    // its start would otherwise share the cores with the writing.
    if (Soon && FPlayer->HasFile() && !FPlayer->Sounding() && !FPlayer->Paused())
        return;
    const TResumeState State = CurrentState();
    // What only the positions file holds goes to the state file at the next moment that matters.
    if (State == FWritten && (Soon || FWrittenSynced))
        return;
    // A song change, a pause, a seek or a stop is written at once, and so is the song's length
    // once known; the position of a song that plays on, at most every few seconds.
    const bool SameSong = State.SongFile == FWritten.SongFile && State.Paused == FWritten.Paused &&
                          (State.Duration > 0) == (FWritten.Duration > 0);
    // A video that plays on moves its place only, as a song does.
    const bool SameVideos = std::equal(
        State.Videos.begin(), State.Videos.end(), FWritten.Videos.begin(), FWritten.Videos.end(),
        [](const TVideoPosition& A, const TVideoPosition& B) { return A.FileName == B.FileName; });
    const bool Moving = !State.SongFile.empty() || VideoPlaying();
    const std::int64_t Now = NowMs();
    // A position that jumped was a seek, whether or not its report came.
    const double Elapsed = static_cast<double>(Now - FWrittenAt) / 1000;
    const auto PlayedOn = [Elapsed](double From, double To) {
        return To >= From - PlayedOnSlackSeconds && To <= From + Elapsed + PlayedOnSlackSeconds;
    };
    bool PlayedOnly =
        SameSong && SameVideos && Moving && PlayedOn(FWritten.Position, State.Position);
    for (std::size_t I = 0; PlayedOnly && I < State.Videos.size(); ++I)
        PlayedOnly = PlayedOn(FWritten.Videos[I].Position, State.Videos[I].Position);
    if (Soon && PlayedOnly && Now - FWrittenAt < PositionWriteMs)
        return;
    // A position that went on as it played is all a power cut can cost: it is not waited on to
    // reach the disk, and the state file beside it keeps what was last chosen.
    FWrittenSynced = !(Soon && PlayedOnly && FStamp != 0 && MovedOnly(FWritten, State));
    FWritten = State;
    FWrittenAt = Now;
    if (!FWrittenSynced) {
        FWriter->WritePositions(FormatResumePositions(State, FStamp));
        return;
    }
    FStamp = NewStamp();
    FWriter->Write(FormatResumeState(State, FStamp));
}

void TPlayback::SaveState() {
    if (!FWriter)
        return;
    WriteState();
    // A state folder on a file server that does not answer keeps the write, never the exit.
    if (!FWriter->Flush(TStateWriter::EndBound) && Application)
        Application->LeaveStuckThreads();
}

// -- Videos ------------------------------------------------------------------------------------

double TPlayback::VideoStart(const std::string& FileName) const {
    for (const TVideoPosition& Video : FVideos)
        if (Video.FileName == FileName)
            return Video.Position;
    return 0;
}

void TPlayback::PlayVideo(TVideoPlayer* Video, const std::string& FileName) {
    if (FVideo != Video) {
        FVideo = Video;
        connect(Video, &TVideoPlayer::Changed, this, &TPlayback::VideoChanged);
        connect(Video, &TVideoPlayer::Seeked, this, [this](double Seconds) {
            if (FMpris)
                FMpris->Seeked(static_cast<std::int64_t>(Seconds * 1e6));
            WriteState();
        });
        connect(Video, &TVideoPlayer::Ended, this, [this] {
            // Played to its end: the next time it starts from its beginning.
            KeepVideoPosition(FVideo->FileName(), 0, 0);
            WriteState();
        });
    }
    if (FPlayer->HasFile())
        FPlayer->Stop();
    if (FPlayer->Started()) {
        Video->SetVolume(FPlayer->Volume());
        Video->SetMuted(FPlayer->Muted());
    }
    Video->Play(FileName, VideoStart(FileName));
    ++FVideoStarts;
    if (!FMpris)
        FMpris = std::make_unique<TMprisService>(this);
    PostMprisUpdate();
}

void TPlayback::StopVideo() {
    if (!VideoPlaying())
        return;
    KeepVideoPosition(FVideo->FileName(), FVideo->Position(), FVideo->Duration());
    FVideo->Stop();
    WriteState();
}

namespace {

void KeepPosition(std::vector<TVideoPosition>& Videos, const std::string& FileName, double Position,
                  double Duration) {
    std::erase_if(Videos, [&](const TVideoPosition& Kept) { return Kept.FileName == FileName; });
    if (Position <= 0 || (Duration > 0 && Position >= Duration - TPlayback::VideoEndSeconds))
        return;
    Videos.push_back({FileName, Position});
    // Within what a state file may hold, however long the paths.
    const auto Bytes = [&] {
        std::size_t Total = 0;
        for (const TVideoPosition& Kept : Videos)
            Total += Kept.FileName.size() + 32;
        return Total;
    };
    while (Videos.size() > TPlayback::KeptVideos ||
           (Videos.size() > 1 && Bytes() > MaxStateBytes / 2))
        Videos.erase(Videos.begin());
}

} // namespace

void TPlayback::KeepVideoPosition(const std::string& FileName, double Position, double Duration) {
    KeepPosition(FVideos, FileName, Position, Duration);
}

std::vector<TVideoPosition> TPlayback::VideoPositions() const {
    std::vector<TVideoPosition> Videos = FVideos;
    // As if it were left now: after a power cut it goes on from there too.
    if (VideoPlaying() && FVideo->PositionSeconds() > 0)
        KeepPosition(Videos, FVideo->FileName(), FVideo->PositionSeconds(), FVideo->Duration());
    return Videos;
}

void TPlayback::VideoChanged() {
    PostMprisUpdate();
    WriteState(true);
}

bool TPlayback::VideoKeyPress(TMediaKey Key) {
    switch (Key) {
    case TMediaKey::PlayPause:
        FVideo->SetPaused(!FVideo->Paused());
        return true;
    case TMediaKey::Stop:
        StopVideo();
        return true;
    case TMediaKey::Forward:
    case TMediaKey::Rewind:
        FVideo->SeekBy(Key == TMediaKey::Forward ? 10 : -10);
        return true;
    case TMediaKey::VolumeUp:
    case TMediaKey::VolumeDown:
    case TMediaKey::Mute:
        return false; // one volume for songs and videos, as the songs' keys set it
    default:
        // A video has no song before or after it, and no order to shuffle or repeat.
        return true;
    }
}
