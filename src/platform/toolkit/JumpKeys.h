#pragma once

#include "platform/base/LetterJump.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <optional>

class QKeyEvent;
class QTimer;

/// What a jump did, large over the middle of a list or a grid for about a second: the letter
/// gone to, "#" for the signs, or the prefix typed.
class TJumpBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr int ShowMs = 1000;

    explicit TJumpBadge(QWidget* Parent);
    /// Shows Text centred on Area (in the parent's coordinates), above its siblings, for ShowMs.
    void Show(const QString& Text, const QRect& Area);
    /// Takes the badge away before its time.
    void Dismiss();
    const QString& Text() const { return FText; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FText;
    QTimer* FTimer;
};

/// The jump keys of one list or grid: the number keys, typed text and, where the list asks for
/// them, Left and Right by initials; and the badge that shows what each did.
class TJumpKeys {
public:
    /// Names: row by row, as the list shows them. The badge, made at the first jump, lies on
    /// BadgeParent, which owns it.
    TJumpKeys(QWidget* BadgeParent, TLetterJump::TNames Names);

    TLetterJump& Rules() { return FRules; }
    /// The jump a key press makes (its Row -1 where the highlight stays), or nothing for a key
    /// that is no jump key, which ends a number key's and a prefix's run and takes the badge
    /// away. Steps: Left and Right go by initials from row Current.
    std::optional<TJump> Key(const QKeyEvent& Event, int Current, bool Steps);
    /// Shows what a jump did on the badge, centred on Area of the badge's parent; an empty text
    /// leaves the badge as it is.
    void ShowBadge(const QString& Text, const QRect& Area);
    /// The badge; null before the first jump.
    TJumpBadge* Badge() const { return FBadge; }

private:
    TLetterJump FRules;
    QWidget* FBadgeParent;
    QPointer<TJumpBadge> FBadge;
};
