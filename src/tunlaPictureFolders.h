#pragma once

#include "tunlaFolderList.h"
#include "ui_tunlaPictureFolders.h"

/// PICTURES: the folders of the pictures' library, each opening its pictures as a grid.
class TfrmPictureFolders : public TfrmFolderList, protected Ui::frmPictureFolders {
    Q_OBJECT
public:
    explicit TfrmPictureFolders(QWidget* Parent = nullptr);
    ~TfrmPictureFolders() override;

protected:
    void OpenFolder(TMediaFolder* Folder) override;
    void UnbindFolders() override;
};

extern TfrmPictureFolders* frmPictureFolders;
