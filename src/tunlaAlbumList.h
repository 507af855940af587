#pragma once

#include "TVButton.h"
#include "platform/Image.h"
#include "platform/ObjectList.h"
#include "tunlaBaseForm.h"
#include "uMusicLib.h"
#include "ui_tunlaAlbumList.h"

#include <QLabel>
#include <QTimer>

class TfrmAlbumList;

/// A cover tile: the album's cover, its name under it.
class TCoverButton : public TTVButton {
    Q_OBJECT
public:
    TCoverButton(TfrmAlbumList* Owner, TAlbumItem* Album);
    ~TCoverButton() override;

    TImage* FImage;
    TfrmAlbumList* const FOwnerForm;
    TAlbumItem* const FAlbum;
    QLabel* FNameLabel;

private:
    TImage* CreateCoverImage();
    QLabel* CreateNameLabel();
};

/// One artist's albums as cover tiles, six a page in three columns and two rows.
class TfrmAlbumList : public TfrmBase, protected Ui::frmAlbumList {
    Q_OBJECT
public:
    static constexpr int CoversPerPage = 6;

    explicit TfrmAlbumList(QWidget* Parent = nullptr);

    /// Binds an artist: rescans its folder, makes a tile per album and shows the first page.
    void SetArtist(TArtistItem* Artist);
    void FillCovers();
    /// Lays out one page (clamped to the pages there are) and selects its first tile.
    void ShowPage(int Page);
    void SelectCover(int Index);
    int PageCount() const;
    void HideAllCovers();

    void CoverSelect(QObject* Sender);
    void CoverButtonPress(QObject* Sender);
    void bPrevButtonPress(QObject* Sender);
    void bNextButtonPress(QObject* Sender);
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);

    int CoverCount() const { return FCovers ? FCovers->Count() : 0; }
    TCoverButton* Cover(int Index) const { return FCovers->Get(Index); }
    TTVButton* GetPrev() const { return bPrev; }
    TTVButton* GetNext() const { return bNext; }
    QLabel* GetArtistName() const { return lArtistName; }
    QLabel* GetAlbumName() const { return lAlbumName; }
    int GetPage() const { return FPage; }

private:
    /// Decodes one waiting cover per turn of the event loop, those on view first.
    void DecodeNextCover();
    TImage* NextPendingCover() const;

    std::unique_ptr<TObjectList<TCoverButton>> FCovers;
    TArtistItem* FArtist = nullptr;
    int FSelectedIndex = -1;
    int FPage = 0;
    QTimer FIdleDecoder;
};

extern TfrmAlbumList* frmAlbumList;
