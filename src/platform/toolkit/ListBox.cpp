#include "platform/toolkit/ListBox.h"

#include <QAbstractListModel>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QStyledItemDelegate>
#include <cmath>
#include <utility>

#include "platform/toolkit/Application.h"
#include "platform/toolkit/TextFit.h"

/// The lines: text and an attached object each. Lines added while updating are held back and
/// inserted in one step, so a long list is laid out and drawn once.
class TListBoxModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    struct TLine {
        QString Text;
        void* Object;
        TLineMark Mark = TLineMark::None;
    };

    int rowCount(const QModelIndex& Parent = {}) const override {
        return Parent.isValid() ? 0 : static_cast<int>(FLines.size());
    }

    QVariant data(const QModelIndex& Index, int Role) const override {
        if (Role == Qt::DisplayRole && Index.isValid() && Index.row() < rowCount())
            return FLines[static_cast<size_t>(Index.row())].Text;
        return {};
    }

    void Clear() {
        beginResetModel();
        FLines.clear();
        FPending.clear();
        endResetModel();
    }

    void Add(const QString& Text, void* Object) {
        if (FUpdating > 0) {
            FPending.push_back({Text, Object});
            return;
        }
        const int Row = rowCount();
        beginInsertRows({}, Row, Row);
        FLines.push_back({Text, Object});
        endInsertRows();
    }

    void BeginUpdate() { ++FUpdating; }

    void EndUpdate() {
        if (FUpdating == 0 || --FUpdating > 0 || FPending.empty())
            return;
        const int First = rowCount();
        beginInsertRows({}, First, First + static_cast<int>(FPending.size()) - 1);
        FLines.insert(FLines.end(), std::make_move_iterator(FPending.begin()),
                      std::make_move_iterator(FPending.end()));
        FPending.clear();
        endInsertRows();
    }

    const TLine& Line(int Index) const { return FLines.at(static_cast<size_t>(Index)); }

    void SetMark(int Index, TLineMark Mark) {
        FLines.at(static_cast<size_t>(Index)).Mark = Mark;
        const QModelIndex Changed = index(Index);
        emit dataChanged(Changed, Changed);
    }

private:
    std::vector<TLine> FLines;
    std::vector<TLine> FPending;
    int FUpdating = 0;
};

namespace {

/// Rows of one fixed height, text on the left, the highlight filling the whole row.
class TLineDelegate : public QStyledItemDelegate {
public:
    TLineDelegate(TListBox* List) : QStyledItemDelegate(List), FList(List) {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {FList->viewport()->width(), FList->ItemHeight()};
    }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        const bool Highlighted = Option.state & QStyle::State_Selected;
        const QPalette& Colors = FList->palette();
        if (Highlighted)
            Painter->fillRect(Option.rect, Colors.color(QPalette::Active, QPalette::Highlight));
        Painter->setFont(FList->font());
        QColor Ink = Highlighted ? Colors.color(QPalette::Active, QPalette::HighlightedText)
                                 : Colors.color(QPalette::Text);
        const bool Unplayable = FList->LineMark(Index.row()) == TLineMark::Unplayable;
        // A song that cannot be played reads as one: its row dimmed, its mark as large as the
        // play marker.
        if (Unplayable)
            Ink.setAlpha(Highlighted ? 170 : 120);
        const bool Marked =
            Index.row() == FList->MarkedIndex() && FList->Marker() != TListMarker::None;
        // The marks stand right after the title, where the eye reading it is; a title too long
        // for the row leaves them room at its end.
        const int Side = Option.rect.height() - 10;
        const int Marks = (Marked ? Side + 10 : 0) + (Unplayable ? Side + 10 : 0);
        QRect Text = Option.rect.adjusted(4, 0, -4 - Marks, 0);
        const QString Title =
            ElideAtWord(Index.data().toString(), Option.fontMetrics, Text.width());
        Painter->setPen(Ink);
        Painter->drawText(Text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Title);
        QRect Box(Text.left() + Option.fontMetrics.horizontalAdvance(Title) + 10,
                  Option.rect.top() + 5, Side, Side);
        if (Marked) {
            DrawPlayMarker(*Painter, Box, FList->Marker() == TListMarker::Paused, Ink);
            Box.translate(Side + 10, 0);
        }
        if (Unplayable)
            DrawUnplayableMark(*Painter, Box, Ink);
    }

private:
    TListBox* FList;
};

} // namespace

void DrawPlayMarker(QPainter& Painter, const QRect& Box, bool Paused, const QColor& Color) {
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    Painter.setPen(Qt::NoPen);
    Painter.setBrush(Color);
    if (Paused) {
        const int Bar = std::max(2, Box.width() / 3);
        Painter.drawRect(QRect(Box.left(), Box.top(), Bar, Box.height()));
        Painter.drawRect(QRect(Box.right() + 1 - Bar, Box.top(), Bar, Box.height()));
    } else {
        const QPointF Corners[] = {QPointF(Box.left(), Box.top()),
                                   QPointF(Box.right() + 1, Box.top() + Box.height() / 2.0),
                                   QPointF(Box.left(), Box.bottom() + 1)};
        Painter.drawPolygon(Corners, 3);
    }
    Painter.restore();
}

void DrawUnplayableMark(QPainter& Painter, const QRect& Box, const QColor& Color) {
    Painter.save();
    Painter.setRenderHint(QPainter::Antialiasing);
    const qreal Width = std::max(2.0, Box.width() / 7.0);
    Painter.setPen(QPen(Color, Width, Qt::SolidLine, Qt::RoundCap));
    Painter.setBrush(Qt::NoBrush);
    const QRectF Ring = QRectF(Box).adjusted(Width / 2, Width / 2, -Width / 2, -Width / 2);
    Painter.drawEllipse(Ring);
    // The stroke across, corner to corner of the ring's inner square.
    const qreal Inset = Ring.width() * (1 - 1 / std::sqrt(2.0)) / 2;
    const QRectF Inner = Ring.adjusted(Inset, Inset, -Inset, -Inset);
    Painter.drawLine(Inner.topLeft(), Inner.bottomRight());
    Painter.restore();
}

namespace {

QColor Mix(const QColor& A, const QColor& B, double Part) {
    return QColor::fromRgbF(A.redF() + (B.redF() - A.redF()) * Part,
                            A.greenF() + (B.greenF() - A.greenF()) * Part,
                            A.blueF() + (B.blueF() - A.blueF()) * Part);
}

/// A flat scroll bar in its list's colours: the groove in the list's fill, the handle and the
/// arrows in tones between the fill and the text. Painted here rather than by a style sheet,
/// whose parsing would hold up the first frame; the style still lays it out.
class TListScrollBar : public QScrollBar {
public:
    explicit TListScrollBar(TListBox* List) : QScrollBar(Qt::Vertical, List), FList(List) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter Painter(this);
        const QColor Fill = FList->palette().color(QPalette::Base);
        const QColor Text = FList->palette().color(QPalette::Text);
        Painter.fillRect(rect(), Fill);
        QStyleOptionSlider Option;
        initStyleOption(&Option);
        const auto Part = [&](QStyle::SubControl Control) {
            return style()->subControlRect(QStyle::CC_ScrollBar, &Option, Control, this);
        };
        Painter.fillRect(Part(QStyle::SC_ScrollBarSlider), Mix(Fill, Text, 0.3));
        QStyleOption Arrow = Option;
        for (auto Role : {QPalette::ButtonText, QPalette::WindowText})
            Arrow.palette.setColor(Role, Mix(Fill, Text, 0.6));
        for (const auto& [Control, Shape] :
             {std::pair{QStyle::SC_ScrollBarSubLine, QStyle::PE_IndicatorArrowUp},
              std::pair{QStyle::SC_ScrollBarAddLine, QStyle::PE_IndicatorArrowDown}}) {
            Arrow.rect = Part(Control);
            style()->drawPrimitive(Shape, &Arrow, &Painter, this);
        }
    }

private:
    TListBox* FList;
};

} // namespace

TListBox::TListBox(QWidget* Parent)
    : QListView(Parent), FModel(new TListBoxModel(this)),
      FJumps(viewport(), [this](int Row) { return FModel->Line(Row).Text; }) {
    setModel(FModel);
    // The jumps read the lines' initials afresh once the lines have changed.
    const auto Changed = [this] { FJumps.Rules().SetRows(Count()); };
    connect(FModel, &QAbstractItemModel::modelReset, this, Changed);
    connect(FModel, &QAbstractItemModel::rowsInserted, this, Changed);
    connect(FModel, &QAbstractItemModel::rowsRemoved, this, Changed);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (OnSelectionChange)
            Application->Guard([this] { OnSelectionChange(this); });
    });
    setItemDelegate(new TLineDelegate(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new TListScrollBar(this));
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    QPalette Colors = palette();
    for (auto Group : {QPalette::Active, QPalette::Inactive}) {
        Colors.setColor(Group, QPalette::Highlight, ColorToQColor(clHighlight));
        Colors.setColor(Group, QPalette::HighlightedText, ColorToQColor(clHighlightText));
    }
    setPalette(Colors);
}

TListBox::~TListBox() = default;

void TListBox::Clear() {
    FModel->Clear();
}

void TListBox::BeginUpdate() {
    FModel->BeginUpdate();
    setUpdatesEnabled(false);
}

void TListBox::EndUpdate() {
    FModel->EndUpdate();
    setUpdatesEnabled(true);
}

void TListBox::AddObject(const QString& Text, void* Object) {
    FModel->Add(Text, Object);
}

void TListBox::SetLines(const QStringList& Lines) {
    Clear();
    BeginUpdate();
    for (const QString& Line : Lines)
        AddObject(Line, nullptr);
    EndUpdate();
}

QStringList TListBox::Lines() const {
    QStringList Result;
    for (int I = 0; I < Count(); ++I)
        Result << Items(I);
    return Result;
}

int TListBox::Count() const {
    return FModel->rowCount();
}

QString TListBox::Items(int Index) const {
    return FModel->Line(Index).Text;
}

void* TListBox::Objects(int Index) const {
    return FModel->Line(Index).Object;
}

int TListBox::ItemIndex() const {
    const QModelIndex Current = currentIndex();
    return Current.isValid() && selectionModel()->isSelected(Current) ? Current.row() : -1;
}

void TListBox::SetItemIndex(int Index) {
    if (Index < 0 || Index >= Count()) {
        clearSelection();
        setCurrentIndex({});
        return;
    }
    const QModelIndex Line = FModel->index(Index);
    selectionModel()->setCurrentIndex(Line, QItemSelectionModel::ClearAndSelect);
    scrollTo(Line);
}

void TListBox::SetMarker(int Index, TListMarker Marker) {
    if (Index < 0)
        Marker = TListMarker::None;
    if (Index == FMarkedIndex && Marker == FMarker)
        return;
    FMarkedIndex = Index;
    FMarker = Marker;
    viewport()->update();
}

void TListBox::SetLineMark(int Index, TLineMark Mark) {
    if (Index >= 0 && Index < Count() && LineMark(Index) != Mark)
        FModel->SetMark(Index, Mark);
}

TLineMark TListBox::LineMark(int Index) const {
    return Index >= 0 && Index < Count() ? FModel->Line(Index).Mark : TLineMark::None;
}

void TListBox::SetColor(TColor Color) {
    QPalette Colors = palette();
    Colors.setColor(QPalette::Base, ColorToQColor(Color));
    setPalette(Colors);
}

void TListBox::SetItemHeight(int Height) {
    FItemHeight = Height;
    doItemsLayout();
}

void TListBox::keyPressEvent(QKeyEvent* Event) {
    if (OnKeyDown) {
        Word Key = KeyCodeOf(*Event);
        const TShiftState Shift = ShiftStateOf(*Event);
        Application->Guard([&] { OnKeyDown(this, Key, Shift); });
    }
    if (const auto Jump = FJumps.Key(*Event, ItemIndex(), FLetterJump)) {
        if (Jump->Row >= 0)
            JumpTo(Jump->Row);
        FJumps.ShowBadge(Jump->Badge, viewport()->rect());
        Event->accept();
        return;
    }
    // Left and Right move a line, as in the list boxes the screens were designed on; the view
    // itself moves a column, which a list of one has not.
    if (Event->key() == Qt::Key_Left || Event->key() == Qt::Key_Right) {
        QKeyEvent Line(Event->type(), Event->key() == Qt::Key_Left ? Qt::Key_Up : Qt::Key_Down,
                       Event->modifiers(), Event->text(), Event->isAutoRepeat());
        QListView::keyPressEvent(&Line);
        Event->setAccepted(Line.isAccepted());
        return;
    }
    QListView::keyPressEvent(Event);
}

void TListBox::paintEvent(QPaintEvent* Event) {
    QListView::paintEvent(Event);
    const TJumpBadge* Badge = FJumps.Badge();
    if (!Badge)
        return;
    if (Badge->IsShown()) {
        QPainter Painter(viewport());
        FJumps.PaintBadge(Painter);
        FBadgeOnView = true;
    } else if (Event->region().contains(Badge->Geometry())) {
        FBadgeOnView = false;
    }
}

void TListBox::scrollContentsBy(int DX, int DY) {
    // Scrolling moves what is on view, the badge with the lines, and draws only the lines that
    // come in: where the badge shows, or has not been drawn over yet, all of it is drawn anew.
    const bool Badge = FBadgeOnView || (FJumps.Badge() && FJumps.Badge()->IsShown());
    QListView::scrollContentsBy(DX, DY);
    if (Badge)
        viewport()->update();
}

void TListBox::JumpTo(int Index) {
    const QModelIndex Line = FModel->index(Index);
    if (!viewport()->rect().contains(visualRect(Line)))
        scrollTo(Line, QAbstractItemView::PositionAtTop);
    SetItemIndex(Index);
}

void TListBox::currentChanged(const QModelIndex& Current, const QModelIndex& Previous) {
    QListView::currentChanged(Current, Previous);
    if (Current.isValid())
        scrollTo(Current);
}

QItemSelectionModel::SelectionFlags TListBox::selectionCommand(const QModelIndex& Index,
                                                               const QEvent*) const {
    // A click, a double click or a selection key only moves the highlight: Ctrl or a click
    // below the last line must not leave a list without one, or Enter would act on nothing.
    return Index.isValid() ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate;
}
