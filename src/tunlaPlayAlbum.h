#pragma once

#include "platform/Image.h"
#include "platform/ListBox.h"
#include "tunlaBaseForm.h"
#include "uMusicLib.h"
#include "ui_tunlaPlayAlbum.h"

/// One album: its cover, the artist's and album's names and its songs, played one after
/// another from the first as soon as the album is bound.
class TfrmPlayAlbum : public TfrmBase, protected Ui::frmPlayAlbum {
    Q_OBJECT
public:
    explicit TfrmPlayAlbum(QWidget* Parent = nullptr);

    /// Binds an album: lists its songs, shows its cover and names, plays its first song.
    void SetAlbum(TAlbumItem* Album);
    /// Plays the song at Index and arms the track-finished slot; nothing outside the album.
    void PlaySong(int Index);
    /// The slot's target: plays the song after the selected row.
    void PlayNext(QObject* Sender);
    void FillSongs();
    /// Shows the album's cover; where it cannot be loaded the cover shown before stays.
    void LoadCover();
    /// Empties the track-finished slot: the song playing plays on, and nothing follows.
    void FormHide(QObject* Sender);
    /// Enter plays the song of the selected row.
    void lbSongListKeyDown(QObject* Sender, Word& Key, TShiftState Shift);

    TListBox* GetSongList() const { return lbSongList; }
    TImage* GetCoverArt() const { return CoverArt; }
    QLabel* GetArtistName() const { return lArtistName; }
    QLabel* GetAlbumName() const { return lAlbumName; }

    TAlbumItem* FAlbum = nullptr;
};

extern TfrmPlayAlbum* frmPlayAlbum;
