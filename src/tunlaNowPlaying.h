#pragma once

#include "uPlayOrder.h"

#include <QString>
#include <QTimer>
#include <QWidget>

/// What plays, as the screens show it.
struct TNowPlaying {
    bool Active = false; // a song is current: playing or paused
    bool Paused = false;
    bool Sounding = false; // its sound has begun
    std::string FileName;
    QString Artist, Title;
    int Position = 0; // whole seconds played
    int Duration = 0; // whole seconds; 0 while unknown
    // The play modes, shown beside the time.
    bool Shuffle = false;
    TRepeat Repeat = TRepeat::None;
};

/// The play modes that are on, as the screens name them ("Shuffle · Repeat album"); empty with
/// both off.
QString PlayModesText(bool Shuffle, TRepeat Repeat);

/// "1:23" for 83 seconds, "1:02:03" from an hour on.
QString FormatPlayTime(int Seconds);

/// A strip that shows what plays: the play (or pause) marker, "Artist — Song" and the time, or
/// the time and a thin progress bar. It hides itself while nothing plays, and takes neither
/// the focus nor the mouse, so it changes nothing of how the screen is used.
class TNowPlayingBar : public QWidget {
public:
    enum TKind { nbSong, nbTime };
    TNowPlayingBar(QWidget* Parent, TKind Kind);

    /// On a screen that another covers (Covered) the strip is drawn anew only by Refresh, once
    /// it can be seen: the whole seconds of a song would otherwise repaint every screen below.
    void Show(const TNowPlaying& Now, bool Covered = false);
    void Refresh();
    /// A note for a few seconds, even while nothing plays: after the time, or on the strip in
    /// place of the song; that a song cannot be played, with the mark its row carries.
    void ShowNote(const QString& Note, bool Unplayable = true);
    QString Note() const { return FNote; }
    /// The line as drawn, e.g. "Artist — Song  1:23 / 4:05"; empty while hidden.
    QString Text() const;
    const TNowPlaying& Shown() const { return FNow; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString TimeText() const;
    QString ModesText() const;
    QString SongText() const; // "Artist — Song"
    void DrawNote(QPainter& Painter, const QRect& Area) const;
    /// Where the time (and on the strip the song) is drawn.
    QRect TextArea() const;
    /// Asks for the repaint of what a change from Was to FNow alters: only the time (and the
    /// bar's new part) when nothing but a second went by.
    void UpdateChanged(const TNowPlaying& Was);
    /// At least the width of the time at Position.
    int TimeWidthBound(int Position) const;
    /// The width of "Artist — Song" uncut.
    int SongWidth() const;
    /// The bar's part played at Position (FNow.Duration known).
    int PlayedWidth(int Position) const;

    TKind FKind;
    TNowPlaying FNow;
    QString FNote;
    bool FNoteMarked = true;
    QTimer FNoteTime;
    bool FStale = false; // FNow differs from what was last drawn
    mutable QString FSongWidthOf;
    mutable int FSongWidth = 0;
};

/// The player's volume, shown over a screen for a moment, large enough to be read across a
/// room: "Volume" (or "Muted"), the level as a number, and a thick bar that spans 0 .. Max,
/// marked at 100 (the songs' own level) when Max lies above it. Muted, the level stays, dimmed
/// and the number struck through.
class TVolumeOsd : public QWidget {
public:
    /// Where it shows on every screen: the top left corner, over the screen's painted heading,
    /// where no screen has a control.
    static constexpr int Left = 16, Top = 16, Width = 224, Height = 72;

    explicit TVolumeOsd(QWidget* Parent);

    void Show(int Volume, int Max, bool Muted);
    /// "Volume 85", or "Muted" while muted.
    QString Text() const { return FText; }
    /// The level shown as a number.
    int Level() const { return FVolume; }
    bool Muted() const { return FMuted; }
    /// The bar's part filled, 0 .. 1; muted, the level it comes back to, dimmed.
    double Filled() const { return FMax > 0 ? double(FVolume) / FMax : 0; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QTimer FHide;
    QString FText;
    int FVolume = 0;
    int FMax = 100;
    bool FMuted = false;
};
