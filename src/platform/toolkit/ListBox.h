#pragma once

#include "platform/base/NotifyEvent.h"
#include "platform/toolkit/JumpKeys.h"
#include "platform/toolkit/Keys.h"
#include "platform/toolkit/SystemColors.h"

#include <QListView>
#include <QString>
#include <QStringList>
#include <vector>

class TListBoxModel;
class QPainter;

/// A mark a list can carry on one line, apart from its highlight.
enum class TListMarker { None, Playing, Paused };
/// A mark each line can carry, beside the place of the play marker.
enum class TLineMark { None, Unplayable };

/// A play marker (a triangle pointing right) or a pause marker (two bars) inside Box.
void DrawPlayMarker(QPainter& Painter, const QRect& Box, bool Paused, const QColor& Color);
/// The mark of a song that cannot be played (a ring crossed out) inside Box.
void DrawUnplayableMark(QPainter& Painter, const QRect& Box, const QColor& Color);

/// A list box: lines of text, each with an attached object it does not own, one highlighted
/// line (the list's standard selection colours) that is always scrolled into view. Lines added
/// between BeginUpdate and EndUpdate are inserted and drawn once. The number keys and typed text
/// jump by the lines' initials and prefixes, with a badge that shows where to.
class TListBox : public QListView {
    Q_OBJECT
    Q_PROPERTY(QStringList Lines READ Lines WRITE SetLines)
    Q_PROPERTY(QString ColorName READ ColorName WRITE SetColorName)
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)
public:
    explicit TListBox(QWidget* Parent = nullptr);
    ~TListBox() override;

    void Clear();
    void BeginUpdate();
    void EndUpdate();
    void AddObject(const QString& Text, void* Object);
    void SetLines(const QStringList& Lines);
    QStringList Lines() const;

    int Count() const;
    QString Items(int Index) const;
    void* Objects(int Index) const;
    /// The highlighted line; -1 for none.
    int ItemIndex() const;
    /// Highlights a line and scrolls it into view; -1 removes the highlight.
    void SetItemIndex(int Index);

    /// Marks one line (drawn right after its text, whether or not it is highlighted); -1 for
    /// none.
    void SetMarker(int Index, TListMarker Marker);
    int MarkedIndex() const { return FMarkedIndex; }
    TListMarker Marker() const { return FMarker; }
    /// A line's own mark, kept until the lines are cleared; an unplayable line is dimmed.
    void SetLineMark(int Index, TLineMark Mark);
    TLineMark LineMark(int Index) const;

    void SetColor(TColor Color);
    void SetColorName(const QString& Name) {
        SetColor(ColorFromName(Name));
        FColorName = Name;
    }
    QString ColorName() const { return FColorName; }
    int ItemHeight() const { return FItemHeight; }
    void SetItemHeight(int Height);

    /// The words at the start of a line that the jumps pass over, as the lines' order does.
    void SetJumpArticles(const TArticles& Articles) { FJumps.Rules().SetArticles(Articles); }
    /// Left and Right go to the first line of the previous and the next initial rather than a
    /// line up and down.
    void SetLetterJump(bool On) { FLetterJump = On; }
    bool LetterJump() const { return FLetterJump; }
    /// The badge of the last jump; null before the first.
    TJumpBadge* JumpBadge() const { return FJumps.Badge(); }

    /// Sees every key press before the list's own handling; the key is never consumed.
    TEvent<Word&, TShiftState> OnKeyDown;
    /// Raised whenever the highlighted line changes, by a key, a click or SetItemIndex.
    TNotifyEvent OnSelectionChange;

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    void currentChanged(const QModelIndex& Current, const QModelIndex& Previous) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& Index,
                                                         const QEvent* Event) const override;
    /// The list's own search by typed text is the jumps'.
    void keyboardSearch(const QString&) override {}
    /// The lines, then the badge of a jump over them.
    void paintEvent(QPaintEvent* Event) override;
    void scrollContentsBy(int DX, int DY) override;

private:
    /// Highlights a line a jump went to; one out of view comes to the top, with the lines after
    /// it under it.
    void JumpTo(int Index);

    TListBoxModel* FModel;
    int FItemHeight = 26;
    int FMarkedIndex = -1;
    TListMarker FMarker = TListMarker::None;
    QString FColorName;
    TJumpKeys FJumps;
    bool FLetterJump = false;
    bool FBadgeOnView = false; // drawn, and not drawn over since
};
