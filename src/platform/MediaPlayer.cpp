#include "platform/MediaPlayer.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QEvent>
#include <QFile>
#include <QStandardPaths>
#include <clocale>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <mpv/client.h>

namespace {

/// libmpv's functions. The library is loaded when the player starts, after the main screen is
/// first drawn: with the libraries it pulls in it would otherwise be most of what the program
/// loads before its first picture.
struct TMpvApi {
    decltype(&mpv_create) Create;
    decltype(&mpv_initialize) Initialize;
    decltype(&mpv_terminate_destroy) TerminateDestroy;
    decltype(&mpv_set_option_string) SetOptionString;
    decltype(&mpv_load_config_file) LoadConfigFile;
    decltype(&mpv_set_wakeup_callback) SetWakeupCallback;
    decltype(&mpv_command_async) CommandAsync;
    decltype(&mpv_wait_event) WaitEvent;
    decltype(&mpv_get_property_string) GetPropertyString;
    decltype(&mpv_free) Free;
    decltype(&mpv_error_string) ErrorString;
};

/// Throws EPlayerError when libmpv cannot be loaded.
const TMpvApi& Mpv() {
    static const TMpvApi Api = [] {
        const std::string Name = "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);
        void* Library = dlopen(Name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!Library)
            throw EPlayerError(std::string("The media player cannot be started: ") + dlerror());
        TMpvApi Loaded;
        const auto Load = [Library](auto& Function, const char* Symbol) {
            Function = reinterpret_cast<std::remove_reference_t<decltype(Function)>>(
                dlsym(Library, Symbol));
            if (!Function)
                throw EPlayerError(std::string("The media player lacks ") + Symbol);
        };
        Load(Loaded.Create, "mpv_create");
        Load(Loaded.Initialize, "mpv_initialize");
        Load(Loaded.TerminateDestroy, "mpv_terminate_destroy");
        Load(Loaded.SetOptionString, "mpv_set_option_string");
        Load(Loaded.LoadConfigFile, "mpv_load_config_file");
        Load(Loaded.SetWakeupCallback, "mpv_set_wakeup_callback");
        Load(Loaded.CommandAsync, "mpv_command_async");
        Load(Loaded.WaitEvent, "mpv_wait_event");
        Load(Loaded.GetPropertyString, "mpv_get_property_string");
        Load(Loaded.Free, "mpv_free");
        Load(Loaded.ErrorString, "mpv_error_string");
        return Loaded;
    }();
    return Api;
}

// Audio only, no window, no scripts, no key bindings, no terminal, nothing remembered between
// runs. Applied before and again after Tunla's own mpv.conf, so that file chooses the audio
// output but can never turn any of this back on. Options that this mpv lacks are skipped.
constexpr const char* SafetyOptions[][2] = {
    {"config", "no"},
    {"vid", "no"},
    {"video", "no"},
    {"vo", "null"},
    {"audio-display", "no"},
    {"cover-art-auto", "no"},
    {"force-window", "no"},
    {"load-scripts", "no"},
    {"scripts", ""},
    {"osc", "no"},
    {"ytdl", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"load-unsafe-playlists", "no"},
    // A song file is played as a song, never followed to what it names: a ".mp3" holding a
    // playlist of web addresses would otherwise make the player fetch them.
    {"access-references", "no"},
    {"input-default-bindings", "no"},
    {"input-builtin-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-terminal", "no"},
    {"input-ipc-server", ""},
    {"terminal", "no"},
    {"msg-level", "all=no"},
    {"idle", "yes"},
    {"audio-fallback-to-null", "yes"},
    {"save-position-on-quit", "no"},
    {"resume-playback", "no"},
    // A song must end, or the album stops.
    {"keep-open", "no"},
    {"loop-file", "no"},
    {"loop-playlist", "no"},
    {"pause", "no"},
};

void ApplySafetyOptions(mpv_handle* Mpv) {
    for (const auto& [Name, Value] : SafetyOptions)
        ::Mpv().SetOptionString(Mpv, Name, Value);
}

std::string ConfigFile() {
    // XDG_CONFIG_HOME, then each of XDG_CONFIG_DIRS, with their defaults; the first file wins.
    const QString Path = QStandardPaths::locate(QStandardPaths::GenericConfigLocation,
                                                QStringLiteral("tunla/mpv.conf"));
    return Path.isEmpty() ? std::string() : QFile::encodeName(Path).toStdString();
}

struct TMpvDestroy {
    void operator()(mpv_handle* Handle) const { Mpv().TerminateDestroy(Handle); }
};

/// The playlist entry a loadfile's reply names; -1 when it names none.
std::int64_t ReplyEntry(const mpv_event_command& Reply) {
    if (Reply.result.format != MPV_FORMAT_NODE_MAP)
        return -1;
    const mpv_node_list* Map = Reply.result.u.list;
    for (int I = 0; I < Map->num; ++I)
        if (std::strcmp(Map->keys[I], "playlist_entry_id") == 0 &&
            Map->values[I].format == MPV_FORMAT_INT64)
            return Map->values[I].u.int64;
    return -1;
}

void Wakeup(void* Player) {
    // mpv's own thread: post a call to the user-interface thread and touch nothing else.
    QMetaObject::invokeMethod(static_cast<TMediaPlayer*>(Player), "DrainEvents",
                              Qt::QueuedConnection);
}

} // namespace

TMediaPlayer::TMediaPlayer(QWidget* Parent) : QWidget(Parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

TMediaPlayer::~TMediaPlayer() {
    if (!FMpv)
        return;
    // Once this returns mpv calls no more wakeups; calls already posted die with this object.
    Mpv().SetWakeupCallback(FMpv, nullptr, nullptr);
    Mpv().TerminateDestroy(FMpv);
}

void TMediaPlayer::Start() {
    if (FMpv)
        return;
    const TMpvApi& Api = Mpv();
    // libmpv refuses to start under a locale whose numbers differ from "C"'s.
    std::setlocale(LC_NUMERIC, "C");
    std::unique_ptr<mpv_handle, TMpvDestroy> Handle(Api.Create());
    if (!Handle)
        throw EPlayerError("The media player cannot be started");
    ApplySafetyOptions(Handle.get());
    // A line the file gets wrong is skipped by mpv; the player still plays.
    if (const std::string Config = ConfigFile(); !Config.empty())
        Api.LoadConfigFile(Handle.get(), Config.c_str());
    ApplySafetyOptions(Handle.get());
    if (const int Error = Api.Initialize(Handle.get()); Error < 0)
        throw EPlayerError(Api.ErrorString(Error));
    FMpv = Handle.release();
    Api.SetWakeupCallback(FMpv, Wakeup, this);
}

void TMediaPlayer::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    if (!FMpv && window() != this)
        window()->installEventFilter(this);
}

bool TMediaPlayer::eventFilter(QObject* Watched, QEvent* Event) {
    if (Event->type() == QEvent::Paint && Watched == window()) {
        Watched->removeEventFilter(this);
        // Queued, so the player starts once the first picture of the screen is out.
        QMetaObject::invokeMethod(this, "Start", Qt::QueuedConnection);
    }
    return QWidget::eventFilter(Watched, Event);
}

void TMediaPlayer::SetFileName(const std::string& FileName) {
    // "./" keeps a relative name from reading as a URL ("http://..."), a protocol ("av:...") or
    // an option ("-..."). An empty name stays empty: "./" would play the current folder.
    const std::string Path =
        FileName.empty() || FileName.front() == '/' ? FileName : "./" + FileName;
    Start();
    const char* Args[] = {"loadfile", Path.c_str(), "replace", nullptr};
    // Asynchronous: at the end of a song mpv first plays out its audio buffer (some 450 ms)
    // before it takes a command, and a key must not wait for that. Until the reply names the
    // new file's playlist entry no file is current, so the end of the file it replaces, and
    // any event still queued for earlier files, is never reported.
    if (const int Error = Mpv().CommandAsync(FMpv, ++FRequest, Args); Error < 0)
        throw EPlayerError(Mpv().ErrorString(Error));
    FCurrentEntry = -1;
    FFileName = FileName;
}

std::string TMediaPlayer::MpvProperty(const char* Name) const {
    char* Value = FMpv ? Mpv().GetPropertyString(FMpv, Name) : nullptr;
    if (!Value)
        return {};
    std::string Text = Value;
    Mpv().Free(Value);
    return Text;
}

void TMediaPlayer::DrainEvents() {
    for (;;) {
        const mpv_event* Event = Mpv().WaitEvent(FMpv, 0);
        if (Event->event_id == MPV_EVENT_NONE)
            return;
        // Copy out first: a handler that runs a nested loop (an error box) drains again, which
        // frees this event.
        const mpv_event_id Id = Event->event_id;
        std::int64_t Entry = -1;
        int Reason = -1;
        if (Id == MPV_EVENT_COMMAND_REPLY) {
            if (Event->reply_userdata != FRequest)
                continue; // a loadfile that a later one has replaced
            Entry = Event->error < 0
                        ? -1
                        : ReplyEntry(*static_cast<const mpv_event_command*>(Event->data));
        } else if (Id == MPV_EVENT_START_FILE) {
            Entry = static_cast<const mpv_event_start_file*>(Event->data)->playlist_entry_id;
        } else if (Id == MPV_EVENT_END_FILE) {
            const auto* End = static_cast<const mpv_event_end_file*>(Event->data);
            Entry = End->playlist_entry_id;
            Reason = End->reason;
        }

        const auto Handle = [&] {
            switch (Id) {
            case MPV_EVENT_COMMAND_REPLY:
                FCurrentEntry = Entry;
                if (Entry < 0)
                    FState = psStopped; // refused: nothing plays, and nothing is reported
                else if (FLoadedEntry == Entry)
                    ChangeState(psPlaying);
                break;
            case MPV_EVENT_START_FILE:
                FLoadingEntry = Entry;
                break;
            case MPV_EVENT_FILE_LOADED:
                // It belongs to the last start-file; mpv opens one file at a time.
                FLoadedEntry = FLoadingEntry;
                if (FLoadedEntry == FCurrentEntry)
                    ChangeState(psPlaying);
                break;
            case MPV_EVENT_END_FILE:
                if (Entry != FCurrentEntry)
                    break; // the file a new one replaced, or a stale event of an earlier one
                if (Reason == MPV_END_FILE_REASON_EOF)
                    ChangeState(psStopped);
                else
                    FState = psStopped; // an error is never reported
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
}

void TMediaPlayer::ChangeState(int NewState) {
    if (NewState == FState)
        return;
    const int OldState = FState;
    FState = NewState;
    if (OnPlayStateChange)
        OnPlayStateChange(this, OldState, NewState);
}
