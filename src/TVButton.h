#pragma once

#include "platform/base/NotifyEvent.h"
#include "platform/toolkit/Keys.h"
#include "platform/toolkit/SystemColors.h"

#include <QWidget>

/// A rectangular, colour-filled control that is selected or not. An arrow key hands the
/// selection to the neighbour that lies best in that direction, by the positions of the
/// controls' centres; there is no focus frame, the selected control is only filled differently.
class TCustomTVControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)
    Q_PROPERTY(QString SelectedColor READ SelectedColorName WRITE SetSelectedColorName)
    Q_PROPERTY(QString Color READ ColorName WRITE SetColorName)
public:
    /// Owner is the control it is placed on; it registers there, after those made before it.
    explicit TCustomTVControl(QWidget* Owner);
    ~TCustomTVControl() override;

    bool Selected() const { return FSelected; }
    /// Stores the value, repaints at once, takes the focus when selected on a visible parent,
    /// then raises OnSelect; also when the value does not change.
    void SetSelected(bool Value);

    TColor SelectedColor() const { return FSelectedColor; }
    void SetSelectedColor(TColor Value) { FSelectedColor = Value; }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value);

    /// Moves the selection to the best control in direction (DirX, DirY), each -1, 0 or 1;
    /// returns the control that holds the selection afterwards.
    TCustomTVControl* MoveSelection(int DirX, int DirY);
    /// Above 0 for a candidate in that direction, lower for a better one; a candidate 50 pixels
    /// or more off the axis of movement scores forward x off-axis.
    int DirectionScore(const TCustomTVControl* Candidate, int DirX, int DirY) const;

    void SetBounds(int Left, int Top, int Width, int Height);
    void SetLeft(int Value) { SetBounds(Value, y(), width(), height()); }
    void SetTop(int Value) { SetBounds(x(), Value, width(), height()); }
    void UpdateCenter();
    int CenterX() const { return FCenterX; }
    int CenterY() const { return FCenterY; }

    TNotifyEvent OnSelect;

protected:
    virtual void KeyDown(Word& Key, TShiftState Shift);
    void paintEvent(QPaintEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    bool focusNextPrevChild(bool Next) override;
    void moveEvent(QMoveEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;

private:
    QString SelectedColorName() const { return {}; }
    void SetSelectedColorName(const QString& Name) { FSelectedColor = ColorFromName(Name); }
    QString ColorName() const { return {}; }
    void SetColorName(const QString& Name) { SetColor(ColorFromName(Name)); }

    TColor FSelectedColor = clBlack;
    TColor FColor = clWindow;
    bool FSelected = false;
    int FCenterX = 0;
    int FCenterY = 0;
};

/// A TV control that reports Enter.
class TTVButton : public TCustomTVControl {
    Q_OBJECT
public:
    explicit TTVButton(QWidget* Owner);

    TNotifyEvent OnButtonPress;

protected:
    void KeyDown(Word& Key, TShiftState Shift) override;
};
