#include "platform/toolkit/ScreenFill.h"

#include "platform/pictures/Picture.h"
#include "platform/system/Background.h"
#include "platform/system/Display.h"
#include "platform/system/Registry.h"
#include "platform/toolkit/Image.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QtGlobal>
#include <QtGui/qguiapplication_platform.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <xcb/xcb.h>

namespace {

bool Active = false;
xcb_window_t Backdrop = XCB_NONE;
// The windows of the art on either side of the screens, children of the backdrop.
std::vector<xcb_window_t> SideWindows;
Background::TTicket SideTicket = 0;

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
    Background::Cancel(std::exchange(SideTicket, 0));
    xcb_connection_t* X = QtConnection();
    if (!X || Backdrop == XCB_NONE)
        return;
    // Its children, the art's windows, go with it.
    xcb_destroy_window(X, Backdrop);
    xcb_flush(X);
    Backdrop = XCB_NONE;
    SideWindows.clear();
}

std::pair<QRect, QRect> BackdropSides(const QRect& Display, const QRect& Screen) {
    const QRect Left(Display.left(), Screen.top(), Screen.left() - Display.left(), Screen.height());
    const QRect Right(Screen.right() + 1, Screen.top(), Display.right() - Screen.right(),
                      Screen.height());
    return {Left.isValid() ? Left : QRect(), Right.isValid() ? Right : QRect()};
}

namespace {

// The art beside the screens, in the screens' own pixels: the backdrop continued past their
// edges, each side as far as 21:9 reaches (farther, its outer end has faded to black).
constexpr int SideArtWidth = 320;

/// The part of a side's art that fills Place (in the server's pixels), the side meeting the
/// screen at Place's inner edge; a null picture when it cannot be read or decoded.
QImage SideArt(bool LeftSide, QSize Place, qreal Ratio) {
    const TArtChoice Art = ChooseArt(LeftSide ? QStringLiteral(":/backgrounds/side-left.jpg")
                                              : QStringLiteral(":/backgrounds/side-right.jpg"),
                                     Ratio);
    QFile File(Art.Source);
    if (!File.open(QIODevice::ReadOnly))
        return {};
    const QByteArray Bytes = File.readAll();
    const QSize Whole(qRound(SideArtWidth * Ratio), Place.height());
    QImage Picture;
    try {
        Picture = DecodePicture(Art.Source.toStdString(),
                                reinterpret_cast<const unsigned char*>(Bytes.constData()),
                                static_cast<std::size_t>(Bytes.size()), Whole, TFit::Stretch);
    } catch (const std::exception&) {
        return {};
    }
    const int Width = std::min(Place.width(), Picture.width());
    Picture = Picture.copy(LeftSide ? Picture.width() - Width : 0, 0, Width, Picture.height())
                  .convertToFormat(QImage::Format_RGB32);
    // Wider than the art: black past its outer end, which has faded to black.
    if (Width == Place.width())
        return Picture;
    QImage Placed(Place, QImage::Format_RGB32);
    Placed.fill(Qt::black);
    for (int Y = 0; Y < Picture.height() && Y < Placed.height(); ++Y)
        std::memcpy(Placed.scanLine(Y) + (LeftSide ? Place.width() - Width : 0) * 4,
                    Picture.constScanLine(Y), static_cast<std::size_t>(Width) * 4);
    return Placed;
}

/// Whether the server takes a picture's pixels as they lie in a QImage of RGB32: 32 bits a pixel
/// at depth 24, red, green and blue where that format has them, in this machine's byte order.
bool TakesRgb32(xcb_connection_t* X, const xcb_screen_t* Screen) {
    const xcb_setup_t* Setup = xcb_get_setup(X);
    const bool LittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (Screen->root_depth != 24 ||
        (Setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST) != LittleEndian)
        return false;
    bool Bits = false;
    for (auto It = xcb_setup_pixmap_formats_iterator(Setup); It.rem; xcb_format_next(&It))
        if (It.data->depth == 24)
            Bits = It.data->bits_per_pixel == 32;
    bool Masks = false;
    for (auto Depth = xcb_screen_allowed_depths_iterator(Screen); Depth.rem; xcb_depth_next(&Depth))
        for (auto Visual = xcb_depth_visuals_iterator(Depth.data); Visual.rem;
             xcb_visualtype_next(&Visual))
            if (Visual.data->visual_id == Screen->root_visual)
                Masks = Visual.data->red_mask == 0xff0000 && Visual.data->green_mask == 0xff00 &&
                        Visual.data->blue_mask == 0xff;
    return Bits && Masks;
}

/// A window of the backdrop's at Place (in the root's coordinates) that shows Picture: the
/// server keeps the picture, the program nothing of it.
void ShowSide(xcb_connection_t* X, const QRect& BackdropPlace, const QRect& Place,
              const QImage& Picture) {
    const xcb_screen_t* Screen = xcb_setup_roots_iterator(xcb_get_setup(X)).data;
    const auto Width = static_cast<std::uint16_t>(Picture.width());
    const auto Height = static_cast<std::uint16_t>(Picture.height());
    const xcb_pixmap_t Pixmap = xcb_generate_id(X);
    xcb_create_pixmap(X, Screen->root_depth, Pixmap, Backdrop, Width, Height);
    const xcb_gcontext_t Gc = xcb_generate_id(X);
    xcb_create_gc(X, Gc, Pixmap, 0, nullptr);
    // In pieces that each fit one request.
    const std::size_t Request = std::size_t{xcb_get_maximum_request_length(X)} * 4 - 64;
    const int Rows = std::max<int>(1, static_cast<int>(Request / (std::size_t{Width} * 4)));
    for (int Top = 0; Top < Height; Top += Rows) {
        const int Count = std::min<int>(Rows, Height - Top);
        xcb_put_image(X, XCB_IMAGE_FORMAT_Z_PIXMAP, Pixmap, Gc, Width,
                      static_cast<std::uint16_t>(Count), 0, static_cast<std::int16_t>(Top), 0,
                      Screen->root_depth, static_cast<std::uint32_t>(Count) * Width * 4,
                      Picture.constScanLine(Top));
    }
    xcb_free_gc(X, Gc);
    const xcb_window_t Window = xcb_generate_id(X);
    const std::uint32_t Values[] = {Pixmap};
    xcb_create_window(X, XCB_COPY_FROM_PARENT, Window, Backdrop,
                      static_cast<std::int16_t>(Place.x() - BackdropPlace.x()),
                      static_cast<std::int16_t>(Place.y() - BackdropPlace.y()), Width, Height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, Screen->root_visual, XCB_CW_BACK_PIXMAP,
                      Values);
    // The window holds the pixmap now.
    xcb_free_pixmap(X, Pixmap);
    xcb_map_window(X, Window);
    xcb_flush(X);
    SideWindows.push_back(Window);
}

/// The rectangle of a window in the root's coordinates, from the server; empty when it cannot
/// be had.
QRect PlaceOf(xcb_connection_t* X, xcb_window_t Window, xcb_window_t Root) {
    xcb_generic_error_t* Error = nullptr;
    auto* Geometry = xcb_get_geometry_reply(X, xcb_get_geometry(X, Window), &Error);
    auto* Origin = xcb_translate_coordinates_reply(
        X, xcb_translate_coordinates(X, Window, Root, 0, 0), nullptr);
    QRect Place;
    if (Geometry && Origin)
        Place = QRect(Origin->dst_x, Origin->dst_y, Geometry->width, Geometry->height);
    std::free(Geometry);
    std::free(Origin);
    std::free(Error);
    return Place;
}

/// Decodes the side's art on a worker and shows it; then the other side, so that only one is
/// ever decoded at a time.
void StartSide(bool LeftSide, QRect BackdropPlace, QRect Screen, qreal Ratio) {
    const auto [Left, Right] = BackdropSides(BackdropPlace, Screen);
    const QRect Place = LeftSide ? Left : Right;
    if (Place.isEmpty()) {
        if (LeftSide)
            StartSide(false, BackdropPlace, Screen, Ratio);
        return;
    }
    SideTicket = Background::Run(qApp, [=] {
        QImage Picture = SideArt(LeftSide, Place.size(), Ratio);
        return Background::TAnswer([=, Picture = std::move(Picture)] {
            SideTicket = 0;
            xcb_connection_t* X = QtConnection();
            if (!X || Backdrop == XCB_NONE)
                return;
            if (!Picture.isNull())
                ShowSide(X, BackdropPlace, Place, Picture);
            if (LeftSide)
                StartSide(false, BackdropPlace, Screen, Ratio);
        });
    });
}

} // namespace

void ShowBackdropArt(QWidget* Screen) {
    xcb_connection_t* X = QtConnection();
    const QScreen* Primary = QGuiApplication::primaryScreen();
    if (!X || !Primary || Backdrop == XCB_NONE || !Screen || !SideWindows.empty() || SideTicket)
        return;
    const xcb_screen_t* Root = xcb_setup_roots_iterator(xcb_get_setup(X)).data;
    if (!Root || !TakesRgb32(X, Root))
        return;
    // Where the server has the backdrop and the screens, to the pixel, so that the art meets
    // their edges where they lie.
    const QRect BackdropPlace = PlaceOf(X, Backdrop, Root->root);
    const QRect ScreenPlace = PlaceOf(X, static_cast<xcb_window_t>(Screen->winId()), Root->root);
    if (BackdropPlace.isEmpty() || ScreenPlace.isEmpty())
        return;
    StartSide(true, BackdropPlace, ScreenPlace, Primary->devicePixelRatio());
}

unsigned BackdropSideWindows() {
    return static_cast<unsigned>(SideWindows.size());
}

unsigned BackdropWindow() {
    return Backdrop;
}
