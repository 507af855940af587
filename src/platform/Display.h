#pragma once

#include <QString>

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
