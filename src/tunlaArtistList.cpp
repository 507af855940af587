#include "tunlaArtistList.h"

#include "tunlaAlbumList.h"
#include "tunlaMainForm.h"
#include "tunlaPlayAlbum.h"

TfrmArtistList* frmArtistList = nullptr;

TfrmArtistList::TfrmArtistList(QWidget* Parent) : TfrmBase(Parent) {
    Ui::frmArtistList::setupUi(this);
    SetListLook(lbArtistList);
    lbArtistList->OnKeyDown =
        TEvent<Word&, TShiftState>(this, &TfrmArtistList::lbArtistListKeyDown);
    SetActiveControl(lbArtistList);
}

void TfrmArtistList::SetLibrary(TMusicLibrary* Library) {
    FLibrary = Library;
    // The lines, and the screens bound to items below the root, go before the rescan destroys
    // what they point at; the album screen first, as it lies above the grid.
    if (frmPlayAlbum)
        frmPlayAlbum->Unbind();
    if (frmAlbumList)
        frmAlbumList->Unbind();
    lbArtistList->Clear();
    lbArtistList->SetJumpArticles(FLibrary->GetSettings().IgnoreArticles);
    lbArtistList->SetLetterJump(frmTunlaMainForm && frmTunlaMainForm->FLetterJump);
    ReadFolder(FLibrary, lbArtistList->geometry(), [this] {
        FillList();
        SelectIndex(0);
    });
}

void TfrmArtistList::FillList() {
    lbArtistList->Clear();
    lbArtistList->BeginUpdate();
    for (int I = 0; I < FLibrary->GetCount(); ++I) {
        TArtistItem* Artist = FLibrary->GetItem(I);
        lbArtistList->AddObject(DisplayName(Artist->FName), Artist);
    }
    lbArtistList->EndUpdate();
}

void TfrmArtistList::SelectIndex(int Index) {
    if (lbArtistList->ItemIndex() != Index)
        lbArtistList->SetItemIndex(Index);
}

void TfrmArtistList::ShowArtist(const TArtistItem* Artist) {
    for (int I = 0; I < lbArtistList->Count(); ++I)
        if (lbArtistList->Objects(I) == Artist) {
            SelectIndex(I);
            return;
        }
}

TArtistItem* TfrmArtistList::GetSelectedArtist() const {
    const int Index = lbArtistList->ItemIndex();
    return Index < 0 ? nullptr : static_cast<TArtistItem*>(lbArtistList->Objects(Index));
}

void TfrmArtistList::lbArtistListKeyDown(QObject*, Word& Key, TShiftState) {
    if (Key != VK_RETURN)
        return;
    // With no line highlighted there is no artist to open, so the grid stays away.
    TArtistItem* Artist = GetSelectedArtist();
    if (!Artist)
        return;
    frmAlbumList->Show();
    frmAlbumList->SetArtist(Artist);
}
