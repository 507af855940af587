#pragma once

#include "platform/system/Background.h"
#include "platform/toolkit/Form.h"
#include "platform/toolkit/Image.h"
#include "platform/toolkit/ListBox.h"
#include "tunlaNowPlaying.h"
#include "uMusicLib.h"
#include "ui_tunlaBaseForm.h"

#include <QLabel>
#include <QRect>
#include <functional>

class QTimer;

/// The quiet line a screen shows while it waits for a listing: on a dark backing that keeps the
/// text readable over any picture, with a small moving sign before it while the wait goes on.
/// The sign's timer runs only while it moves and the line shows.
class TWaitNote : public QLabel {
public:
    /// The sign before the text: going round while the wait goes on, still once it has given
    /// up waiting, none for what a source said instead of listing (no wait is meant).
    enum class TSign { Moving, Still, None };
    explicit TWaitNote(QWidget* Parent);
    /// Shows Text within Place, as small as the text allows, with that sign.
    void ShowText(const QString& Text, QRect Place, TSign Sign);
    TSign Sign() const { return FSign; }
    bool Moving() const { return FSign == TSign::Moving; }
    bool SignRuns() const;

protected:
    void paintEvent(QPaintEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void hideEvent(QHideEvent* Event) override;

private:
    QRect SignRect() const;

    QTimer* FTurn;
    TSign FSign = TSign::Still;
    int FStep = 0;
};

/// What every screen is: 800 x 600, frameless, above ordinary windows, centred on the desktop,
/// filled by its background picture, and closed by Escape.
class TfrmBase : public TForm, protected Ui::frmBase {
    Q_OBJECT
    // A screen's layout names its background picture, a resource compiled into the program.
    Q_PROPERTY(QString BackPicture READ BackPicture WRITE SetBackPicture)
public:
    explicit TfrmBase(QWidget* Parent = nullptr);
    ~TfrmBase() override;

    /// How long opening a screen waits for its listing before it shows without it.
    static constexpr int ReadGraceMs = 100;
    /// How long a screen waits for its listing before it says its folder is not answering.
    static constexpr int NotAnsweringMs = 2000;
    /// Whether the screen waits for the listing of what it shows.
    bool Waiting() const { return FReadTicket != 0; }
    /// The quiet line in the list's place while the screen waits, or while the music folder
    /// cannot be reached; hidden otherwise.
    TWaitNote* GetReadNote() const { return FReadNote; }

    /// Escape, with any modifier keys, closes the screen, except a held one on the main menu;
    /// the key is left for the control.
    void FormKeyDown(QObject* Sender, Word& Key, TShiftState Shift);

    /// What plays: a strip at the bottom of the screen while a song plays.
    virtual void ShowNowPlaying(const TNowPlaying& Now);
    /// A note for a moment: what a mode key did in the strip's place of the modes while the
    /// strip shows, else over the screen's top left corner, in lines of its own (that a song
    /// cannot be played, with its mark).
    virtual void ShowPlayNote(const QString& Note, bool Unplayable = true);
    /// The player's volume (0 .. Max), for a moment.
    void ShowVolume(int Volume, int Max, bool Muted);
    /// A play key for the screen on top itself, before playback sees it (a slideshow's
    /// Play/Pause): true when the screen took it.
    virtual bool TakeMediaKey(TMediaKey) { return false; }
    TNowPlayingBar* GetNowPlayingBar() const { return FNowPlayingBar; }
    TVolumeOsd* GetVolumeOsd() const { return FVolumeOsd; }
    TPlayNote* GetPlayNote() const { return FPlayNote; }

    TImage* GetBackImage() const { return BackImage; }
    QString BackPicture() const { return BackImage->Resource(); }
    void SetBackPicture(const QString& Resource);

protected:
    void CameOnTop() override;

    TNowPlayingBar* FNowPlayingBar;
    TVolumeOsd* FVolumeOsd;
    TPlayNote* FPlayNote;

    /// Lists Folder afresh away from the user-interface thread, then has it take the listing
    /// and runs Filled. Within ReadGraceMs that happens before this returns; after it the screen
    /// waits: a quiet line in Place says it reads (after NotAnsweringMs, that the folder, by the
    /// screen's word for it, is not answering), the keys other than Back are kept for the list
    /// and handed to it once it is filled, and leaving the screen drops the answer. A newer read
    /// replaces an older one. After the listing the line stays while the folder's server cannot
    /// be reached, or says in its place what the folder's source said instead of listing it.
    void ReadFolder(TDirectoryItem* Folder, QRect Place, std::function<void()> Filled);
    /// The same for a folder of the music library, whose notes call the library's source by its
    /// own word ("music folder", "music server").
    void ReadFolder(TMusicFolder* Folder, QRect Place, std::function<void()> Filled);
    /// Drops the answer awaited and the keys kept for it.
    void AbandonRead();
    void hideEvent(QHideEvent* Event) override;
    /// A screen shown over one that waits (a resume from the play key) leaves it: the answer
    /// could otherwise rebuild the folders the screen on top shows.
    void Covered() override;

    /// On a screen that covers the display: the strip and the volume at its bottom left, where
    /// the 800 x 600 screens have them.
    void PlaceNotesOnDisplay();
    /// What the notes of a screen that waits call its folder: "music folder" unless set.
    void SetFolderWord(const QString& Word) { FFolderWord = Word; }

    /// The lists of the screens: 20-pixel white text on their fill.
    static void SetListLook(TListBox* List);
    /// A word-wrapped label's text cut to the lines that fit its height, the last one ending in
    /// an ellipsis when more follows, so that no line shows cut through.
    static QString FitToLines(QLabel* Label, const QString& Text);

    /// Keeps the text of Lower, a word-wrapped label whose box the one-line Upper overlaps,
    /// below Upper's: its tallest letters start below Upper's deepest, Lower's text moved down
    /// as far as the lines that fit its height allow, then Upper's up as far as its box keeps
    /// its accents whole.
    static void KeepBelow(QLabel* Upper, QLabel* Lower);

private:
    void ShowReadNote(const QString& Text, QRect Place, TWaitNote::TSign Sign);

    QString FFolderWord = QStringLiteral("music folder");
    TWaitNote* FReadNote;
    QRect FReadPlace; // where the note shows
    QTimer* FNotAnswering;
    Background::TTicket FReadTicket = 0;
};
