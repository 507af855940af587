#include "TVButton.h"

#include "platform/toolkit/Form.h"

#include <QKeyEvent>
#include <QPainter>
#include <cstdlib>

namespace {

// What the walk for candidates visits: the components owned by the parent, in the order they
// registered with it.
template <class F> void ForEachOwnedComponent(QWidget* Parent, F Visit) {
    if (auto* Form = qobject_cast<TForm*>(Parent)) {
        for (int I = 0; I < Form->ComponentCount(); ++I)
            Visit(Form->Components(I));
    } else if (Parent) {
        for (QObject* Child : Parent->children())
            Visit(Child);
    }
}

} // namespace

TCustomTVControl::TCustomTVControl(QWidget* Owner) : QWidget(Owner) {
    if (auto* Form = qobject_cast<TForm*>(Owner))
        Form->InsertComponent(this);
    // The focus goes with the selection only: a click takes none, so it can never rest on a
    // control that is not selected.
    setFocusPolicy(Qt::TabFocus);
    UpdateCenter();
    SetSelected(false);
}

TCustomTVControl::~TCustomTVControl() {
    if (auto* Form = qobject_cast<TForm*>(parentWidget()))
        Form->RemoveComponent(this);
}

void TCustomTVControl::SetSelected(bool Value) {
    FSelected = Value;
    repaint();
    if (Value && parentWidget() && parentWidget()->isVisible())
        setFocus(Qt::OtherFocusReason);
    if (OnSelect)
        OnSelect(this);
}

void TCustomTVControl::SetColor(TColor Value) {
    FColor = Value;
    update();
}

int TCustomTVControl::DirectionScore(const TCustomTVControl* Candidate, int DirX, int DirY) const {
    const int DX = Candidate->FCenterX - FCenterX;
    const int DY = Candidate->FCenterY - FCenterY;
    const int Forward = DirX * DX + DirY * DY;
    const int OffAxis = DirX == 0 ? std::abs(DX) : std::abs(DY);
    return OffAxis < 50 ? Forward : Forward * OffAxis;
}

TCustomTVControl* TCustomTVControl::MoveSelection(int DirX, int DirY) {
    int Best = 100000;
    TCustomTVControl* Found = nullptr;
    ForEachOwnedComponent(parentWidget(), [&](QObject* Component) {
        auto* Candidate = qobject_cast<TCustomTVControl*>(Component);
        if (!Candidate || Candidate == this || !VisibleFlag(Candidate))
            return;
        const int Score = DirectionScore(Candidate, DirX, DirY);
        if (Score > 0 && Score < Best) {
            Best = Score;
            Found = Candidate;
        }
    });
    if (!Found)
        return this;
    SetSelected(false);
    Found->SetSelected(true);
    return Found;
}

void TCustomTVControl::SetBounds(int Left, int Top, int Width, int Height) {
    setGeometry(Left, Top, Width, Height);
    UpdateCenter();
}

void TCustomTVControl::UpdateCenter() {
    // geometry() is current even while Qt holds back the move and resize events of a hidden
    // widget.
    FCenterX = width() / 2 + x();
    FCenterY = height() / 2 + y();
}

void TCustomTVControl::KeyDown(Word& Key, TShiftState) {
    switch (Key) {
    case VK_LEFT:
        MoveSelection(-1, 0);
        break;
    case VK_UP:
        MoveSelection(0, -1);
        break;
    case VK_RIGHT:
        MoveSelection(1, 0);
        break;
    case VK_DOWN:
        MoveSelection(0, 1);
        break;
    default:
        break;
    }
}

void TCustomTVControl::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), ColorToQColor(FSelected ? FSelectedColor : FColor));
}

void TCustomTVControl::keyPressEvent(QKeyEvent* Event) {
    Word Key = KeyCodeOf(*Event);
    KeyDown(Key, ShiftStateOf(*Event));
    // The key is never consumed: it goes on to the default handling.
    QWidget::keyPressEvent(Event);
}

bool TCustomTVControl::focusNextPrevChild(bool) {
    // Tab would move the focus off the selected control; only the arrows move it, with the
    // selection. True: the key is handled.
    return true;
}

void TCustomTVControl::moveEvent(QMoveEvent* Event) {
    UpdateCenter();
    QWidget::moveEvent(Event);
}

void TCustomTVControl::resizeEvent(QResizeEvent* Event) {
    UpdateCenter();
    QWidget::resizeEvent(Event);
}

TTVButton::TTVButton(QWidget* Owner) : TCustomTVControl(Owner) {}

void TTVButton::KeyDown(Word& Key, TShiftState Shift) {
    TCustomTVControl::KeyDown(Key, Shift);
    if (Key == VK_RETURN && OnButtonPress)
        OnButtonPress(this);
}
