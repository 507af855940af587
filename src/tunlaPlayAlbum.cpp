#include "tunlaPlayAlbum.h"

#include "tunlaMainForm.h"

TfrmPlayAlbum* frmPlayAlbum = nullptr;

TfrmPlayAlbum::TfrmPlayAlbum(QWidget* Parent) : TfrmBase(Parent) {
    Ui::frmPlayAlbum::setupUi(this);
    SetListLook(lbSongList);
    lbSongList->OnKeyDown = TEvent<Word&, TShiftState>(this, &TfrmPlayAlbum::lbSongListKeyDown);
    SetActiveControl(lbSongList);
    OnHide = TNotifyEvent(this, &TfrmPlayAlbum::FormHide);
}

void TfrmPlayAlbum::SetAlbum(TAlbumItem* Album) {
    FAlbum = Album;
    FillSongs();
    LoadCover();
    lArtistName->setText(DisplayName(FAlbum->FArtist->FName));
    lAlbumName->setText(DisplayName(FAlbum->FName));
    PlaySong(0);
}

void TfrmPlayAlbum::FillSongs() {
    lbSongList->Clear();
    lbSongList->BeginUpdate();
    for (int I = 0; I < FAlbum->GetCount(); ++I) {
        TSongItem* Song = FAlbum->GetItem(I);
        lbSongList->AddObject(DisplayName(Song->FTitle), Song);
    }
    lbSongList->EndUpdate();
}

void TfrmPlayAlbum::LoadCover() {
    try {
        // Decoded when drawn, after the first song has gone to the player.
        CoverArt->LoadFromFileDeferred(FAlbum->GetCoverFileName());
    } catch (const std::exception&) {
        // The cover of the album shown before stays.
    }
}

void TfrmPlayAlbum::PlaySong(int Index) {
    if (Index < 0 || Index >= FAlbum->GetCount())
        return;
    // The file goes to the player before the selection moves and the slot is armed, so a
    // player that refuses it leaves both as they were.
    frmTunlaMainForm->PlayFile(FAlbum->GetItem(Index)->FFileName);
    lbSongList->SetItemIndex(Index);
    frmTunlaMainForm->OnTrackFinished = TNotifyEvent(this, &TfrmPlayAlbum::PlayNext);
}

void TfrmPlayAlbum::PlayNext(QObject*) {
    PlaySong(lbSongList->ItemIndex() + 1);
}

void TfrmPlayAlbum::FormHide(QObject*) {
    frmTunlaMainForm->OnTrackFinished = TNotifyEvent();
}

void TfrmPlayAlbum::lbSongListKeyDown(QObject*, Word& Key, TShiftState) {
    if (Key == VK_RETURN)
        PlaySong(lbSongList->ItemIndex());
}
