/*
 * Works out, before Qt starts, which window system it will use and how big the display is. The
 * platform string comes from the arguments or the environment; its first entry selects a window
 * system, and PrimaryDisplaySize asks that system in its own way: RandR over xcb, a short Wayland
 * session, sysfs or the frame-buffer device. Each query gives an empty optional when it learns
 * nothing, which lets the callers chain fallbacks. The X connection is the one piece of state
 * kept: it stays in Probe until CloseDisplayProbe or the next X11PrimarySize.
 */
#include "platform/system/Display.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fb.h>
#include <memory>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace {

// Matches by prefix, so that variants such as "wayland-egl" count as well.
bool NeedsDisplayServer(const QString& Name) {
    return Name.startsWith(QLatin1String("xcb"), Qt::CaseInsensitive) ||
           Name.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

// The xcb platform takes its display from -display as well as from DISPLAY.
QString X11DisplayOf(int argc, char** argv) {
    // Stopping at I + 1 < argc means an option that comes last, with no value after it, is passed
    // over and the environment decides.
    for (int I = 1; I + 1 < argc; ++I) {
        if (std::strcmp(argv[I], "-display") == 0 || std::strcmp(argv[I], "--display") == 0)
            return QString::fromLocal8Bit(argv[I + 1]);
    }
    return qEnvironmentVariable("DISPLAY");
}

} // namespace

QString QtPlatformOf(int argc, char** argv) {
    // -platform on the command line wins over the environment, as Qt has it.
    for (int I = 1; I + 1 < argc; ++I) {
        if (std::strcmp(argv[I], "-platform") == 0 || std::strcmp(argv[I], "--platform") == 0)
            return QString::fromLocal8Bit(argv[I + 1]);
    }
    return qEnvironmentVariable("QT_QPA_PLATFORM");
}

// An empty Platform has no entries, so the loop below does not run and the answer is true: Qt's
// own choice needs a server.
bool DisplayMissing(const QString& Platform, const QString& X11Display,
                    const QString& WaylandDisplay) {
    if (!X11Display.isEmpty() || !WaylandDisplay.isEmpty())
        return false;
    // Qt tries each fallback of "wayland;offscreen" in turn, so one without a server will do.
    for (const QString& Entry : Platform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Options are cut off before the name is judged: "linuxfb:size=800x600" is looked at as
        // "linuxfb", which needs no server.
        if (!NeedsDisplayServer(Entry.section(QLatin1Char(':'), 0, 0).trimmed()))
            return false;
    }
    return true;
}

void ExitWithoutDisplay(int argc, char** argv) {
    if (!DisplayMissing(QtPlatformOf(argc, argv), X11DisplayOf(argc, argv),
                        qEnvironmentVariable("WAYLAND_DISPLAY")))
        return;
    std::fputs("tunla: no display (DISPLAY or WAYLAND_DISPLAY is unset). Run this from a desktop, "
               "under\nX (startx), or set QT_QPA_PLATFORM=linuxfb (or eglfs) on a bare console.\n",
               stderr);
    std::exit(1);
}

namespace {

// Keeps the options of the entry: "linuxfb:fb=/dev/fb1;offscreen" gives "linuxfb:fb=/dev/fb1".
QString FirstPlatform(int argc, char** argv) {
    return QtPlatformOf(argc, argv).section(QLatin1Char(';'), 0, 0).trimmed();
}

template <class T> using TXcbReply = std::unique_ptr<T, decltype(&std::free)>;

// xcb hands out replies allocated with malloc, which the caller must free; a failed request gives
// null, which the callers test for.
template <class T> TXcbReply<T> Owned(T* Reply) {
    return TXcbReply<T>(Reply, &std::free);
}

std::optional<QSize> CrtcSize(xcb_connection_t* X, xcb_randr_output_t Output,
                              xcb_timestamp_t Stamp) {
    const auto Info = Owned(
        xcb_randr_get_output_info_reply(X, xcb_randr_get_output_info(X, Output, Stamp), nullptr));
    // An output can be connected and still be switched off; it then has no CRTC and no size to
    // give.
    if (!Info || Info->crtc == XCB_NONE || Info->connection != XCB_RANDR_CONNECTION_CONNECTED)
        return std::nullopt;
    const auto Crtc = Owned(
        xcb_randr_get_crtc_info_reply(X, xcb_randr_get_crtc_info(X, Info->crtc, Stamp), nullptr));
    if (!Crtc || Crtc->width == 0 || Crtc->height == 0)
        return std::nullopt;
    return QSize(Crtc->width, Crtc->height);
}

std::optional<QSize> RandrPrimarySize(xcb_connection_t* X, xcb_window_t Root) {
    const auto Version = Owned(xcb_randr_query_version_reply(
        X, xcb_randr_query_version(X, XCB_RANDR_MAJOR_VERSION, XCB_RANDR_MINOR_VERSION), nullptr));
    // Primary outputs came with RandR 1.3, which Qt needs too.
    if (!Version || Version->major_version < 1 ||
        (Version->major_version == 1 && Version->minor_version < 3))
        return std::nullopt;
    // The "current" request returns what the server already knows, without making it probe the
    // outputs again, which can be slow.
    const auto Resources = Owned(xcb_randr_get_screen_resources_current_reply(
        X, xcb_randr_get_screen_resources_current(X, Root), nullptr));
    if (!Resources)
        return std::nullopt;
    const auto Primary = Owned(
        xcb_randr_get_output_primary_reply(X, xcb_randr_get_output_primary(X, Root), nullptr));
    // The primary output may be unset or dark; the search then goes on through all outputs in the
    // server's order.
    if (Primary && Primary->output != XCB_NONE)
        if (const auto Size = CrtcSize(X, Primary->output, Resources->config_timestamp))
            return Size;
    // The array lies inside the reply, so it is valid only while Resources lives.
    const xcb_randr_output_t* Outputs =
        xcb_randr_get_screen_resources_current_outputs(Resources.get());
    const int Count = xcb_randr_get_screen_resources_current_outputs_length(Resources.get());
    for (int I = 0; I < Count; ++I)
        if (const auto Size = CrtcSize(X, Outputs[I], Resources->config_timestamp))
            return Size;
    return std::nullopt;
}

std::optional<QSize> SizeOf(const QString& Text) {
    // The end is left open, so a mode line such as "1920x1080i" still gives 1920 by 1080. Five
    // digits at most keep both numbers well within an int.
    static const QRegularExpression Pattern(
        QStringLiteral("^\\s*(\\d{1,5})\\s*[x,]\\s*(\\d{1,5})"));
    const auto Match = Pattern.match(Text);
    if (!Match.hasMatch())
        return std::nullopt;
    const QSize Size(Match.captured(1).toInt(), Match.captured(2).toInt());
    // A zero on either side, as in "0x600", makes the size empty and counts as no size.
    return Size.isEmpty() ? std::nullopt : std::optional<QSize>(Size);
}

std::optional<QSize> EnvironmentSize(const char* Width, const char* Height) {
    bool WidthOk = false, HeightOk = false;
    const QSize Size(qEnvironmentVariableIntValue(Width, &WidthOk),
                     qEnvironmentVariableIntValue(Height, &HeightOk));
    // Both variables must be set to whole numbers above zero; one alone is not used.
    if (!WidthOk || !HeightOk || Size.isEmpty())
        return std::nullopt;
    return Size;
}

// Part 0 is the platform's name, so the search starts at 1. In "linuxfb:fb=/dev/fb1:size=800x600",
// asking for "size" finds part 2 and drops its first five characters, leaving "800x600". The first
// match wins, and an absent option gives an empty string.
QString PlatformOption(const QString& Platform, const QString& Name) {
    const QStringList Parts = Platform.split(QLatin1Char(':'));
    for (qsizetype I = 1; I < Parts.size(); ++I)
        if (Parts[I].startsWith(Name + QLatin1Char('=')))
            return Parts[I].mid(Name.size() + 1);
    return {};
}

// --- Wayland: the registry's outputs, and the first one's mode and scale.

struct TWaylandOutput {
    // Null until an output is bound; RegistryGlobal also reads it as the sign that the first one
    // has been taken.
    wl_output* Output = nullptr;
    QSize Mode;
    // Stays 1 when the compositor sends no scale, as with version 1 of the interface.
    int Scale = 1;
    bool Turned = false;
};

void OutputGeometry(void* Data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t,
                    const char*, const char*, int32_t Transform) {
    // 90 and 270 degrees, mirrored or not, are the odd transforms.
    static_cast<TWaylandOutput*>(Data)->Turned = (Transform & 1) != 0;
}

void OutputMode(void* Data, wl_output*, uint32_t Flags, int32_t Width, int32_t Height, int32_t) {
    // A compositor may list several modes; the others must not overwrite the one in use.
    if (Flags & WL_OUTPUT_MODE_CURRENT)
        static_cast<TWaylandOutput*>(Data)->Mode = QSize(Width, Height);
}

// Nothing to do, but the handler must exist: libwayland aborts on an event whose listener entry is
// null.
void OutputDone(void*, wl_output*) {}

void OutputScale(void* Data, wl_output*, int32_t Factor) {
    // WaylandOutputSize divides by this, so it is held at 1 or more.
    static_cast<TWaylandOutput*>(Data)->Scale = std::max(1, Factor);
}

void OutputText(void*, wl_output*, const char*) {}

// The order is that of the protocol's events: geometry, mode, done, scale, name, description. The
// last two have the same signature and share one handler.
const wl_output_listener OutputListener = {OutputGeometry, OutputMode, OutputDone,
                                           OutputScale,    OutputText, OutputText};

void RegistryGlobal(void* Data, wl_registry* Registry, uint32_t Name, const char* Interface,
                    uint32_t Version) {
    auto* First = static_cast<TWaylandOutput*>(Data);
    if (First->Output || std::strcmp(Interface, wl_output_interface.name) != 0)
        return;
    // Version 2 is the one that brings the scale event. Asking for more than the compositor offers
    // is a protocol error, hence the minimum.
    First->Output = static_cast<wl_output*>(
        wl_registry_bind(Registry, Name, &wl_output_interface, std::min<uint32_t>(Version, 2)));
    wl_output_add_listener(First->Output, &OutputListener, First);
}

void RegistryGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener RegistryListener = {RegistryGlobal, RegistryGlobalRemove};

} // namespace

TWindowSystem WindowSystemOf(int argc, char** argv) {
    // With no platform named, X goes first: when both DISPLAY and WAYLAND_DISPLAY are set, the
    // answer is X11.
    const QString Name = FirstPlatform(argc, argv).section(QLatin1Char(':'), 0, 0);
    if (Name.isEmpty())
        return !X11DisplayOf(argc, argv).isEmpty()                  ? TWindowSystem::X11
               : !qEnvironmentVariable("WAYLAND_DISPLAY").isEmpty() ? TWindowSystem::Wayland
                                                                    : TWindowSystem::Other;
    if (Name.startsWith(QLatin1String("xcb"), Qt::CaseInsensitive))
        return TWindowSystem::X11;
    if (Name.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive))
        return TWindowSystem::Wayland;
    if (Name.compare(QLatin1String("linuxfb"), Qt::CaseInsensitive) == 0)
        return TWindowSystem::LinuxFb;
    if (Name.compare(QLatin1String("eglfs"), Qt::CaseInsensitive) == 0)
        return TWindowSystem::Eglfs;
    return TWindowSystem::Other;
}

namespace {

// The open connection of the last X11PrimarySize that reached a server, owned here; null when
// there is none.
xcb_connection_t* Probe = nullptr;

} // namespace

void CloseDisplayProbe() {
    if (Probe)
        xcb_disconnect(Probe);
    Probe = nullptr;
}

std::optional<QSize> X11PrimarySize(const QString& Display) {
    CloseDisplayProbe();
    const QByteArray Name = Display.toLocal8Bit();
    int ScreenNumber = 0;
    xcb_connection_t* X = xcb_connect(Name.isEmpty() ? nullptr : Name.constData(), &ScreenNumber);
    // xcb_connect returns an object even when it fails, and that object has to be released too.
    if (xcb_connection_has_error(X)) {
        xcb_disconnect(X);
        return std::nullopt;
    }
    // From here on the connection stays open on every return, also when no size is found.
    Probe = X;
    xcb_screen_iterator_t Screens = xcb_setup_roots_iterator(xcb_get_setup(X));
    // For a display such as ":0.1" ScreenNumber is 1, and one step leads to the second screen.
    for (int I = 0; I < ScreenNumber && Screens.rem > 0; ++I)
        xcb_screen_next(&Screens);
    if (Screens.rem == 0)
        return std::nullopt;
    const xcb_screen_t* Screen = Screens.data;
    if (const auto Size = RandrPrimarySize(X, Screen->root))
        return Size;
    return QSize(Screen->width_in_pixels, Screen->height_in_pixels);
}

std::optional<QSize> DrmPreferredSize(const std::string& SysfsDrm) {
    const QDir Drm(QFile::decodeName(SysfsDrm.c_str()));
    // Connectors are "card0-HDMI-A-1"; the cards themselves and render nodes have no dash.
    for (const QString& Connector :
         Drm.entryList({QStringLiteral("card*-*")}, QDir::Dirs | QDir::System, QDir::Name)) {
        QFile Status(Drm.filePath(Connector + QStringLiteral("/status")));
        // The line is compared whole, after its newline is trimmed, so "disconnected" does not
        // pass.
        if (!Status.open(QIODevice::ReadOnly) || Status.readLine().trimmed() != "connected")
            continue;
        QFile Modes(Drm.filePath(Connector + QStringLiteral("/modes")));
        // A connected connector that lists no usable mode does not end the search; the next one by
        // name is tried.
        if (Modes.open(QIODevice::ReadOnly))
            if (const auto Size = SizeOf(QString::fromLatin1(Modes.readLine())))
                return Size;
    }
    return std::nullopt;
}

std::optional<QSize> FramebufferSize(const std::string& Device) {
    const int Handle = ::open(Device.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (Handle < 0)
        return std::nullopt;
    fb_var_screeninfo Info{};
    const bool Read = ::ioctl(Handle, FBIOGET_VSCREENINFO, &Info) == 0;
    ::close(Handle);
    // xres and yres are the visible part; a driver may keep a larger virtual screen behind it.
    if (!Read || Info.xres == 0 || Info.yres == 0)
        return std::nullopt;
    return QSize(static_cast<int>(Info.xres), static_cast<int>(Info.yres));
}

std::optional<QSize> PlatformOptionSize(const QString& Platform) {
    const QString Size = PlatformOption(Platform, QStringLiteral("size"));
    return Size.isEmpty() ? std::nullopt : SizeOf(Size);
}

std::optional<QSize> WaylandOutputSize(const QString& Name) {
    const QByteArray Socket = Name.toLocal8Bit();
    wl_display* Display = wl_display_connect(Socket.isEmpty() ? nullptr : Socket.constData());
    if (!Display)
        return std::nullopt;
    // The listeners write into this local through its address, so the output and the registry are
    // destroyed and the connection closed before the function returns.
    TWaylandOutput First;
    wl_registry* Registry = wl_display_get_registry(Display);
    wl_registry_add_listener(Registry, &RegistryListener, &First);
    // The first round trip announces the outputs, the second their modes.
    const bool Answered = wl_display_roundtrip(Display) >= 0 && wl_display_roundtrip(Display) >= 0;
    if (First.Output)
        wl_output_destroy(First.Output);
    wl_registry_destroy(Registry);
    wl_display_disconnect(Display);
    if (!Answered || First.Mode.isEmpty())
        return std::nullopt;
    // The mode is given as the panel is built, so the turn comes first, then the scale: 3840x2160
    // turned by 90 degrees at scale 2 becomes 2160x3840, then 1080x1920.
    const QSize Mode = First.Turned ? First.Mode.transposed() : First.Mode;
    return Mode / First.Scale;
}

std::optional<QSize> PrimaryDisplaySize(int argc, char** argv) {
    const QString Platform = FirstPlatform(argc, argv);
    const auto FramebufferDevice = [&] {
        const QString Device = PlatformOption(Platform, QStringLiteral("fb"));
        return Device.isEmpty() ? std::string("/dev/fb0") : Device.toStdString();
    };
    switch (WindowSystemOf(argc, argv)) {
    case TWindowSystem::X11:
        return X11PrimarySize(X11DisplayOf(argc, argv));
    case TWindowSystem::Wayland:
        return WaylandOutputSize(qEnvironmentVariable("WAYLAND_DISPLAY"));
    case TWindowSystem::LinuxFb:
        if (const auto Size = PlatformOptionSize(Platform))
            return Size;
        // Unset, or not a number, reads as 0 and leads to the frame buffer. Otherwise DRM's answer
        // is final, even when it is empty.
        if (qEnvironmentVariableIntValue("QT_QPA_FB_DRM") != 0)
            return DrmPreferredSize("/sys/class/drm");
        return FramebufferSize(FramebufferDevice());
    case TWindowSystem::Eglfs:
        // An explicit size wins, then the connected screen's preferred mode; the frame buffer is
        // the last resort.
        if (const auto Size = EnvironmentSize("QT_QPA_EGLFS_WIDTH", "QT_QPA_EGLFS_HEIGHT"))
            return Size;
        if (const auto Size = DrmPreferredSize("/sys/class/drm"))
            return Size;
        return FramebufferSize(FramebufferDevice());
    case TWindowSystem::Other:
        break;
    }
    return std::nullopt;
}
