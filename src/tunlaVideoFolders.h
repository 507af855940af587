#pragma once

#include "tunlaFolderList.h"
#include "ui_tunlaVideoFolders.h"

/// VIDEOS: the folders of the videos' library, each opening its videos as a list.
class TfrmVideoFolders : public TfrmFolderList, protected Ui::frmVideoFolders {
    Q_OBJECT
public:
    explicit TfrmVideoFolders(QWidget* Parent = nullptr);
    ~TfrmVideoFolders() override;

protected:
    void OpenFolder(TMediaFolder* Folder) override;
    void UnbindFolders() override;
};

extern TfrmVideoFolders* frmVideoFolders;
