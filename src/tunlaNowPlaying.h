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
    // Near the end of an album's last song, what follows it ("Next: Artist — Album"); empty
    // otherwise.
    QString Next;
    // The sleep key's mark ("song", "album", "15 min"); empty while it is off.
    QString Sleep;
};

/// The play modes that are on, as the screens name them ("Shuffle · Repeat album"); empty with
/// both off.
QString PlayModesText(bool Shuffle, TRepeat Repeat);

/// "1:23" for 83 seconds, "1:02:03" from an hour on.
QString FormatPlayTime(int Seconds);

/// A quiet line of what follows an album's end ("Next: Artist — Album"), cut short with an
/// ellipsis to its width; hidden while it has nothing to say. Where it goes is its owner's.
class TNextLine : public QWidget {
public:
    TNextLine(QWidget* Parent, int PixelSize);
    void SetText(const QString& Text);
    QString Text() const { return FText; }
    /// The width its text takes uncut.
    int TextWidth() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FText;
};

/// The sleep key's mark while it is set: a crescent moon and what it waits for ("song",
/// "album", "15 min"), sized to them; hidden while off. Where it goes is its owner's.
class TSleepMark : public QWidget {
public:
    explicit TSleepMark(QWidget* Parent);
    void SetMark(const QString& Mark);
    QString Mark() const { return FMark; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString FMark;
};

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
    /// Ends at once a note that a song cannot be played; any other note stays its moment.
    void DropUnplayableNote();
    QString Note() const { return FNote; }
    /// Its pieces: the sleep mark at its right end (both kinds), and on the strip the line of
    /// what follows, between the song and its time.
    TSleepMark* GetSleepMark() const { return FSleepMark; }
    TNextLine* GetNextLine() const { return FNextLine; }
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
    /// Puts the sleep mark and the line of what follows where they go now.
    void PlacePieces();
    /// Room at the right end kept for the sleep mark.
    int MarkRoom() const;
    /// At least the width of the time at Position.
    int TimeWidthBound(int Position) const;
    /// The width of "Artist — Song" uncut.
    int SongWidth() const;
    /// The bar's part played at Position (FNow.Duration known).
    int PlayedWidth(int Position) const;

    TKind FKind;
    TSleepMark* FSleepMark;
    TNextLine* FNextLine = nullptr; // the strip's
    TNowPlaying FNow;
    QString FNote;
    bool FNoteMarked = true;
    QTimer FNoteTime;
    bool FStale = false; // FNow differs from what was last drawn
    mutable QString FSongWidthOf;
    mutable int FSongWidth = 0;
};

/// The player's volume, shown over a screen for a moment: its level as text, and a bar that
/// spans 0 .. Max, marked at 100 (the songs' own level) when Max lies above it.
class TVolumeOsd : public QWidget {
public:
    explicit TVolumeOsd(QWidget* Parent);

    void Show(int Volume, int Max, bool Muted);
    QString Text() const { return FText; }
    /// The bar's part filled, 0 .. 1 (0 while muted).
    double Filled() const { return FMax > 0 ? double(FVolume) / FMax : 0; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QTimer FHide;
    QString FText;
    int FVolume = 0;
    int FMax = 100;
};
