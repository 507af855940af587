/*
 * Shows a folder's pictures page by page as tiles and fetches their thumbnails through
 * PictureLoader, a limited number at a time. Loads, thumbnails and failures are keyed by a
 * picture's index in the list, so they are dropped together with it. SetFolder empties the grid
 * and starts a read, whose callback fills the list and calls ShowPage; that binds the tiles,
 * selects the first and calls LoadThumbnails, which each finished load calls again. Pressing a
 * tile hands the list to the viewer, and ViewerClosed brings back the page and the selection.
 */
#include "tunlaPictureGrid.h"

#include "platform/toolkit/ListBox.h"
#include "tunlaPictureView.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

TfrmPictureGrid* frmPictureGrid = nullptr;

namespace {

// Where a tile draws its picture, within the tile.
const QRect PictureArea(10, 10, 150, 150);

} // namespace

TPictureTile::TPictureTile(TfrmPictureGrid* Owner)
    : TTVButton(Owner), FNameLabel(new QLabel(this)) {
    FNameLabel->setGeometry(10, 161, 150, 29);
    // A name is shown as listed: "<b>" is characters of it, not markup.
    FNameLabel->setTextFormat(Qt::PlainText);
    FNameLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetBounds(x(), y(), 170, 190);
    SetColor(clInactiveCaption);
    SetSelectedColor(clActiveCaption);
    hide();
}

// Drops the thumbnail and the failure mark of the picture shown before, so those of the new one
// must be set after this call, as ShowPage does.
void TPictureTile::Bind(int Index, const TMediaFile* Picture) {
    FIndex = Index;
    FThumbnail = QImage();
    FFailed = false;
    FNameLabel->setText(FNameLabel->fontMetrics().elidedText(DisplayName(Picture->FTitle),
                                                             Qt::ElideRight, FNameLabel->width()));
    update();
}

void TPictureTile::SetThumbnail(const QImage& Thumbnail) {
    FThumbnail = Thumbnail;
    update(PictureArea);
}

void TPictureTile::SetFailed(bool Failed) {
    FFailed = Failed;
    update(PictureArea);
}

void TPictureTile::paintEvent(QPaintEvent* Event) {
    TTVButton::paintEvent(Event);
    QPainter Painter(this);
    // A failure wins over a thumbnail: the mark is drawn in the middle of the picture's area and
    // nothing else follows.
    if (FFailed) {
        Painter.setRenderHint(QPainter::Antialiasing);
        DrawUnplayableMark(Painter, QRect(PictureArea.center() - QPoint(20, 20), QSize(40, 40)),
                           Qt::white);
        return;
    }
    if (FThumbnail.isNull())
        return;
    // The size is taken in layout units, not pixels: a 225 by 150 pixel thumbnail at ratio 1.5
    // counts as 150 by 100, and is centred 25 below the area's top.
    const QSize Shown = FThumbnail.deviceIndependentSize().toSize();
    Painter.drawImage(PictureArea.topLeft() + QPoint((PictureArea.width() - Shown.width()) / 2,
                                                     (PictureArea.height() - Shown.height()) / 2),
                      FThumbnail);
}

TfrmPictureGrid::TfrmPictureGrid(QWidget* Parent) : TfrmBase(Parent) {
    Ui::frmPictureGrid::setupUi(this);
    SetFolderWord(QStringLiteral("picture folder"));
    QFont ScreenFont = font();
    ScreenFont.setPixelSize(18);
    setFont(ScreenFont);
    QPalette Colors = palette();
    Colors.setColor(QPalette::WindowText, Qt::white);
    setPalette(Colors);
    lFolderName->clear();
    lPictureName->clear();
    // After the page buttons: the arrows meet their candidates in the order they were made.
    for (auto& Tile : FTiles) {
        Tile = std::make_unique<TPictureTile>(this);
        Tile->OnButtonPress = TNotifyEvent(this, &TfrmPictureGrid::TileButtonPress);
        Tile->OnSelect = TNotifyEvent(this, &TfrmPictureGrid::TileSelect);
    }
    bPrev->OnButtonPress = TNotifyEvent(this, &TfrmPictureGrid::bPrevButtonPress);
    bNext->OnButtonPress = TNotifyEvent(this, &TfrmPictureGrid::bNextButtonPress);
}

TfrmPictureGrid::~TfrmPictureGrid() {
    // The callbacks of pending loads hold this form, so they are cancelled before it goes.
    ForgetPictures();
    ::frmPictureGrid = nullptr;
}

void TfrmPictureGrid::SetFolder(TMediaFolder* Folder) {
    // The viewer holds copies of the names, but would show pictures of the folder as it was.
    if (frmPictureView)
        frmPictureView->Unbind();
    ForgetPictures();
    FFolder = Folder;
    lFolderName->setText(DisplayName(Folder->DisplayPath()));
    lPictureName->clear();
    // With the list empty this hides every tile, so nothing of the previous folder stays on screen
    // during the read.
    ShowPage(0);
    ReadFolder(Folder, QRect(250, 100, 530, 390), [this] {
        FillTiles();
        ShowPage(0);
    });
}

void TfrmPictureGrid::Unbind() {
    if (isVisible())
        Hide();
    // The read's callback ends in FillTiles, which needs a folder, so the read is given up before
    // FFolder becomes null.
    AbandonRead();
    ForgetPictures();
    FFolder = nullptr;
}

// Index 3 of the next folder is another picture, so nothing keyed by index may outlive the list.
// FPictures holds bare pointers to the folder's items and must be emptied before those go.
void TfrmPictureGrid::ForgetPictures() {
    for (const auto& [Index, Ticket] : FLoading)
        PictureLoader::Cancel(Ticket);
    FLoading.clear();
    FThumbnails.clear();
    FFailed.clear();
    FPictures.clear();
    FSelected = -1;
    FPage = 0;
}

void TfrmPictureGrid::FillTiles() {
    ForgetPictures();
    for (int I = 0; I < FFolder->GetCount(); ++I)
        FPictures.push_back(FFolder->GetItem(I));
}

// Rounds up, so a single picture beyond a full page adds a page; an empty list has 0 pages.
int TfrmPictureGrid::PageCount() const {
    return (PictureCount() + TilesPerPage - 1) / TilesPerPage;
}

bool TfrmPictureGrid::Near(int Index, int Pages) const {
    return std::abs(Index / TilesPerPage - FPage) <= Pages;
}

// Null unless the picture is on the current page and its tile is already bound to it; a tile keeps
// its old index until the next Bind, hence the last test.
TPictureTile* TfrmPictureGrid::TileOf(int Index) const {
    const int Slot = Index - FPage * TilesPerPage;
    if (Index < 0 || Index >= PictureCount() || Slot < 0 || Slot >= TilesPerPage ||
        Tile(Slot)->Index() != Index)
        return nullptr;
    return Tile(Slot);
}

void TfrmPictureGrid::ShowPage(int Page) {
    // The inner max keeps the upper bound at 0 for an empty list, where PageCount() - 1 would be
    // -1.
    FPage = std::clamp(Page, 0, std::max(0, PageCount() - 1));
    const int First = FPage * TilesPerPage;
    for (int Slot = 0; Slot < TilesPerPage; ++Slot) {
        TPictureTile* Shown = Tile(Slot);
        const int Index = First + Slot;
        if (Index >= PictureCount()) {
            Shown->SetSelected(false);
            Shown->hide();
            continue;
        }
        Shown->Bind(Index, FPictures[static_cast<size_t>(Index)]);
        Shown->SetFailed(PictureFailed(Index));
        if (const auto It = FThumbnails.find(Index); It != FThumbnails.end())
            Shown->SetThumbnail(It->second);
        // Three columns 180 apart and rows 200 apart leave gaps of 10 between tiles; slot 4 lands
        // at 430, 300.
        Shown->SetBounds((Slot % 3) * 180 + 250, (Slot / 3) * 200 + 100, 170, 190);
        Shown->show();
    }
    // The selection moves to a tile before a page button that held it can be hidden.
    SelectTile(First);
    bPrev->setVisible(FPage > 0);
    bNext->setVisible(FPage < PageCount() - 1);
    LoadThumbnails();
}

// Leaves at most one control selected: tiles and page buttons are all cleared first. An index off
// the current page selects nothing, sets FSelected to -1 and clears the name.
void TfrmPictureGrid::SelectTile(int Index) {
    for (const auto& Each : FTiles)
        if (Each->Selected())
            Each->SetSelected(false);
    bPrev->SetSelected(false);
    bNext->SetSelected(false);
    TPictureTile* Shown = TileOf(Index);
    FSelected = Shown ? Index : -1;
    if (Shown) {
        // Also when the screen is not active yet (back from the viewer): the focus comes here
        // once it is.
        SetActiveControl(Shown);
        Shown->SetSelected(true);
    } else
        lPictureName->clear();
}

void TfrmPictureGrid::TileSelect(QObject* Sender) {
    const int Index = static_cast<TPictureTile*>(Sender)->Index();
    if (Index >= 0 && Index < PictureCount())
        lPictureName->setText(
            FitToLines(lPictureName, DisplayName(FPictures[static_cast<size_t>(Index)]->FTitle)));
}

void TfrmPictureGrid::TileButtonPress(QObject* Sender) {
    const int Index = static_cast<TPictureTile*>(Sender)->Index();
    FSelected = Index;
    std::vector<TfrmPictureView::TPicture> Pictures;
    Pictures.reserve(FPictures.size());
    for (const TMediaFile* Picture : FPictures)
        Pictures.push_back({Picture->FFileName, Picture->FTitle});
    frmPictureView->Show();
    frmPictureView->SetPictures(std::move(Pictures), Index, FFailed);
}

void TfrmPictureGrid::bPrevButtonPress(QObject*) {
    ShowPage(FPage - 1);
}

void TfrmPictureGrid::bNextButtonPress(QObject*) {
    ShowPage(FPage + 1);
}

// Failures are merged before ShowPage, so that the rebound tiles can carry their marks. SelectTile
// comes last because ShowPage selects the page's first tile. An index outside the list, as after
// the pictures were forgotten, changes nothing.
void TfrmPictureGrid::ViewerClosed(int Index, const std::set<int>& Failed) {
    if (Index < 0 || Index >= PictureCount())
        return;
    FFailed.insert(Failed.begin(), Failed.end());
    ShowPage(Index / TilesPerPage);
    SelectTile(Index);
}

// Cancels loads and drops thumbnails that are too far from the current page, then starts new loads
// up to MaxLoads. It can be called at any time, since pictures already loaded, loading or failed
// are passed over.
void TfrmPictureGrid::LoadThumbnails() {
    // Only the pages near the view are looked at, never the whole folder.
    std::erase_if(FLoading, [this](const auto& Load) {
        if (Near(Load.first, LoadedPages))
            return false;
        PictureLoader::Cancel(Load.second);
        return true;
    });
    std::erase_if(FThumbnails, [this](const auto& Kept) { return !Near(Kept.first, KeptPages); });
    const qreal Ratio = devicePixelRatioF();
    // Asks for real pixels: at ratio 1.5 the 150 by 150 area needs 225 by 225, and the callback
    // sets the ratio so that it is drawn at 150 again.
    const QSize Target(qRound(PictureArea.width() * Ratio), qRound(PictureArea.height() * Ratio));
    // The page in view comes first, then the next, then the previous, so the limited loads go
    // where they are seen soonest. A page before the first or past the last gives an empty range.
    for (const int Page : {FPage, FPage + 1, FPage - 1}) {
        const int First = Page * TilesPerPage;
        for (int I = std::max(First, 0); I < std::min(First + TilesPerPage, PictureCount()); ++I) {
            if (static_cast<int>(FLoading.size()) >= MaxLoads)
                return;
            if (PictureFailed(I) || FThumbnails.count(I) || FLoading.count(I))
                continue;
            FLoading[I] = PictureLoader::Load(
                this, FPictures[static_cast<size_t>(I)]->FFileName, Target, TFit::Proportional,
                [this, I, Ratio](PictureLoader::TTicket, QImage Thumbnail) {
                    Thumbnail.setDevicePixelRatio(Ratio);
                    ThumbnailLoaded(I, Thumbnail);
                },
                Page == FPage);
        }
    }
}

void TfrmPictureGrid::ThumbnailLoaded(int Index, const QImage& Thumbnail) {
    // Frees this load's place before LoadThumbnails runs below, which could otherwise find the
    // limit still reached and start nothing.
    FLoading.erase(Index);
    TPictureTile* Shown = TileOf(Index);
    // A null image means the load failed. The result is kept by index even when no tile shows the
    // picture now, and ShowPage applies it later.
    if (Thumbnail.isNull()) {
        FFailed.insert(Index);
        if (Shown)
            Shown->SetFailed(true);
    } else {
        FThumbnails[Index] = Thumbnail;
        if (Shown)
            Shown->SetThumbnail(Thumbnail);
    }
    LoadThumbnails();
}
