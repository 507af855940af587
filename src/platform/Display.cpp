#include "platform/Display.h"

#include <QStringList>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool NeedsDisplayServer(const QString& Name) {
    return Name.startsWith(QLatin1String("xcb"), Qt::CaseInsensitive) ||
           Name.startsWith(QLatin1String("wayland"), Qt::CaseInsensitive);
}

// The xcb platform takes its display from -display as well as from DISPLAY.
QString X11DisplayOf(int argc, char** argv) {
    // Stops one short of argc because the option needs a value after it: a trailing "-display" is
    // passed over and DISPLAY counts.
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

bool DisplayMissing(const QString& Platform, const QString& X11Display,
                    const QString& WaylandDisplay) {
    // One name is enough, whichever platform was asked for; whether a server answers there is not
    // tried.
    if (!X11Display.isEmpty() || !WaylandDisplay.isEmpty())
        return false;
    // Qt tries each fallback of "wayland;offscreen" in turn, so one without a server will do.
    for (const QString& Entry : Platform.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Options are cut off before the test, so "xcb:a=b" is judged as "xcb". For
        // "wayland;offscreen" the first entry needs a server, the second does not, and the result
        // is false.
        if (!NeedsDisplayServer(Entry.section(QLatin1Char(':'), 0, 0).trimmed()))
            return false;
    }
    // An empty Platform also ends here, as it splits into no entries: Qt's own choice counts as
    // needing a display.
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
