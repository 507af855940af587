#pragma once

#include "platform/player/MediaPlayer.h"
#include "platform/player/Mpris.h"
#include "tunlaBaseForm.h"
#include "tunlaScreenSaver.h"
#include "uMediaLib.h"
#include "uMusicLib.h"
#include "uPlayback.h"
#include "ui_tunlaMainForm.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// The main menu and the application's main window. It owns the music library and playback,
/// hosts the player out of sight, and shows what playback tells on every screen.
class TfrmTunlaMainForm : public TfrmBase, protected Ui::frmTunlaMainForm, public TPlaybackScreens {
    Q_OBJECT
    // First: the slot below refers into it.
    std::unique_ptr<TPlayback> FPlayback;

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
    /// "VIDEOS" and "PICTURES": with their folder set, bind their folder list to their library
    /// and show it (the screens behind them are made at the first press); without, nothing.
    void TVButton2ButtonPress(QObject* Sender);
    void TVButton3ButtonPress(QObject* Sender);

    /// The track-finished slot, kept by playback: one target or none; each assignment replaces
    /// the one before.
    TNotifyEvent& OnTrackFinished;
    std::unique_ptr<TMusicLibrary> FLibrary;
    /// The pictures' and the videos' libraries; null while their folder is not set.
    std::unique_ptr<TMediaLibrary> FPictures, FVideos;
    /// The slideshow's pace, in seconds.
    int SlideSeconds() const { return FSlideSeconds; }
    static constexpr int DefaultSlideSeconds = 5;
    /// Left and Right in the artist list and the song list go by initials.
    bool FLetterJump = false;

    TMediaPlayer* GetPlayer() const { return Player; }
    TPlayback* GetPlayback() const { return FPlayback.get(); }
    TTVButton* GetButton(int Index) const;
    TMprisService* GetMpris() const { return FPlayback->GetMpris(); }
    TScreenSaver* GetScreenSaver() const { return FSaver.get(); }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    // What playback shows, on the screens it belongs to.
    void NowPlayingChanged(const TNowPlaying& Now) override;
    void PlayNoteChanged(const QString& Note, bool Unplayable) override;
    void VolumeChanged(int Volume, int Max, bool Muted) override;
    bool SongFailed(const std::string& FileName) override;
    bool PlayPrevious() override;
    void QueueFollowing() override;
    bool NextPlays() override;
    bool Resume(const TResumeState& State) override;

    /// Every screen made so far, this one first.
    std::vector<TfrmBase*> AllScreens();
    /// A play key: the screen on top takes it first, then playback.
    void MediaKeyPress(QObject* Sender, TMediaKey Key);

    std::unique_ptr<TScreenSaver> FSaver;
    bool FPainted = false;
    int FSlideSeconds = DefaultSlideSeconds;
};

extern TfrmTunlaMainForm* frmTunlaMainForm;
