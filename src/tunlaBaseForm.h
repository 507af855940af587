#pragma once

#include "platform/Form.h"
#include "platform/Image.h"
#include "platform/ListBox.h"
#include "tunlaNowPlaying.h"
#include "ui_tunlaBaseForm.h"

#include <QLabel>

/// What every screen is: 800 x 600, frameless, above ordinary windows, centred on the desktop,
/// filled by its background picture, and closed by Escape.
class TfrmBase : public TForm, protected Ui::frmBase {
    Q_OBJECT
    // A screen's layout names its background picture, a resource compiled into the program.
    Q_PROPERTY(QString BackPicture READ BackPicture WRITE SetBackPicture)
public:
    explicit TfrmBase(QWidget* Parent = nullptr);

    /// Escape, with any modifier keys, closes the screen, except a held one on the main menu;
    /// the key is left for the control.
    void FormKeyDown(QObject* Sender, Word& Key, TShiftState Shift);

    /// What plays: a strip at the bottom of the screen while a song plays.
    virtual void ShowNowPlaying(const TNowPlaying& Now);
    /// A note for a moment in the strip; that a song cannot be played, with its mark.
    virtual void ShowPlayNote(const QString& Note, bool Unplayable = true);
    /// The player's volume (0 .. Max), for a moment.
    void ShowVolume(int Volume, int Max, bool Muted);
    TNowPlayingBar* GetNowPlayingBar() const { return FNowPlayingBar; }
    TVolumeOsd* GetVolumeOsd() const { return FVolumeOsd; }

    TImage* GetBackImage() const { return BackImage; }
    QString BackPicture() const { return BackImage->Resource(); }
    void SetBackPicture(const QString& Resource);

protected:
    TNowPlayingBar* FNowPlayingBar;
    TVolumeOsd* FVolumeOsd;

    /// The lists of the screens: 20-pixel white text on their fill.
    static void SetListLook(TListBox* List);
    /// A word-wrapped label's text cut to the lines that fit its height, the last one ending in
    /// an ellipsis when more follows, so that no line shows cut through.
    static QString FitToLines(QLabel* Label, const QString& Text);
};
