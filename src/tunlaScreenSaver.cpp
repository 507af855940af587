#include "tunlaScreenSaver.h"

#include "platform/base/Exceptions.h"
#include "platform/pictures/Picture.h"
#include "platform/system/Background.h"
#include "platform/toolkit/Keys.h"
#include "platform/toolkit/TextFit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <cmath>
#include <utility>

namespace {

// The cover is drawn at this part of its brightness, the line in a dim grey: together they
// light a few per cent of the screen at most.
constexpr double ArtOpacity = 0.4;
const QColor LineColour(80, 80, 80);

// Steps of the plane's low-discrepancy sequence: each place lies far from the last, and the
// places spread over the whole screen rather than wearing a few spots.
constexpr double StepX = 0.7548776662466927;
constexpr double StepY = 0.5698402909980532;

} // namespace

TScreenSaver::TScreenSaver()
    // A window of the tool-tip kind is never given the focus, and lies above every other
    // without the window manager's say (under X it is override-redirect).
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("ScreenSaver"));
    setWindowTitle(objectName());
    // The screen under it keeps the focus and so its keys; the saver only sees them pass.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::BlankCursor);
    FIdle.setSingleShot(true);
    connect(&FIdle, &QTimer::timeout, this, &TScreenSaver::Start);
    FMove.setInterval(MoveSeconds * 1000);
    connect(&FMove, &QTimer::timeout, this, &TScreenSaver::MoveOn);
    FPlace = static_cast<int>(QRandomGenerator::global()->bounded(1000));
    SetTimeout(DefaultSeconds);
}

TScreenSaver::~TScreenSaver() {
    Background::Cancel(FArtTicket);
}

void TScreenSaver::SetTimeout(int Seconds) {
    FTimeout = std::max(0, Seconds);
    if (FTimeout > 0 && !FHeld) {
        FIdle.start(FTimeout * 1000);
        if (!FXBlankingOff)
            FXBlankingOff = std::make_unique<TXBlankingOff>();
    } else {
        FIdle.stop();
        FXBlankingOff.reset();
    }
}

void TScreenSaver::SetHeld(bool Held) {
    if (Held == FHeld)
        return;
    FHeld = Held;
    if (Held)
        FIdle.stop();
    else if (FTimeout > 0)
        FIdle.start(FTimeout * 1000);
}

bool TScreenSaver::KeyPressed(const QKeyEvent& Event) {
    if (FTimeout > 0 && !FHeld)
        FIdle.start(FTimeout * 1000);
    if (!Active())
        return false;
    Wake();
    return MediaKeyOf(Event) == TMediaKey::None;
}

void TScreenSaver::Start() {
    if (Active())
        return;
    // The whole display, every monitor, not only the screens' own rectangle.
    if (const QScreen* Screen = QApplication::primaryScreen())
        setGeometry(Screen->virtualGeometry());
    LoadArt();
    show();
    raise();
    FMove.start();
}

void TScreenSaver::Wake() {
    FMove.stop();
    if (!Active())
        return;
    hide();
    Background::Cancel(std::exchange(FArtTicket, 0));
    FArt = {};
    FArtLoaded.clear();
}

void TScreenSaver::ShowNowPlaying(const TNowPlaying& Now, const std::string& ArtFile) {
    const QString Line =
        Now.Active ? Now.Artist + QStringLiteral(" \u2014 ") + Now.Title : QString();
    if (Now.Active == FPlaying && Line == FLine && ArtFile == FArtFile)
        return;
    FPlaying = Now.Active;
    FLine = Line;
    FArtFile = ArtFile;
    if (Active()) {
        LoadArt();
        update();
    }
}

void TScreenSaver::MoveOn() {
    ++FPlace;
    update();
}

QSize TScreenSaver::ContentSize() const {
    const int Side = std::min(width(), height()) / 5;
    return {std::min(width(), Side * 3), Side + Side / 3};
}

QRect TScreenSaver::ContentRect() const {
    if (!FPlaying)
        return {};
    const QSize Size = ContentSize();
    double Whole = 0;
    const double X = std::modf(FPlace * StepX, &Whole);
    const double Y = std::modf(FPlace * StepY, &Whole);
    return {QPoint(static_cast<int>(X * (width() - Size.width())),
                   static_cast<int>(Y * (height() - Size.height()))),
            Size};
}

namespace {

// Decoded small, as the screens decode covers: a large cover costs its full size only once, at a
// song change, and one that cannot be decoded is none, silently.
QImage ReadArt(const std::string& File, int Side) {
    try {
        return LoadPicture(File, QSize(Side, Side), TFit::Proportional);
    } catch (const EPictureError&) {
        return {};
    }
}

} // namespace

void TScreenSaver::LoadArt() {
    if (FArtLoaded == FArtFile && (!FArt.isNull() || FArtFile.empty() || FArtTicket != 0))
        return;
    FArtLoaded = FArtFile;
    FArt = {};
    Background::Cancel(std::exchange(FArtTicket, 0));
    if (FArtFile.empty())
        return;
    // Read on a worker: the cover may lie on a file server that does not answer, and the key
    // that wakes the saver must never wait for it.
    const int Side = std::max(1, ContentSize().height() * 3 / 4);
    FArtTicket = Background::Run(this, [this, File = FArtFile, Side] {
        return Background::TAnswer([this, Art = ReadArt(File, Side)] {
            FArtTicket = 0;
            FArt = Art;
            update();
        });
    });
    Background::Finish(FArtTicket, ArtGraceMs);
}

void TScreenSaver::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), Qt::black);
    const QRect Content = ContentRect();
    if (Content.isEmpty())
        return;
    const int ArtSide = Content.height() * 3 / 4;
    if (!FArt.isNull()) {
        Painter.setOpacity(ArtOpacity);
        Painter.drawImage(QPoint(Content.center().x() - FArt.width() / 2,
                                 Content.top() + (ArtSide - FArt.height()) / 2),
                          FArt);
        Painter.setOpacity(1);
    }
    QFont Font(QStringLiteral("Trebuchet MS"));
    Font.setPixelSize(std::max(8, (Content.height() - ArtSide) * 2 / 3));
    Painter.setFont(Font);
    Painter.setPen(LineColour);
    const QRect LineArea(Content.left(), Content.top() + ArtSide, Content.width(),
                         Content.height() - ArtSide);
    Painter.drawText(LineArea, Qt::AlignCenter,
                     ElideAtWord(FLine, Painter.fontMetrics(), LineArea.width()));
}
