#pragma once

#include "platform/toolkit/ListBox.h"
#include "tunlaBaseForm.h"
#include "uMediaLib.h"
#include "ui_tunlaFolderList.h"

/// What the pictures' and the videos' folder lists have in common: the folders of a media
/// library that hold its files, one line each by their path, in the library's order, as the
/// artist list shows the artists.
class TfrmFolderList : public TfrmBase, protected Ui::frmFolderList {
    Q_OBJECT
public:
    explicit TfrmFolderList(QWidget* Parent = nullptr);

    /// Binds the library: walks its tree afresh, off the user-interface thread, and highlights
    /// the first line; the screens bound below it let go first.
    void SetLibrary(TMediaLibrary* Library);
    /// The lines of the library's folders, as last walked.
    void FillList();
    void SelectIndex(int Index);
    /// The folder of the highlighted line; null when no line is highlighted.
    TMediaFolder* GetSelectedFolder() const;
    /// Enter opens the highlighted folder.
    void lbFolderListKeyDown(QObject* Sender, Word& Key, TShiftState Shift);

    TListBox* GetList() const { return lbFolderList; }

    TMediaLibrary* FLibrary = nullptr;

protected:
    /// Shows the screen of one folder's files on top and binds it.
    virtual void OpenFolder(TMediaFolder* Folder) = 0;
    /// The screens bound to folders let go, before a walk destroys them.
    virtual void UnbindFolders() = 0;
};
