#pragma once

#include "platform/toolkit/ListBox.h"
#include "tunlaBaseForm.h"
#include "uMusicLib.h"
#include "ui_tunlaArtistList.h"

/// The artists of the library, one line each, in the library's order.
class TfrmArtistList : public TfrmBase, protected Ui::frmArtistList {
    Q_OBJECT
public:
    explicit TfrmArtistList(QWidget* Parent = nullptr);

    /// Binds the library: lists the music root afresh, off the user-interface thread, and
    /// highlights the first line; the screens bound below the root let go first. The list is
    /// empty while the screen waits for the listing.
    void SetLibrary(TMusicLibrary* Library);
    /// The lines of the library's artists, as last listed.
    void FillList();
    void SelectIndex(int Index);
    /// Highlights the line of Artist, where it has one.
    void ShowArtist(const TArtistItem* Artist);
    /// The artist of the highlighted line; null when no line is highlighted.
    TArtistItem* GetSelectedArtist() const;
    /// Enter opens the highlighted artist on the album grid.
    void lbArtistListKeyDown(QObject* Sender, Word& Key, TShiftState Shift);

    TListBox* GetList() const { return lbArtistList; }

    TMusicLibrary* FLibrary = nullptr;
};

extern TfrmArtistList* frmArtistList;
