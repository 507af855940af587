#pragma once

#include "platform/MediaPlayer.h"
#include "tunlaBaseForm.h"
#include "uMusicLib.h"
#include "ui_tunlaMainForm.h"

#include <memory>
#include <string>

/// The main menu and the application's main window. It owns the music library, hosts the
/// player out of sight and relays the end of a song to the one track-finished slot.
class TfrmTunlaMainForm : public TfrmBase, protected Ui::frmTunlaMainForm {
    Q_OBJECT
public:
    explicit TfrmTunlaMainForm(QWidget* Parent = nullptr);
    ~TfrmTunlaMainForm() override;

    /// Reads the music root from the settings and creates the library. Throws
    /// ERegistryException for a music root that is not text, after making the library.
    void FormCreate(QObject* Sender);
    void FormDestroy(QObject* Sender);
    /// "MUSIC": binds the artist list to the library and shows it.
    void TVButton1ButtonPress(QObject* Sender);

    /// Starts playing a song file at once, cutting off the one playing. Throws EPlayerError.
    void PlayFile(const std::string& FileName);
    /// The relay: a change from playing (2) to stopped (0) invokes OnTrackFinished.
    void PlayerPlayStateChange(QObject* Sender, int OldState, int NewState);

    /// The track-finished slot: one target or none; each assignment replaces the one before.
    TNotifyEvent OnTrackFinished;
    std::unique_ptr<TMusicLibrary> FLibrary;

    TMediaPlayer* GetPlayer() const { return Player; }
    TTVButton* GetButton(int Index) const;
};

extern TfrmTunlaMainForm* frmTunlaMainForm;
