/*
 * Turns key presses in a list or grid into jumps and paints a short-lived badge telling what a
 * jump did. Key asks the jump rules for the result, and ShowBadge takes the text to show, making
 * the badge when the first text comes. The badge keeps a ready pixmap and its place, asks its
 * surface to repaint there and lets a timer take it away. A surface handed in must call PaintBadge
 * while painting; without one, a layer is made that paints the badge itself.
 */
#include "platform/toolkit/JumpKeys.h"

#include "platform/toolkit/Keys.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QTimer>
#include <algorithm>

namespace {

constexpr int BadgeHeight = 150;
constexpr int BadgePadding = 24;

QFont BadgeFont(int PixelSize) {
    QFont Font(QStringLiteral("Trebuchet MS"));
    Font.setBold(true);
    Font.setPixelSize(PixelSize);
    return Font;
}

} // namespace

TJumpBadge::TJumpBadge(QWidget* Surface)
    : QObject(Surface), FSurface(Surface), FTimer(new QTimer(this)) {
    FTimer->setSingleShot(true);
    FTimer->setInterval(ShowMs);
    connect(FTimer, &QTimer::timeout, this, &TJumpBadge::Dismiss);
}

void TJumpBadge::Show(const QString& Text, const QRect& Area) {
    // While hidden this is an empty rectangle, so only the new place is repainted. While shown,
    // the old place is repainted too, as the next badge may be narrower and leave edges behind.
    const QRect Was = FShown ? FGeometry : QRect();
    FText = Text;
    // Room is never below BadgeHeight, because the clamp in Picture needs its upper bound at or
    // above its lower one: an area 180 wide leaves 132, raised to 150.
    FPicture = Picture(Text, std::max(BadgeHeight, Area.width() - 2 * BadgePadding));
    const QSize Badge = FPicture.deviceIndependentSize().toSize();
    FGeometry = QRect(Area.topLeft() + QPoint((Area.width() - Badge.width()) / 2,
                                              (Area.height() - Badge.height()) / 2),
                      Badge);
    FSurface->update(Was.united(FGeometry));
    SetShown(true);
    // Starting a running timer begins it anew, so a jump made while the badge shows gets the full
    // time again.
    FTimer->start();
}

void TJumpBadge::Dismiss() {
    FTimer->stop();
    if (!FShown)
        return;
    FSurface->update(FGeometry);
    SetShown(false);
}

void TJumpBadge::SetShown(bool Shown) {
    const bool Changed = Shown != FShown;
    // Set before the callback, since the layer's handler reads IsShown to choose between show and
    // hide.
    FShown = Shown;
    if (Changed && OnShownChange)
        OnShownChange();
}

void TJumpBadge::Paint(QPainter& Painter) const {
    if (FShown)
        Painter.drawPixmap(FGeometry.topLeft(), FPicture);
}

QPixmap TJumpBadge::Picture(const QString& Text, int Room) {
    const qreal Ratio = FSurface->devicePixelRatioF();
    // In the toolkit's own cache of pictures, which bounds them all (at 4K a badge is 1 MB).
    const QString Key = QStringLiteral("tunla-jump-badge %1 %2 %3").arg(Room).arg(Ratio).arg(Text);
    // The key holds room, ratio and text, as each changes the picture. The text is filled in last,
    // so a "%1" typed in it stays as it is.
    if (QPixmap Drawn; QPixmapCache::find(Key, &Drawn))
        return Drawn;
    // A letter large; a prefix smaller, and smaller still where it would not fit the room.
    int Size = Text.size() <= 2 ? 96 : 64;
    QFont Font = BadgeFont(Size);
    int Width = QFontMetrics(Font).horizontalAdvance(Text) + 2 * BadgePadding;
    // Goes down by 8 and stops at 24 pixels, even if the text is still too wide; the elision below
    // then shortens it.
    while (Width > Room && Size > 24) {
        Font = BadgeFont(Size -= 8);
        Width = QFontMetrics(Font).horizontalAdvance(Text) + 2 * BadgePadding;
    }
    // With a room of 252, a width of 90 becomes 150, a square, and one of 400 becomes 252.
    const QSize Badge(std::clamp(Width, BadgeHeight, Room), BadgeHeight);
    QPixmap Picture(Badge * Ratio);
    Picture.setDevicePixelRatio(Ratio);
    Picture.fill(Qt::transparent);
    QPainter Painter(&Picture);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0, 0, 0, 170));
    Painter.drawRoundedRect(QRectF(QPointF(), QSizeF(Badge)), 18, 18);
    Painter.setPen(Qt::white);
    Painter.setFont(Font);
    // Only half the padding is kept here, though the width was measured with all of it, so text
    // that fitted the room is not elided. Longer text loses its start and keeps the letters typed
    // last.
    const QRect Inside = QRect(QPoint(), Badge).adjusted(BadgePadding / 2, 0, -BadgePadding / 2, 0);
    Painter.drawText(Inside, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetrics(Font).elidedText(Text, Qt::ElideLeft, Inside.width()));
    // Ended by hand because the pixmap is shared with the cache and the caller while the painter
    // is still in scope.
    Painter.end();
    QPixmapCache::insert(Key, Picture);
    return Picture;
}

TJumpBadgeLayer::TJumpBadgeLayer(QWidget* Parent) : QWidget(Parent), FBadge(new TJumpBadge(this)) {
    // Mouse and focus stay with the controls beneath while the layer covers them.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    FBadge->OnShownChange = [this] {
        if (FBadge->IsShown()) {
            raise();
            show();
        } else {
            hide();
        }
    };
}

void TJumpBadgeLayer::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    FBadge->Paint(Painter);
}

TJumpKeys::TJumpKeys(QWidget* Surface, TLetterJump::TNames Names, QWidget* LayerParent)
    : FRules(std::move(Names)), FSurface(Surface), FLayerParent(LayerParent) {}

namespace {

bool IsModifier(int Key) {
    switch (Key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

} // namespace

std::optional<TJump> TJumpKeys::Key(const QKeyEvent& Event, int Current, bool Steps) {
    // Shift held for a capital goes on with the prefix.
    if (IsModifier(Event.key()))
        return std::nullopt;
    std::optional<TJump> Jump;
    if (const int Digit = DigitOf(Event); Digit >= 0)
        // A remote repeats a button held a moment too long: that is no second press.
        Jump = Event.isAutoRepeat() ? TJump{} : FRules.Digit(Digit, KeyTimeOf(Event));
    else if (const QString Text = SearchTextOf(Event); !Text.isEmpty())
        Jump = FRules.Type(Text, KeyTimeOf(Event));
    else if (Steps && (Event.key() == Qt::Key_Left || Event.key() == Qt::Key_Right) &&
             !(Event.modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        Jump = FRules.Step(Current, Event.key() == Qt::Key_Right);
    // A held digit's repeat gave an empty jump, not none, so it does not end the run here.
    if (!Jump) {
        FRules.Interrupt();
        if (FBadge)
            FBadge->Dismiss();
    }
    return Jump;
}

void TJumpKeys::ShowBadge(const QString& Text, const QRect& Area) {
    if (Text.isEmpty())
        return;
    if (!FSurface) {
        // The layer lies over the area only, and only while its badge shows.
        auto* Layer = new TJumpBadgeLayer(FLayerParent);
        // Kept as the surface, so later calls reuse this layer.
        FSurface = Layer;
        FBadge = Layer->Badge();
    } else if (!FBadge) {
        FBadge = new TJumpBadge(FSurface);
    }
    if (auto* Layer = qobject_cast<TJumpBadgeLayer*>(FSurface)) {
        // The layer takes the area's place and the badge is centred from the layer's own origin:
        // an area at (40, 60) sized 300 by 200 becomes (0, 0) with the same size.
        Layer->setGeometry(Area);
        FBadge->Show(Text, QRect(QPoint(), Area.size()));
        return;
    }
    FBadge->Show(Text, Area);
}

void TJumpKeys::PaintBadge(QPainter& Painter) const {
    if (FBadge)
        FBadge->Paint(Painter);
}
