#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <optional>
#include <string>
#include <utility>

class QWidget;

// FillScreen: the whole program scaled by one factor so that its 800 x 600 screens fill the
// display as far as their shape allows. Qt takes its scale factor only while the application
// object is made, so the setting and the display's size are read before that.

/// The screens' own size, which every factor multiplies.
constexpr int ScreenWidth = 800;
constexpr int ScreenHeight = 600;

/// The largest factor at which 800 x 600 fits Display: min(width / 800, height / 600).
double FillFactor(QSize Display);

/// What the program does with FillScreen, given the toolkit's own scale variables as the
/// environment has them (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS) and the display's size.
struct TScaleChoice {
    std::optional<double> Factor; // the factor to start the toolkit with; none: leave it be
    std::string Warning;          // said on standard error, empty for none
};
TScaleChoice ChooseScale(bool FillScreen, const std::optional<QSize>& Display,
                         const QString& ScaleFactor, const QString& ScreenScaleFactors);

/// "FillScreen" in the settings key: a dword, any value but 0 on. Absent, or with no settings,
/// it is off; a value of another type is named on standard error and counts as off. Only the
/// value's own problem is said here: the file's are said where the other settings are read.
bool ReadFillScreen(const std::optional<std::string>& FileName = std::nullopt);

/// Reads FillScreen and, where it applies, the display's size, and starts the toolkit scaled
/// to fill it. Call it before the application object exists.
void UseFillScreen(int argc, char** argv);

/// Whether the program runs scaled by FillScreen: the screens are then centred on the primary
/// monitor, with a black backdrop of the program's own around them.
bool FillScreenActive();
/// For tests.
void SetFillScreenActive(bool Active);

/// The black backdrop over the primary monitor, beneath the screens, where the window system
/// lets a program place one (X); nothing elsewhere. Never takes the focus or a key.
void ShowBackdrop();
void HideBackdrop();
/// The backdrop's window under X, 0 when there is none (for tests).
unsigned BackdropWindow();
/// Lays the art on the backdrop beside Screen, whose place the other screens share: the
/// screens' backdrop continued to the display's edges, decoded away from the user-interface
/// thread at the display's pixels and then kept by the window system alone. Nothing where
/// there is no backdrop or the display is not wider than the screens.
void ShowBackdropArt(QWidget* Screen);
/// The parts of Display left and right of Screen (empty where there is none).
std::pair<QRect, QRect> BackdropSides(const QRect& Display, const QRect& Screen);
/// The art's windows on the backdrop (for tests).
unsigned BackdropSideWindows();
