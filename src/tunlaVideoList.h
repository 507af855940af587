#pragma once

#include "platform/toolkit/ListBox.h"
#include "tunlaBaseForm.h"
#include "uMediaLib.h"
#include "ui_tunlaVideoList.h"

#include <string>

/// One folder's videos, one line each, in the folder's order; Enter plays the highlighted one on
/// the whole display.
class TfrmVideoList : public TfrmBase, protected Ui::frmVideoList {
    Q_OBJECT
public:
    explicit TfrmVideoList(QWidget* Parent = nullptr);
    ~TfrmVideoList() override;

    /// Binds a folder: reads it afresh off the user-interface thread and highlights its first
    /// video.
    void SetFolder(TMediaFolder* Folder);
    /// Hides the screen if it shows and lets go of the folder, before a walk destroys it.
    void Unbind();
    void FillList();
    /// The video of the highlighted line; null when no line is highlighted.
    TMediaFile* GetSelectedVideo() const;
    /// Enter plays the highlighted video.
    void lbVideoListKeyDown(QObject* Sender, Word& Key, TShiftState Shift);
    /// A video that could not be played: its line keeps a mark, as a song's does, and a note
    /// says so for a moment.
    void VideoFailed(const std::string& FileName);

    TListBox* GetList() const { return lbVideoList; }
    QLabel* GetFolderName() const { return lFolderName; }

    TMediaFolder* FFolder = nullptr;
};

extern TfrmVideoList* frmVideoList;
