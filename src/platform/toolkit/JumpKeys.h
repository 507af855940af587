#pragma once

#include "platform/base/LetterJump.h"

#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QKeyEvent;
class QPainter;
class QTimer;

/// What a jump did, large over the middle of a list or a grid for about a second: the letter
/// gone to, "#" for the signs, or the prefix typed. It is no widget of its own: the widget it
/// lies on, its surface, draws it last in its own painting, so that a jump's frame costs what
/// a page of the list costs.
class TJumpBadge : public QObject {
    Q_OBJECT
public:
    static constexpr int ShowMs = 1000;

    explicit TJumpBadge(QWidget* Surface);
    /// Shows Text centred on Area (in the surface's coordinates) for ShowMs.
    void Show(const QString& Text, const QRect& Area);
    /// Takes the badge away before its time.
    void Dismiss();
    bool IsShown() const { return FShown; }
    const QString& Text() const { return FText; }
    /// Where it lies on its surface.
    const QRect& Geometry() const { return FGeometry; }
    QWidget* Surface() const { return FSurface; }
    /// Draws the badge where it lies, while it shows.
    void Paint(QPainter& Painter) const;
    /// Raised after it has come or gone.
    std::function<void()> OnShownChange;

private:
    /// The badge of a text as drawn at the surface's pixels; each is drawn once and then only
    /// copied, while the toolkit's cache keeps it.
    QPixmap Picture(const QString& Text, int Room);
    void SetShown(bool Shown);

    QWidget* FSurface;
    QString FText;
    QRect FGeometry;
    QPixmap FPicture;
    bool FShown = false;
    QTimer* FTimer;
};

/// A layer over other controls (the tiles of a grid) that shows a badge above them: no widget
/// lies over them while no badge shows.
class TJumpBadgeLayer : public QWidget {
    Q_OBJECT
public:
    explicit TJumpBadgeLayer(QWidget* Parent);
    TJumpBadge* Badge() const { return FBadge; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TJumpBadge* FBadge;
};

/// The jump keys of one list or grid: the number keys, typed text and, where the list asks for
/// them, Left and Right by initials; and the badge that shows what each did.
class TJumpKeys {
public:
    /// Names: row by row, as the list shows them. Surface draws the badge, made at the first
    /// jump, in its painting (Paint); without a surface, a layer over the controls of
    /// LayerParent does.
    TJumpKeys(QWidget* Surface, TLetterJump::TNames Names, QWidget* LayerParent = nullptr);

    TLetterJump& Rules() { return FRules; }
    /// The jump a key press makes (its Row -1 where the highlight stays), or nothing for a key
    /// that is no jump key, which ends a number key's and a prefix's run and takes the badge
    /// away. Steps: Left and Right go by initials from row Current.
    std::optional<TJump> Key(const QKeyEvent& Event, int Current, bool Steps);
    /// Shows what a jump did on the badge, centred on Area of the surface (or of the layer's
    /// parent); an empty text leaves the badge as it is.
    void ShowBadge(const QString& Text, const QRect& Area);
    /// The badge; null before the first jump.
    TJumpBadge* Badge() const { return FBadge; }
    /// Draws the badge on the surface, for the surface's painting.
    void PaintBadge(QPainter& Painter) const;

private:
    TLetterJump FRules;
    QWidget* FSurface;
    QWidget* FLayerParent;
    QPointer<TJumpBadge> FBadge;
};
