/*
 * A folder list screen for pictures: it hands a chosen folder to the grid and, on unbinding,
 * detaches first the viewer and then the grid.
 */
#include "tunlaPictureFolders.h"

#include "tunlaPictureGrid.h"
#include "tunlaPictureView.h"

TfrmPictureFolders* frmPictureFolders = nullptr;

TfrmPictureFolders::TfrmPictureFolders(QWidget* Parent) : TfrmFolderList(Parent) {
    Ui::frmPictureFolders::setupUi(this);
    SetFolderWord(QStringLiteral("picture folder"));
}

TfrmPictureFolders::~TfrmPictureFolders() {
    ::frmPictureFolders = nullptr;
}

// The grid must exist by now: unlike UnbindFolders, this uses it untested.
void TfrmPictureFolders::OpenFolder(TMediaFolder* Folder) {
    frmPictureGrid->Show();
    frmPictureGrid->SetFolder(Folder);
}

void TfrmPictureFolders::UnbindFolders() {
    // The viewer first, as it lies above the grid.
    if (frmPictureView)
        frmPictureView->Unbind();
    if (frmPictureGrid)
        frmPictureGrid->Unbind();
}
