#pragma once

#include "platform/toolkit/Image.h"
#include "platform/toolkit/ListBox.h"
#include "tunlaBaseForm.h"
#include "uAlbumFollow.h"
#include "uFollowing.h"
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
    /// Before a rescan of Artist: lets go of whatever points into its albums, the album bound
    /// among them (as Unbind does).
    void LetGoOf(const TArtistItem* Artist);
    /// Plays the song at Index, from Start seconds, and arms the track-finished slot; nothing
    /// outside the album.
    void PlaySong(int Index, double Start = 0);
    /// The slot's target: plays what the play order has follow; with the modes off, the song
    /// after the selected row. After the album's end, what the setting has follow it: the
    /// album that follows is bound in this one's place and plays from its first song.
    void PlayNext(QObject* Sender);
    void FillSongs();
    /// Shows the album's cover once it is decoded; where it cannot be loaded, none.
    void LoadCover();
    /// Empties the track-finished slot: the song playing plays on, and nothing follows.
    void FormHide(QObject* Sender);
    /// Enter plays the song of the selected row.
    void lbSongListKeyDown(QObject* Sender, Word& Key, TShiftState Shift);
    /// Tells playback which song would follow the one playing: the play order's (with the
    /// modes off, the one after the selected row), and after the album's last song the first of
    /// the album that follows it, while this screen's PlayNext is in the track-finished slot;
    /// else none.
    void QueueFollowing();
    void lbSongListSelectionChange(QObject* Sender);
    /// Whether Next would play a song now (this screen's PlayNext is in the slot).
    bool NextPlays() const;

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
    /// Under the time: what follows the album's end, near it.
    TNextLine* GetNextLine() const { return FPanel->GetNextLine(); }
    /// Beside what the song does: the sleep key's mark while it is set.
    TSleepMark* GetSleepMark() const { return FPanel->GetSleepMark(); }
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
    /// Binds an album listed just now: its songs, its cover, and the play order on them.
    void TakeAlbum(TAlbumItem* Album);
    /// The steps of ResumeAlbum, again after each listing.
    void FindResumed(TMusicLibrary* Library, const std::string& AlbumPath,
                     const std::string& FileName, double Position,
                     const std::function<void()>& NotThere);
    int RowOf(const std::string& FileName) const;
    /// What follows the song playing, as the modes, the setting and the sleep key have it.
    TFollow Following(TSongEnd End) const;
    /// The follower has learnt what follows the album.
    void FollowingFound();
    /// Binds the album that follows the one that ended, listed already, and plays its first
    /// song, which waits in the player; the grid beneath shows it.
    void FollowAlbum(TAlbumItem* Album);
    void ShowAlbumNames(const std::string& Artist, const std::string& Album);

    TNowPlayingPanel* FPanel;
    TImage* FUntitledCorner;
    std::set<int> FFailedRows; // since a song of the album last sounded
    TAlbumFollower FFollower;
    bool FAlbumFailed = false;   // every row failed: PlayNext goes on to what follows the album
    bool FPlayWhenFound = false; // the album ended before what follows it was known
};

extern TfrmPlayAlbum* frmPlayAlbum;
