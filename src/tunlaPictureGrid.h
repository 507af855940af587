#pragma once

#include "TVButton.h"
#include "platform/pictures/PictureLoader.h"
#include "tunlaBaseForm.h"
#include "uMediaLib.h"
#include "ui_tunlaPictureGrid.h"

#include <QImage>
#include <QLabel>
#include <array>
#include <map>
#include <memory>
#include <set>
#include <vector>

class TfrmPictureGrid;

/// A thumbnail tile: the picture, small and upright, its name under it; a picture that cannot
/// be decoded shows the mark a song that cannot be played carries.
class TPictureTile : public TTVButton {
    Q_OBJECT
public:
    explicit TPictureTile(TfrmPictureGrid* Owner);

    /// Stands for picture Index of the folder from now on: its name, no thumbnail yet.
    void Bind(int Index, const TMediaFile* Picture);
    /// The thumbnail, in device pixels, drawn centred in the tile's picture area.
    void SetThumbnail(const QImage& Thumbnail);
    void SetFailed(bool Failed);
    bool Failed() const { return FFailed; }
    const QImage& Thumbnail() const { return FThumbnail; }
    /// The picture of the folder it stands for; -1 for none.
    int Index() const { return FIndex; }

    QLabel* const FNameLabel;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QImage FThumbnail;
    bool FFailed = false;
    int FIndex = -1;
};

/// One folder's pictures as thumbnail tiles, six a page in three columns and two rows, as the
/// cover grid shows an artist's albums. Six tiles serve every page; the thumbnails of the page
/// on view and the pages beside it are decoded at the tile's size on the picture workers, and
/// only those of a few pages around it are kept.
class TfrmPictureGrid : public TfrmBase, protected Ui::frmPictureGrid {
    Q_OBJECT
public:
    static constexpr int TilesPerPage = 6;
    /// Pages on each side of the one on view whose thumbnails are decoded ahead.
    static constexpr int LoadedPages = 1;
    /// Pages on each side of the one on view whose thumbnails are kept.
    static constexpr int KeptPages = 2;

    explicit TfrmPictureGrid(QWidget* Parent = nullptr);
    ~TfrmPictureGrid() override;

    /// Binds a folder: reads it afresh off the user-interface thread and shows its first page;
    /// the viewer lets go of its pictures first.
    void SetFolder(TMediaFolder* Folder);
    /// Hides the screen if it shows and lets go of the folder (and the listing awaited), before
    /// a walk of the library destroys it.
    void Unbind();
    /// Lays out one page (clamped to the pages there are) and selects its first tile.
    void ShowPage(int Page);
    /// Selects the tile of picture Index, on the page on view.
    void SelectTile(int Index);
    int PageCount() const;
    int PictureCount() const { return static_cast<int>(FPictures.size()); }
    /// The picture last selected; -1 for none.
    int SelectedIndex() const { return FSelected; }
    /// Whether a picture of the folder could not be decoded, here or in the viewer.
    bool PictureFailed(int Index) const { return FFailed.count(Index) > 0; }
    /// Back from the viewer: the picture it showed last is highlighted, on its page, and those
    /// it could not decode are marked.
    void ViewerClosed(int Index, const std::set<int>& Failed);

    void TileSelect(QObject* Sender);
    void TileButtonPress(QObject* Sender);
    void bPrevButtonPress(QObject* Sender);
    void bNextButtonPress(QObject* Sender);

    /// Whether a thumbnail near the view is being decoded.
    bool ThumbnailsLoading() const { return !FLoading.empty(); }
    TPictureTile* Tile(int Slot) const { return FTiles[static_cast<size_t>(Slot)].get(); }
    TTVButton* GetPrev() const { return bPrev; }
    TTVButton* GetNext() const { return bNext; }
    QLabel* GetFolderName() const { return lFolderName; }
    QLabel* GetPictureName() const { return lPictureName; }
    int GetPage() const { return FPage; }

private:
    /// Thumbnails decoded at once; the loader keeps a worker free for the viewer's picture.
    static constexpr int MaxLoads = 2;

    void FillTiles();
    /// Ends the loads of pages no longer beside the view, drops the thumbnails far from it and
    /// starts the next loads: the page on view first, then the next, then the one before.
    void LoadThumbnails();
    void ThumbnailLoaded(int Index, const QImage& Thumbnail);
    /// The tile that shows picture Index now; null when its page is not on view.
    TPictureTile* TileOf(int Index) const;
    bool Near(int Index, int Pages) const;
    void ForgetPictures();

    std::array<std::unique_ptr<TPictureTile>, TilesPerPage> FTiles;
    TMediaFolder* FFolder = nullptr;
    std::vector<const TMediaFile*> FPictures;
    std::map<int, QImage> FThumbnails;              // decoded, near the view
    std::map<int, PictureLoader::TTicket> FLoading; // being decoded
    std::set<int> FFailed;                          // until the folder is bound again
    int FPage = 0;
    int FSelected = -1;
};

extern TfrmPictureGrid* frmPictureGrid;
