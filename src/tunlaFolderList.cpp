/*
 * Lists a media library's folders and, on Enter, hands the highlighted one to the derived screen's
 * OpenFolder. SetLibrary starts the walk, whose callback fills the list and highlights its first
 * line. Lines carry plain folder pointers.
 */
#include "tunlaFolderList.h"

TfrmFolderList::TfrmFolderList(QWidget* Parent) : TfrmBase(Parent) {
    Ui::frmFolderList::setupUi(this);
    // Named by the screen's own layout, as TfrmBase lets each be.
    setObjectName(QString());
    SetListLook(lbFolderList);
    lbFolderList->OnKeyDown =
        TEvent<Word&, TShiftState>(this, &TfrmFolderList::lbFolderListKeyDown);
    SetActiveControl(lbFolderList);
}

void TfrmFolderList::SetLibrary(TMediaLibrary* Library) {
    FLibrary = Library;
    UnbindFolders();
    // Emptied before the walk destroys the folders, as the old lines still point to them.
    lbFolderList->Clear();
    ReadFolder(FLibrary, lbFolderList->geometry(), [this] {
        FillList();
        SelectIndex(0);
    });
}

// Needs SetLibrary first: FLibrary starts out null.
void TfrmFolderList::FillList() {
    lbFolderList->Clear();
    lbFolderList->BeginUpdate();
    for (int I = 0; I < FLibrary->GetCount(); ++I) {
        TMediaFolder* Folder = FLibrary->GetItem(I);
        lbFolderList->AddObject(DisplayName(Folder->DisplayPath()), Folder);
    }
    lbFolderList->EndUpdate();
}

void TfrmFolderList::SelectIndex(int Index) {
    if (lbFolderList->ItemIndex() != Index)
        lbFolderList->SetItemIndex(Index);
}

TMediaFolder* TfrmFolderList::GetSelectedFolder() const {
    const int Index = lbFolderList->ItemIndex();
    // The cast holds because FillList attaches only TMediaFolder pointers.
    return Index < 0 ? nullptr : static_cast<TMediaFolder*>(lbFolderList->Objects(Index));
}

void TfrmFolderList::lbFolderListKeyDown(QObject*, Word& Key, TShiftState) {
    if (Key != VK_RETURN)
        return;
    // With no line highlighted, Enter does nothing.
    if (TMediaFolder* Folder = GetSelectedFolder())
        OpenFolder(Folder);
}
