#pragma once

#include "TVButton.h"
#include "platform/toolkit/Image.h"
#include "platform/toolkit/JumpKeys.h"
#include "tunlaBaseForm.h"
#include "uMusicLib.h"
#include "ui_tunlaAlbumList.h"

#include <QLabel>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TfrmAlbumList;

/// A cover tile: the album's cover, its name under it.
class TCoverButton : public TTVButton {
    Q_OBJECT
public:
    TCoverButton(TfrmAlbumList* Owner, TAlbumItem* Album);
    ~TCoverButton() override;

    TImage* FImage;
    /// The cover could not be loaded: the tile shows its fill colour until the grid is bound
    /// again.
    bool FCoverFailed = false;
    TfrmAlbumList* const FOwnerForm;
    TAlbumItem* const FAlbum;
    QLabel* FNameLabel;

    /// The play marker on the cover of the album that plays (the pause marker while it is
    /// paused); None for another album.
    void SetPlayMarker(TListMarker Marker);
    TListMarker PlayMarker() const { return FMarker; }
    QWidget* GetPlayMark() const { return FPlayMark; }

private:
    TImage* CreateCoverImage();
    QLabel* CreateNameLabel();

    QWidget* FPlayMark = nullptr; // made when first needed
    TListMarker FMarker = TListMarker::None;
};

/// One artist's albums as cover tiles, six a page in three columns and two rows. Only the
/// covers of the page on view and the pages beside it are read and decoded, off the
/// user-interface thread, and only the tiles of a few pages around it are kept, so that an
/// artist of thousands of albums costs a few pages of tiles.
class TfrmAlbumList : public TfrmBase, protected Ui::frmAlbumList {
    Q_OBJECT
public:
    static constexpr int CoversPerPage = 6;
    /// Pages on each side of the one on view whose covers are decoded while the grid waits, so
    /// that turning to one decodes nothing.
    static constexpr int LoadedPages = 1;
    /// Pages on each side of the one on view whose tiles, and their decoded covers, are kept;
    /// the rest are dropped and made and decoded again when their page comes back.
    static constexpr int KeptPages = 2;

    explicit TfrmAlbumList(QWidget* Parent = nullptr);

    /// Binds an artist: rescans its folder off the user-interface thread and shows the first
    /// page; no tile shows while the screen waits for the listing. The album screen lets go of
    /// an album of that artist first.
    void SetArtist(TArtistItem* Artist);
    /// Hides the screen if it shows, and drops its tiles and artist (and the listing awaited),
    /// before a rescan of the library destroys the albums they point at.
    void Unbind();
    /// Shows Album's tile, selected, on its page: the album that plays above, one that followed
    /// the album opened here. An album of another artist binds that artist as the library
    /// lists it now, without reading its folder again.
    void ShowAlbum(TAlbumItem* Album);
    /// Takes the artist's albums as listed; their tiles are made as their pages come near.
    void FillCovers();
    /// Lays out one page (clamped to the pages there are) and selects its first tile.
    void ShowPage(int Page);
    /// Turns to the page of album Index and selects its tile: where the number keys and typed
    /// text go, by the albums' names.
    void JumpTo(int Index);
    void SelectCover(int Index);
    int PageCount() const;
    void HideAllCovers();

    void CoverSelect(QObject* Sender);
    /// A tile's cover load has ended: the next one starts.
    void CoverLoaded(QObject* Sender);
    void CoverButtonPress(QObject* Sender);
    void bPrevButtonPress(QObject* Sender);
    void bNextButtonPress(QObject* Sender);
    void FormDestroy(QObject* Sender);
    /// Lets go of the pictures read from the songs of its albums.
    void FormHide(QObject* Sender);

    /// The tile of the album that plays carries the play marker.
    void ShowNowPlaying(const TNowPlaying& Now) override;
    /// The page buttons' OnSelect: the album's name is quieter while one of them holds the
    /// selection, since Enter there turns the page rather than opening that album.
    void PageButtonSelect(QObject* Sender);
    /// "2 / 5" beside the page buttons while the artist has more than one page.
    QLabel* GetPageLabel() const { return FPageLabel; }
    /// Whether the album's name is shown lit, as the name of the tile selected.
    bool AlbumNameLit() const { return FAlbumNameLit; }

    /// The number of albums bound, whether or not their tiles are made.
    int CoverCount() const { return FAlbumCount; }
    /// The tile of album Index, made hidden and without its cover when its page is far from the
    /// view; the next page turned to drops it again. Throws EListError outside 0 ..
    /// CoverCount() - 1.
    TCoverButton* Cover(int Index);
    /// Whether a cover near the view is being read or decoded.
    bool CoversLoading() const { return !FLoading.empty(); }
    TTVButton* GetPrev() const { return bPrev; }
    TTVButton* GetNext() const { return bNext; }
    QLabel* GetArtistName() const { return lArtistName; }
    QLabel* GetAlbumName() const { return lAlbumName; }
    int GetPage() const { return FPage; }
    /// The badge of the last jump; null before the first.
    TJumpBadge* JumpBadge() const { return FJumps.Badge(); }
    /// Where the tiles lie, and the badge over them.
    static QRect TileArea() { return {250, 100, 530, 390}; }

protected:
    /// The keys no tile or page button takes: the number keys and typed text jump.
    void keyPressEvent(QKeyEvent* Event) override;

private:
    /// Covers being read and decoded at once; the loader keeps a thread free for the album
    /// screen's cover.
    static constexpr int MaxLoads = 2;

    /// Ends the loads of the pages no longer beside the view and starts loading the next covers
    /// near the page on view: that page first, then the next, then the one before.
    void LoadCovers();
    /// Lets go of the song pictures' bytes kept for the decoded tiles more than Pages from the
    /// view (all of them for -1): only the albums that may be opened next keep theirs.
    void ForgetCoverBytes(int Pages);
    /// Drops the tiles; their loads end with them.
    void ClearCovers();
    /// Destroys every tile, the last first.
    void DropCovers();
    /// Drops the tiles more than KeptPages from the page on view.
    void DropFarCovers();
    /// The marker each tile made should carry for what plays now.
    void MarkPlayingCover(TCoverButton* Tile) const;
    void SetAlbumNameLit(bool Lit);
    bool Near(int Index, int Pages) const {
        return std::abs(Index / CoversPerPage - FPage) <= Pages;
    }

    /// The tiles made, by album index: those near the view, and any asked for since the page
    /// last turned.
    std::map<int, std::unique_ptr<TCoverButton>> FCovers;
    /// Albums whose cover could not be loaded, by index, so that a tile made again does not
    /// try again until the grid is bound again.
    std::vector<bool> FCoverFailed;
    int FAlbumCount = 0;
    TArtistItem* FArtist = nullptr;
    int FSelectedIndex = -1;
    int FPage = 0;
    std::vector<int> FLoading;            // tiles whose cover is being loaded
    std::vector<int> FDecoded;            // tiles that hold a decoded cover
    Background::TTicket FAheadTicket = 0; // the reading ahead of the album selected
    QLabel* FPageLabel;
    bool FAlbumNameLit = true;
    // The album of the song that plays, its folder; empty while none does.
    std::string FPlayingFile, FPlayingAlbum;
    TListMarker FPlayingMarker = TListMarker::None;
    TJumpKeys FJumps;
};

extern TfrmAlbumList* frmAlbumList;
