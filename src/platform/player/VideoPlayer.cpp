#include "platform/player/VideoPlayer.h"

#include "platform/base/Exceptions.h"
#include "platform/player/MpvConfig.h"
#include "platform/player/MpvLibrary.h"
#include "platform/player/PlayerOptions.h"
#include "platform/toolkit/Application.h"

#include <QOpenGLContext>
#include <QOpenGLPaintDevice>
#include <QPainter>
#include <QResizeEvent>
#include <QWindow>
#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <mpv/render_gl.h>

namespace {

// Replies to loadfile carry their request number with this bit; those to seeks the next bit;
// those to the rest carry 0.
constexpr std::uint64_t LoadReply = std::uint64_t{1} << 62;
constexpr std::uint64_t SeekReply = std::uint64_t{1} << 61;

// Far below the thousand replies mpv's queue holds: a flood of keys or bus calls is turned away.
constexpr int MaxInFlight = 200;

// How often notes over a paused picture are drawn again.
constexpr int OverlayTickMs = 100;

enum TObserved : std::uint64_t {
    obTimePos = 1,
    obDuration,
    obPause,
    obVolume,
    obVolumeMax,
    obMute
};

/// The picture's own window: it takes neither the focus nor the mouse, which stay with the
/// screen, and it tells when it can be drawn on.
class TVideoSurface : public QWindow {
public:
    explicit TVideoSurface(std::function<void()> Exposed) : FExposed(std::move(Exposed)) {
        setSurfaceType(QSurface::OpenGLSurface);
        setFlags(Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    }

protected:
    void exposeEvent(QExposeEvent*) override {
        if (isExposed())
            FExposed();
    }

private:
    std::function<void()> FExposed;
};

void* ProcAddress(void* Context, const char* Name) {
    return reinterpret_cast<void*>(static_cast<QOpenGLContext*>(Context)->getProcAddress(Name));
}

mpv_node TextNode(const char* Text) {
    mpv_node Node{};
    Node.format = MPV_FORMAT_STRING;
    Node.u.string = const_cast<char*>(Text);
    return Node;
}

// "./" keeps a relative name from reading as a URL, a protocol or an option.
std::string LocalPath(const std::string& FileName) {
    return FileName.empty() || FileName.front() == '/' ? FileName : "./" + FileName;
}

} // namespace

TVideoPlayer::TVideoPlayer(QWidget* Parent) : QWidget(Parent) {
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette Colors = palette();
    Colors.setColor(QPalette::Window, Qt::black);
    setPalette(Colors);
    setAutoFillBackground(true);
    FOverlayTick.setInterval(OverlayTickMs);
    connect(&FOverlayTick, &QTimer::timeout, this, [this] {
        // While the video plays, its own frames carry the notes.
        if (FPaused || !FHasFile || !OverlaysShown())
            DrawFrame();
        if (!OverlaysShown() && !FOverlaysDrawn)
            FOverlayTick.stop();
    });
}

TVideoPlayer::~TVideoPlayer() {
    if (FRender) {
        // The render context goes first, on its own OpenGL context, before mpv and that context.
        FContext->makeCurrent(FSurface);
        Mpv().RenderFree(FRender);
        FContext->doneCurrent();
    }
    delete FContext;
    if (!FMpv)
        return;
    // Once this returns mpv calls no more wakeups; calls already posted die with this object.
    Mpv().SetWakeupCallback(FMpv, nullptr, nullptr);
    EndMpv(FMpv);
}

void TVideoPlayer::Start() {
    if (FMpv)
        return;
    // libmpv refuses to start under a locale whose numbers differ from "C"'s.
    std::setlocale(LC_NUMERIC, "C");
    FMpv = StartMpv(VideoSafetyOptions, FindMpvConfig().value_or(std::string()));
    const TMpvApi& Api = Mpv();
    Api.ObserveProperty(FMpv, obTimePos, "time-pos", MPV_FORMAT_INT64);
    Api.ObserveProperty(FMpv, obDuration, "duration", MPV_FORMAT_DOUBLE);
    Api.ObserveProperty(FMpv, obPause, "pause", MPV_FORMAT_FLAG);
    Api.ObserveProperty(FMpv, obVolume, "volume", MPV_FORMAT_DOUBLE);
    Api.ObserveProperty(FMpv, obVolumeMax, "volume-max", MPV_FORMAT_DOUBLE);
    Api.ObserveProperty(FMpv, obMute, "mute", MPV_FORMAT_FLAG);
    // mpv.conf's volume and ceiling stand until the program sets its own.
    if (FVolumeSet)
        SetProperty("volume", std::to_string(FVolume));
    else if (char* Volume = Api.GetPropertyString(FMpv, "volume")) {
        FVolume = static_cast<int>(std::lround(std::strtod(Volume, nullptr)));
        Api.Free(Volume);
    }
    if (FMuteSet)
        SetProperty("mute", FMuted ? "yes" : "no");
    Api.SetWakeupCallback(
        FMpv,
        [](void* Player) {
            // mpv's own thread: post a call to the user-interface thread and touch nothing else.
            QMetaObject::invokeMethod(static_cast<TVideoPlayer*>(Player), "DrainEvents",
                                      Qt::QueuedConnection);
        },
        this);
}

void TVideoPlayer::MakeSurface() {
    FTriedSurface = true;
    auto Context = std::make_unique<QOpenGLContext>();
    if (!Context->create())
        return;
    auto* Surface = new TVideoSurface([this] { DrawFrame(); });
    FContainer = QWidget::createWindowContainer(Surface, this);
    FContainer->setFocusPolicy(Qt::NoFocus);
    FContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
    FContainer->setGeometry(rect());
    Surface->create();
    if (!Context->makeCurrent(Surface)) {
        delete FContainer;
        FContainer = nullptr;
        return;
    }
    mpv_opengl_init_params Init{ProcAddress, Context.get()};
    // Advanced control: mpv may ask for a frame again itself (a redraw while paused).
    int Advanced = 1;
    mpv_render_param Params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &Init},
        {MPV_RENDER_PARAM_ADVANCED_CONTROL, &Advanced},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    const bool Made = Mpv().RenderCreate(&FRender, FMpv, Params) >= 0;
    Context->doneCurrent();
    if (!Made) {
        FRender = nullptr;
        delete FContainer;
        FContainer = nullptr;
        return;
    }
    Mpv().RenderSetUpdateCallback(
        FRender,
        [](void* Player) {
            QMetaObject::invokeMethod(static_cast<TVideoPlayer*>(Player), "FrameReady",
                                      Qt::QueuedConnection);
        },
        this);
    FContext = Context.release();
    FSurface = Surface;
    FContainer->show();
}

void TVideoPlayer::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    if (FContainer)
        FContainer->setGeometry(rect());
}

void TVideoPlayer::SetOverlays(std::vector<QWidget*> Overlays) {
    FOverlays.assign(Overlays.begin(), Overlays.end());
}

bool TVideoPlayer::OverlaysShown() const {
    return std::any_of(FOverlays.begin(), FOverlays.end(), [](const QPointer<QWidget>& Overlay) {
        return Overlay && Overlay->isVisible();
    });
}

void TVideoPlayer::FrameReady() {
    if (FRender && (Mpv().RenderUpdate(FRender) & MPV_RENDER_UPDATE_FRAME))
        DrawFrame();
}

void TVideoPlayer::DrawFrame() {
    if (!FRender || !FSurface->isExposed() || !FContext->makeCurrent(FSurface)) {
        // Nothing on view: no note to draw again, nor one to take away.
        FOverlaysDrawn = false;
        FOverlayTick.stop();
        return;
    }
    const qreal Ratio = FSurface->devicePixelRatio();
    const QSize Pixels(qRound(FSurface->width() * Ratio), qRound(FSurface->height() * Ratio));
    mpv_opengl_fbo Target{static_cast<int>(FContext->defaultFramebufferObject()), Pixels.width(),
                          Pixels.height(), 0};
    int FlipY = 1;
    // Never wait here for the frame's moment: keys would wait with it.
    int Block = 0;
    mpv_render_param Params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &Target},
                                 {MPV_RENDER_PARAM_FLIP_Y, &FlipY},
                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &Block},
                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
    const bool Notes = OverlaysShown();
    if (!Notes) {
        Mpv().Render(FRender, Params);
    } else {
        QOpenGLPaintDevice Device(Pixels);
        Device.setDevicePixelRatio(Ratio);
        QPainter Painter(&Device);
        // mpv's drawing changes the context's state behind the painter's back.
        Painter.beginNativePainting();
        Mpv().Render(FRender, Params);
        Painter.endNativePainting();
        const QPoint Origin = mapTo(window(), QPoint());
        for (const QPointer<QWidget>& Overlay : FOverlays) {
            if (!Overlay || !Overlay->isVisible())
                continue;
            QImage Note(Overlay->size() * Ratio, QImage::Format_ARGB32_Premultiplied);
            Note.setDevicePixelRatio(Ratio);
            Note.fill(Qt::transparent);
            Overlay->render(&Note, QPoint(), QRegion(), QWidget::DrawChildren);
            Painter.drawImage(Overlay->mapTo(window(), QPoint()) - Origin, Note);
        }
    }
    FContext->swapBuffers(FSurface);
    Mpv().RenderReportSwap(FRender);
    ++FFrames;
    FOverlaysDrawn = Notes;
    if (Notes && !FOverlayTick.isActive())
        FOverlayTick.start();
}

void TVideoPlayer::Command(const char* const* Args, std::uint64_t Reply) {
    if (FInFlight >= MaxInFlight)
        throw EPlayerError("The media player is busy");
    if (const int Error = Mpv().CommandAsync(FMpv, Reply, const_cast<const char**>(Args));
        Error < 0)
        throw EPlayerError(Mpv().ErrorString(Error));
    ++FInFlight;
}

void TVideoPlayer::SetProperty(const char* Name, const std::string& Value) {
    const char* Args[] = {"set", Name, Value.c_str(), nullptr};
    Command(Args);
}

void TVideoPlayer::Play(const std::string& FileName, double StartSeconds) {
    Start();
    if (!FTriedSurface) {
        MakeSurface();
        // mpv stops a file whose picture it has nowhere to draw: without one, the sound alone.
        if (!FRender)
            SetProperty("vid", "no");
    }
    const std::string Path = LocalPath(FileName);
    // Whatever the locale: mpv reads numbers as "C" writes them.
    char From[32];
    const auto Written = std::to_chars(From, From + sizeof From - 1, std::max(0.0, StartSeconds),
                                       std::chars_format::fixed, 3);
    *Written.ptr = 0;
    // By the arguments' names: later mpv versions put another one before the options.
    char StartKey[] = "start";
    char* OptionKeys[] = {StartKey};
    mpv_node OptionValues[] = {TextNode(From)};
    mpv_node_list Options{1, OptionValues, OptionKeys};
    mpv_node OptionsNode{};
    OptionsNode.format = MPV_FORMAT_NODE_MAP;
    OptionsNode.u.list = &Options;
    char NameKey[] = "name", UrlKey[] = "url", FlagsKey[] = "flags", OptionsKey[] = "options";
    char* Keys[] = {NameKey, UrlKey, FlagsKey, OptionsKey};
    mpv_node Values[] = {TextNode("loadfile"), TextNode(Path.c_str()), TextNode("replace"),
                         OptionsNode};
    mpv_node_list Arguments{4, Values, Keys};
    mpv_node Load{};
    Load.format = MPV_FORMAT_NODE_MAP;
    Load.u.list = &Arguments;
    if (FInFlight >= MaxInFlight)
        throw EPlayerError("The media player is busy");
    if (const int Error = Mpv().CommandNodeAsync(FMpv, LoadReply | (FRequest + 1), &Load);
        Error < 0)
        throw EPlayerError(Mpv().ErrorString(Error));
    ++FInFlight;
    ++FRequest;
    if (FPaused)
        SetProperty("pause", "no");
    FFileName = FileName;
    FHasFile = true;
    FCurrentEntry = -1;
    FPaused = false;
    FSeeking = false;
    FSeeks = 0;
    FPositionSeconds = -1;
    FDuration = 0;
    emit Changed();
}

void TVideoPlayer::Stop() {
    if (!FHasFile)
        return;
    const char* Args[] = {"stop", nullptr};
    Command(Args);
    Finish();
    emit Changed();
    // The picture of the file stopped does not stay.
    DrawFrame();
}

void TVideoPlayer::Finish() {
    FHasFile = false;
    FCurrentEntry = -1;
    FPositionSeconds = -1;
    FDuration = 0;
    FSeeking = false;
    FSeeks = 0;
}

void TVideoPlayer::SetPaused(bool Value) {
    if (!FHasFile || Value == FPaused)
        return;
    SetProperty("pause", Value ? "yes" : "no");
    FPaused = Value;
    emit Changed();
}

void TVideoPlayer::SeekBy(double Seconds) {
    if (!FHasFile)
        return;
    const std::string Amount = std::to_string(Seconds);
    const char* Args[] = {"seek", Amount.c_str(), "relative", nullptr};
    Command(Args, SeekReply);
    ++FSeeks;
}

double TVideoPlayer::Position() const {
    if (!FHasFile || !FMpv)
        return 0;
    char* Text = Mpv().GetPropertyString(FMpv, "time-pos");
    if (!Text)
        return std::max(0, FPositionSeconds);
    const double Seconds = std::strtod(Text, nullptr);
    Mpv().Free(Text);
    return std::isfinite(Seconds) && Seconds > 0 ? Seconds : 0;
}

void TVideoPlayer::SetVolume(int Value) {
    FVolume = std::clamp(Value, 0, FVolumeMax);
    FVolumeSet = true;
    if (FMpv)
        SetProperty("volume", std::to_string(FVolume));
    emit Changed();
}

void TVideoPlayer::SetMuted(bool Value) {
    FMuted = Value;
    FMuteSet = true;
    if (FMpv)
        SetProperty("mute", Value ? "yes" : "no");
    emit Changed();
}

void TVideoPlayer::DrainEvents() {
    if (!FMpv)
        return;
    bool Changes = false;
    for (;;) {
        const TMpvEvent Event = TakeMpvEvent(FMpv);
        if (Event.Id == MPV_EVENT_NONE)
            break;
        const mpv_event_id Id = Event.Id;
        const std::uint64_t Reply = Event.Reply;
        const int Error = Event.Error;
        const std::int64_t Entry = Event.Entry;
        const int Reason = Event.Reason;
        const double Number = Event.Number;
        const bool HasValue = Event.HasValue;
        const auto Handle = [&] {
            switch (Id) {
            case MPV_EVENT_COMMAND_REPLY:
                FInFlight = std::max(0, FInFlight - 1);
                // The playback that starts again after the seek's answer is the seek's.
                if (Reply == SeekReply && FSeeks > 0 && --FSeeks == 0)
                    FSeeking = true;
                if (Reply != (LoadReply | FRequest) || !FHasFile)
                    break; // a property, a seek, a stop, or a file replaced since
                if (Error < 0 || Entry < 0) {
                    Finish();
                    Changes = true;
                    emit Failed(FFileName);
                } else {
                    FCurrentEntry = Entry;
                }
                break;
            case MPV_EVENT_END_FILE:
                if (!FHasFile || Entry != FCurrentEntry)
                    break; // stopped, replaced, or an earlier file
                Finish();
                Changes = true;
                if (Reason == MPV_END_FILE_REASON_EOF)
                    emit Ended();
                else if (Reason == MPV_END_FILE_REASON_ERROR)
                    emit Failed(FFileName);
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                if (std::exchange(FSeeking, false))
                    emit Seeked(Position());
                break;
            case MPV_EVENT_PROPERTY_CHANGE:
                Changes = true;
                switch (Reply) {
                case obTimePos:
                    FPositionSeconds = HasValue && Number >= 0 ? static_cast<int>(Number) : -1;
                    break;
                case obDuration:
                    FDuration = HasValue && std::isfinite(Number) && Number > 0 ? Number : 0;
                    break;
                case obPause:
                    FPaused = FHasFile && HasValue && Number != 0;
                    break;
                case obVolume:
                    if (HasValue)
                        FVolume = static_cast<int>(std::lround(Number));
                    break;
                case obVolumeMax:
                    if (HasValue)
                        FVolumeMax = static_cast<int>(std::lround(Number));
                    break;
                case obMute:
                    FMuted = HasValue && Number != 0;
                    break;
                default:
                    break;
                }
                break;
            default:
                break;
            }
        };
        // An exception from a receiver goes to the error box; the events after it still drain.
        if (Application)
            Application->Guard(Handle);
        else
            Handle();
    }
    if (Changes)
        emit Changed();
}
