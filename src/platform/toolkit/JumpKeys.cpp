#include "platform/toolkit/JumpKeys.h"

#include "platform/toolkit/Keys.h"

#include <QKeyEvent>
#include <QPainter>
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

TJumpBadge::TJumpBadge(QWidget* Parent) : QWidget(Parent), FTimer(new QTimer(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    FTimer->setSingleShot(true);
    FTimer->setInterval(ShowMs);
    connect(FTimer, &QTimer::timeout, this, &TJumpBadge::Dismiss);
    hide();
}

void TJumpBadge::Show(const QString& Text, const QRect& Area) {
    FText = Text;
    // A letter large; a prefix smaller, and smaller still where it would not fit the area.
    const int Room = std::max(BadgeHeight, Area.width() - 2 * BadgePadding);
    int Size = Text.size() <= 2 ? 96 : 64;
    int Width = QFontMetrics(BadgeFont(Size)).horizontalAdvance(Text) + 2 * BadgePadding;
    while (Width > Room && Size > 24) {
        Size -= 8;
        Width = QFontMetrics(BadgeFont(Size)).horizontalAdvance(Text) + 2 * BadgePadding;
    }
    setFont(BadgeFont(Size));
    const QSize Badge(std::clamp(Width, BadgeHeight, Room), BadgeHeight);
    setGeometry(QRect(Area.topLeft() + QPoint((Area.width() - Badge.width()) / 2,
                                              (Area.height() - Badge.height()) / 2),
                      Badge));
    raise();
    show();
    update();
    FTimer->start();
}

void TJumpBadge::Dismiss() {
    FTimer->stop();
    hide();
}

void TJumpBadge::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(QColor(0, 0, 0, 170));
    Painter.drawRoundedRect(QRectF(rect()), 18, 18);
    Painter.setPen(Qt::white);
    Painter.setFont(font());
    const QRect Inside = rect().adjusted(BadgePadding / 2, 0, -BadgePadding / 2, 0);
    Painter.drawText(Inside, Qt::AlignCenter | Qt::TextSingleLine,
                     fontMetrics().elidedText(FText, Qt::ElideLeft, Inside.width()));
}

TJumpKeys::TJumpKeys(QWidget* BadgeParent, TLetterJump::TNames Names)
    : FRules(std::move(Names)), FBadgeParent(BadgeParent) {}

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
    if (!FBadge)
        FBadge = new TJumpBadge(FBadgeParent);
    FBadge->Show(Text, Area);
}
