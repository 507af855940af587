/*
 * Links the folder list to the screens below it: opening a folder shows the video list, then binds
 * it; unbinding closes a visible player first, then has the list drop its folder.
 */
#include "tunlaVideoFolders.h"

#include "tunlaPlayVideo.h"
#include "tunlaVideoList.h"

TfrmVideoFolders* frmVideoFolders = nullptr;

TfrmVideoFolders::TfrmVideoFolders(QWidget* Parent) : TfrmFolderList(Parent) {
    Ui::frmVideoFolders::setupUi(this);
    SetFolderWord(QStringLiteral("video folder"));
}

TfrmVideoFolders::~TfrmVideoFolders() {
    ::frmVideoFolders = nullptr;
}

void TfrmVideoFolders::OpenFolder(TMediaFolder* Folder) {
    frmVideoList->Show();
    frmVideoList->SetFolder(Folder);
}

void TfrmVideoFolders::UnbindFolders() {
    if (frmPlayVideo && frmPlayVideo->isVisible())
        frmPlayVideo->Close();
    if (frmVideoList)
        frmVideoList->Unbind();
}
