#pragma once

#include "platform/toolkit/Image.h"
#include "platform/toolkit/ListBox.h"
#include "tunlaBaseForm.h"
#include "uMusicLib.h"
#include "ui_tunlaPlayAlbum.h"

#include <functional>
#include <set>
#include <string>

/// One album: its cover, the artist's and album's names and its songs, played one after
/// another from the first as soon as the album is bound.
class TfrmPlayAlbum : public TfrmBase, protected Ui::frmPlayAlbum {
    Q_OBJECT
public:
    explicit TfrmPlayAlbum(QWidget* Parent = nullptr);

    /// Binds an album: reads its folder afresh, off the user-interface thread, then lists its
    /// songs, shows its cover and plays its first song; its names show at once. While the
    /// screen waits for the listing it is bound to no album, and Back leaves with nothing
    /// played.
    void SetAlbum(TAlbumItem* Album);
    /// Binds the album at AlbumPath as SetAlbum does, but plays the song of FileName from
    /// Position seconds; the folders above it that the library has not listed yet are listed
    /// first, off the user-interface thread too. False, with nothing played, when the library
    /// no longer has that album or song; where that shows only once the screen has waited,
    /// the screen closes then and Gone runs.
    bool ResumeAlbum(TMusicLibrary* Library, const std::string& AlbumPath,
                     const std::string& FileName, double Position, std::function<void()> Gone);
    /// Hides the screen if it shows, and lets go of the album and its songs, before a rescan
    /// above them destroys them.
    void Unbind();
    /// Plays the song at Index, from Start seconds, and arms the track-finished slot; nothing
    /// outside the album.
    void PlaySong(int Index, double Start = 0);
    /// The slot's target: plays what the play order has follow; with the modes off, the song
    /// after the selected row.
    void PlayNext(QObject* Sender);
    void FillSongs();
    /// Shows the album's cover once it is decoded; where it cannot be loaded, none.
    void LoadCover();
    /// Empties the track-finished slot: the song playing plays on, and nothing follows.
    void FormHide(QObject* Sender);
    /// Enter plays the song of the selected row.
    void lbSongListKeyDown(QObject* Sender, Word& Key, TShiftState Shift);
    /// Tells playback which song would follow the one playing: the play order's (with the
    /// modes off, the one after the selected row) while this screen's PlayNext is in the
    /// track-finished slot, else none.
    void QueueFollowing();
    void lbSongListSelectionChange(QObject* Sender);

    /// The row of the song playing, if it is one of this album's; -1 otherwise.
    int PlayingRow() const;
    /// Marks the row of a song the player could not play, for as long as the album is bound.
    /// False when no song is left to try: every row tried since a song last sounded has failed.
    bool SongFailed(const std::string& FileName);
    /// Plays the song before the playing one (with shuffle, the one played before it); false
    /// when there is none. A hidden
    /// screen lets it play on with nothing following, as after Escape.
    bool PlayPrevious();
    /// The marker on the playing row, and the song in large type under the cover, its state
    /// and its time; the heading says "Now Playing" only while a song of the album plays or
    /// waits.
    void ShowNowPlaying(const TNowPlaying& Now) override;
    /// What a mode key did beside the time while it shows; other notes over the corner above
    /// the cover.
    void ShowPlayNote(const QString& Note, bool Unplayable = true) override;

    TListBox* GetSongList() const { return lbSongList; }
    TNowPlayingPanel* GetPanel() const { return FPanel; }
    TNowPlayingBar* GetTimeBar() const { return FPanel->TimeBar(); }
    /// The corner of the background without its heading, over it while nothing of the album
    /// plays or waits.
    TImage* GetUntitledCorner() const { return FUntitledCorner; }
    TImage* GetCoverArt() const { return CoverArt; }
    QLabel* GetArtistName() const { return lArtistName; }
    QLabel* GetAlbumName() const { return lAlbumName; }

    TAlbumItem* FAlbum = nullptr;

protected:
    void CameOnTop() override;

private:
    /// Shows the album's names, reads its folder afresh and then shows its songs and cover,
    /// gives them to the play order and runs Filled.
    void BindAlbum(TAlbumItem* Album, std::function<void()> Filled);
    /// The steps of ResumeAlbum, again after each listing.
    void FindResumed(TMusicLibrary* Library, const std::string& AlbumPath,
                     const std::string& FileName, double Position,
                     const std::function<void()>& NotThere);
    int RowOf(const std::string& FileName) const;

    TNowPlayingPanel* FPanel;
    TImage* FUntitledCorner;
    std::set<int> FFailedRows; // since a song of the album last sounded
};

extern TfrmPlayAlbum* frmPlayAlbum;
