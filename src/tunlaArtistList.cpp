#include "tunlaArtistList.h"

#include "tunlaAlbumList.h"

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
    FillList();
    SelectIndex(0);
}

void TfrmArtistList::FillList() {
    // The lines go before the rescan destroys the artists they point at.
    lbArtistList->Clear();
    FLibrary->Scan();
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
