#include "platform/toolkit/ScreenFill.h"

#include "platform/system/Display.h"
#include "platform/system/Registry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <xcb/xcb.h>

namespace {

bool Active = false;
xcb_window_t Backdrop = XCB_NONE;

// The early read says nothing of the file itself: the read after start-up does, once.
class TSilence {
public:
    TSilence() : FOld(std::cerr.rdbuf(&FNull)) {}
    ~TSilence() { std::cerr.rdbuf(FOld); }

private:
    struct TNull : std::streambuf {
        int overflow(int C) override { return C; }
    } FNull;
    std::streambuf* FOld;
};

std::string Formatted(double Factor) {
    std::ostringstream Text;
    Text.precision(6);
    Text << Factor;
    return Text.str();
}

} // namespace

double FillFactor(QSize Display) {
    if (Display.isEmpty())
        return 1;
    return std::min(static_cast<double>(Display.width()) / ScreenWidth,
                    static_cast<double>(Display.height()) / ScreenHeight);
}

TScaleChoice ChooseScale(bool FillScreen, const std::optional<QSize>& Display,
                         const QString& ScaleFactor, const QString& ScreenScaleFactors) {
    if (!FillScreen)
        return {};
    const char* Explicit = !ScaleFactor.isEmpty()          ? "QT_SCALE_FACTOR"
                           : !ScreenScaleFactors.isEmpty() ? "QT_SCREEN_SCALE_FACTORS"
                                                           : nullptr;
    if (Explicit)
        return {std::nullopt, std::string("tunla: ") + Explicit +
                                  " is set, so \"FillScreen\" is not used: the screens are "
                                  "scaled as it says"};
    if (!Display || Display->isEmpty())
        return {std::nullopt, "tunla: \"FillScreen\" is on, but the display's size cannot be "
                              "learnt: the screens stay 800 x 600"};
    return {FillFactor(*Display), {}};
}

bool ReadFillScreen(const std::optional<std::string>& FileName) {
    std::optional<TRegistry> Registry;
    bool Open = false;
    {
        const TSilence Quiet;
        Registry.emplace(FileName);
        Open = Registry->OpenKeyReadOnly("Software\\Tunla\\");
    }
    if (!Open || !Registry->ValueExists("FillScreen"))
        return false;
    try {
        return Registry->ReadInteger("FillScreen") != 0;
    } catch (const std::exception&) {
        std::cerr << "tunla: " << Registry->FileName().value_or("settings")
                  << ": \"FillScreen\" is not a dword, 0 is used\n";
        return false;
    }
}

void UseFillScreen(int argc, char** argv) {
    if (!ReadFillScreen())
        return;
    const TWindowSystem System = WindowSystemOf(argc, argv);
    const QString ScaleFactor = qEnvironmentVariable("QT_SCALE_FACTOR");
    const QString ScreenFactors = qEnvironmentVariable("QT_SCREEN_SCALE_FACTORS");
    // An explicit factor wins: the display need not be asked.
    const bool Explicit = !ScaleFactor.isEmpty() || !ScreenFactors.isEmpty();
    const TScaleChoice Choice = ChooseScale(
        true, Explicit ? std::nullopt : PrimaryDisplaySize(argc, argv), ScaleFactor, ScreenFactors);
    if (!Choice.Warning.empty())
        std::cerr << Choice.Warning << '\n';
    if (!Choice.Factor)
        return;
    qputenv("QT_SCALE_FACTOR", QByteArray::fromStdString(Formatted(*Choice.Factor)));
    // The factor is the whole scale: a screen factor of the platform's own (from a monitor's
    // density) would multiply it past the display. Wayland's is the output's scale, which the
    // factor was reckoned without, so it stays.
    if (System != TWindowSystem::Wayland)
        qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    Active = true;
}

bool FillScreenActive() {
    return Active;
}

void SetFillScreenActive(bool Value) {
    Active = Value;
}

namespace {

xcb_connection_t* QtConnection() {
    const auto* X =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return X ? X->connection() : nullptr;
}

void SetText(xcb_connection_t* X, xcb_window_t Window, xcb_atom_t Property, const char* Text,
             std::size_t Length) {
    xcb_change_property(X, XCB_PROP_MODE_REPLACE, Window, Property, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(Length), Text);
}

} // namespace

void ShowBackdrop() {
    xcb_connection_t* X = QtConnection();
    const QScreen* Primary = QGuiApplication::primaryScreen();
    if (!X || !Primary || Backdrop != XCB_NONE)
        return;
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(X)).data;
    if (!Screen)
        return;
    // A window of the server's own: it paints its black itself, with no picture of the
    // display's size in the program. Screen origins are the same in the toolkit's units and in
    // the server's; sizes are scaled.
    const QRect Logical = Primary->geometry();
    const qreal Ratio = Primary->devicePixelRatio();
    const auto Width = static_cast<std::uint16_t>(std::ceil(Logical.width() * Ratio));
    const auto Height = static_cast<std::uint16_t>(std::ceil(Logical.height() * Ratio));
    Backdrop = xcb_generate_id(X);
    // Override-redirect: no window manager moves, frames or focuses it.
    const std::uint32_t Values[] = {Screen->black_pixel, 1};
    xcb_create_window(
        X, XCB_COPY_FROM_PARENT, Backdrop, Screen->root, static_cast<std::int16_t>(Logical.x()),
        static_cast<std::int16_t>(Logical.y()), Width, Height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        Screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, Values);
    static const char Name[] = "tunla backdrop";
    static const char Class[] = "tunla\0tunla";
    SetText(X, Backdrop, XCB_ATOM_WM_NAME, Name, std::strlen(Name));
    SetText(X, Backdrop, XCB_ATOM_WM_CLASS, Class, sizeof Class);
    // Mapped first, so every screen shown after it lies above.
    xcb_map_window(X, Backdrop);
    xcb_flush(X);
}

void HideBackdrop() {
    xcb_connection_t* X = QtConnection();
    if (!X || Backdrop == XCB_NONE)
        return;
    xcb_destroy_window(X, Backdrop);
    xcb_flush(X);
    Backdrop = XCB_NONE;
}

unsigned BackdropWindow() {
    return Backdrop;
}
