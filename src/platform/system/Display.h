#pragma once

#include <QSize>
#include <QString>
#include <optional>
#include <string>

/// Qt's platform as the program is started: -platform on the command line, else
/// QT_QPA_PLATFORM; empty for Qt's own choice.
QString QtPlatformOf(int argc, char** argv);

/// Whether Platform (as QtPlatformOf gives it, options and fallbacks included) can only run on a
/// display server, X11 or Wayland, while neither display is named. Qt's own choice is one of
/// them.
bool DisplayMissing(const QString& Platform, const QString& X11Display,
                    const QString& WaylandDisplay);

/// Where DisplayMissing holds for the program's arguments and environment, says so on standard
/// error and ends the program with status 1, instead of Qt's abort; call it before the
/// application object exists.
void ExitWithoutDisplay(int argc, char** argv);

/// The window system Qt is about to start on: the first entry of the platform given, or for
/// Qt's own choice X where DISPLAY names a server, else Wayland.
enum class TWindowSystem { Other, X11, Wayland, LinuxFb, Eglfs };
TWindowSystem WindowSystemOf(int argc, char** argv);

/// The size of the display the program is about to start on, learnt before the toolkit starts:
/// under X the primary monitor (RandR); on linuxfb the frame buffer (or DRM with
/// QT_QPA_FB_DRM); on eglfs QT_QPA_EGLFS_WIDTH/HEIGHT, else the first connected DRM connector's
/// preferred mode, else the frame buffer; on Wayland the first output, in the compositor's own
/// units (its mode over its scale). Nothing when it cannot be learnt.
std::optional<QSize> PrimaryDisplaySize(int argc, char** argv);

/// The primary monitor of the X server Display names (empty: DISPLAY): RandR's primary output,
/// else its first output that shows a picture, else the whole screen. The connection stays
/// open until CloseDisplayProbe: an X server resets when its last client leaves, and the
/// toolkit's own connection would wait for that.
std::optional<QSize> X11PrimarySize(const QString& Display);
/// Ends the connection X11PrimarySize left open; call it once the toolkit has its own.
void CloseDisplayProbe();
/// The first connector under SysfsDrm (/sys/class/drm) whose status is "connected", by name:
/// the first mode it lists, which the kernel puts first as the preferred one.
std::optional<QSize> DrmPreferredSize(const std::string& SysfsDrm);
/// The visible size of a frame-buffer device (/dev/fb0).
std::optional<QSize> FramebufferSize(const std::string& Device);
/// The size a platform's own options give ("linuxfb:size=1920x1080"), or nothing.
std::optional<QSize> PlatformOptionSize(const QString& Platform);
/// The first output a Wayland compositor announces (empty Name: WAYLAND_DISPLAY), its current
/// mode over its scale, turned as the output is.
std::optional<QSize> WaylandOutputSize(const QString& Name);
