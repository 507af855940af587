#pragma once

#include "platform/MediaPlayer.h"
#include "platform/Mpris.h"
#include "tunlaBaseForm.h"
#include "tunlaScreenSaver.h"
#include "uMusicLib.h"
#include "ui_tunlaMainForm.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// The main menu and the application's main window. It owns the music library, hosts the
/// player out of sight and relays the end of a song to the one track-finished slot.
class TfrmTunlaMainForm : public TfrmBase, protected Ui::frmTunlaMainForm, public TMprisHandler {
    Q_OBJECT
public:
    explicit TfrmTunlaMainForm(QWidget* Parent = nullptr);
    ~TfrmTunlaMainForm() override;

    /// Reads the music root and the library's settings and creates the library. Throws
    /// ERegistryException for a music root that is not text, after making the library; any
    /// other value set wrong is a warning on standard error and leaves its default.
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    /// "MUSIC": binds the artist list to the library and shows it.
    void TVButton1ButtonPress(QObject* Sender);

    /// Starts playing a song file at once, cutting off the one playing. Throws EPlayerError.
    void PlayFile(const std::string& FileName);
    /// The file that follows the one playing if it ends by itself, waiting in the player so that
    /// the sound runs on without a break; empty for none. Throws EPlayerError.
    void QueueNextFile(const std::string& FileName);
    /// The song file playing or paused; empty when none is.
    const std::string& PlayingFile() const;
    TNowPlaying NowPlaying() const;
    /// Shows on every screen what plays now.
    void UpdateNowPlaying();
    /// The remote's play keys, from any screen: pause or resume, stop (nothing follows, no end
    /// is reported), next (what the song's end would do now), previous (the song's start after
    /// its first 3 s, else the row before the playing one), 10 s forward or back, volume.
    void MediaKeyPress(QObject* Sender, TMediaKey Key);
    /// The relay: a change from playing (2) to stopped (0) invokes OnTrackFinished.
    void PlayerPlayStateChange(QObject* Sender, int OldState, int NewState);
    /// A file the player cannot play: a note on the screens, a mark on its row, and the
    /// track-finished slot invoked as its end would, unless no song is left to try.
    void PlayerPlayError(QObject* Sender, const std::string& FileName);

    /// The track-finished slot: one target or none; each assignment replaces the one before.
    TNotifyEvent OnTrackFinished;
    std::unique_ptr<TMusicLibrary> FLibrary;

    TMediaPlayer* GetPlayer() const { return Player; }
    TTVButton* GetButton(int Index) const;

    // The desktop's media-player interface does what the play keys do.
    TMprisState MprisState() const override;
    std::int64_t MprisPositionUs() const override;
    void MprisPlayPause() override;
    void MprisPlay() override;
    void MprisPause() override;
    void MprisStop() override;
    void MprisNext() override;
    void MprisPrevious() override;
    void MprisSeek(std::int64_t OffsetUs) override;
    void MprisSetPosition(std::uint64_t TrackNumber, std::int64_t PositionUs) override;
    void MprisSetVolume(double Volume) override;
    TMprisService* GetMpris() const { return FMpris.get(); }
    TScreenSaver* GetScreenSaver() const { return FSaver.get(); }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    /// Every screen, this one first; a screen not made yet is null.
    std::array<TfrmBase*, 4> AllScreens();
    void ChangeVolume(int Delta, bool ToggleMute);
    /// A song's names as the library has them (a disc's song says its disc).
    TSongNames NamesOf(const std::string& FileName) const;
    /// The cover file of an album, as a full path; empty for none.
    const std::string& ArtFileOf(const std::string& AlbumPath) const;

    std::unique_ptr<TMprisService> FMpris;
    std::unique_ptr<TScreenSaver> FSaver;
    mutable std::string FArtFor, FArtFile;         // the cover of the album last asked about
    std::vector<std::pair<int, bool>> FVolumeKeys; // pressed before the player ran
    bool FPainted = false;
    bool FMprisUpdatePosted = false;
};

extern TfrmTunlaMainForm* frmTunlaMainForm;
