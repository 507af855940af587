#pragma once

#include "uPlayOrder.h"

#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>

/// What plays, as the screens show it.
struct TNowPlaying {
    bool Active = false; // a song is current: playing or paused
    bool Paused = false;
    bool Sounding = false;  // its sound has begun
    bool Resumable = false; // paused before the start: what played when the program last ran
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
/// What a mode key did, in the same words: "Shuffle on", "Shuffle off", "Repeat album",
/// "Repeat one", "Repeat off"; of shuffle when ShuffleChanged, else of repeat.
QString PlayModeNote(bool Shuffle, TRepeat Repeat, bool ShuffleChanged);
/// Whether a note is one of PlayModeNote's.
bool IsPlayModeNote(const QString& Note);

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
    mutable QString FHintOf; // the mark FHint is the size of, in FHintFont
    mutable QFont FHintFont;
    mutable QSize FHint;
};

/// A strip that shows what plays: the play (or pause) marker, the song's title and its artist,
/// the modes and the time; or the time, the modes and a bar of the part played. It hides itself
/// while nothing plays (the sleep mark aside), and takes neither the focus nor the mouse, so it
/// changes nothing of how the screen is used.
class TNowPlayingBar : public QWidget {
public:
    enum TKind { nbSong, nbTime };
    TNowPlayingBar(QWidget* Parent, TKind Kind);

    /// On a screen that another covers (Covered) the strip is drawn anew only by Refresh, once
    /// it can be seen: the whole seconds of a song would otherwise repaint every screen below.
    void Show(const TNowPlaying& Now, bool Covered = false);
    void Refresh();
    /// What a mode key did, for a few seconds in the place of the modes, so that each mode
    /// shows once.
    void ShowModeNote(const QString& Note);
    QString Note() const { return FModeNote; }
    /// Its pieces: the sleep mark at its right end (both kinds), and on the strip the line of
    /// what follows, between the song and the modes.
    TSleepMark* GetSleepMark() const { return FSleepMark; }
    TNextLine* GetNextLine() const { return FNextLine; }
    /// The line as drawn, e.g. "Song — Artist  Shuffle  1:23 / 4:05"; empty while hidden.
    QString Text() const;
    const TNowPlaying& Shown() const { return FNow; }

    /// The strip's title keeps at least this share of its width, whatever the artist's length.
    static constexpr double TitleShare = 0.5;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QString TimeText() const;
    /// The modes, the mode key's note in their place, or what Play does with a song that waits
    /// to be resumed.
    QString ModesText() const;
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
    /// The width of the title and its artist uncut.
    int SongWidth() const;
    /// The bar's part played at Position (FNow.Duration known).
    int PlayedWidth(int Position) const;
    /// On the strip, what of the title and of " — Artist" fits beside the modes and the time.
    struct TSongParts {
        QString Title, Artist; // Artist: with its dash, or empty when no room is left for it
        bool Modes;            // whether the modes fit beside the title
    };
    TSongParts FitSong(int TimeWidth) const;

    TKind FKind;
    TSleepMark* FSleepMark;
    TNextLine* FNextLine = nullptr; // the strip's
    TNowPlaying FNow;
    QString FModeNote;
    QTimer FNoteTime;
    bool FStale = false; // FNow differs from what was last drawn
    mutable QString FSongWidthOf;
    mutable int FSongWidth = 0;
    mutable QFont FAdvancesFont;                 // the font FAdvances hold
    mutable std::array<int, 128> FAdvances = {}; // of the time's characters; 0 until asked
};

/// A note for a few seconds, in lines of its own over a corner of the screen: that a song cannot
/// be played, with the mark its row carries, its name whole as far as the lines hold it; or
/// what a key did where the screen shows it nowhere else. It takes neither the focus nor the
/// mouse.
class TPlayNote : public QWidget {
public:
    /// Place: the most of the screen it may take, from its top left corner.
    TPlayNote(QWidget* Parent, QRect Place);
    void Show(const QString& Note, bool Unplayable);
    void SetPlace(QRect Place) { FPlace = Place; }
    /// Takes the note away at once.
    void Clear();
    /// Ends at once a note that a song cannot be played; any other note stays its moment.
    void DropUnplayable();
    /// The note while it shows; empty after.
    QString Note() const { return FNote; }
    /// Its lines as drawn.
    const QStringList& Lines() const { return FLines; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QRect FPlace;
    QString FNote;
    QStringList FLines;
    bool FMarked = false;
    QTimer FTime;
};

/// The album screen's block under its cover: the song of the album that plays, in large type
/// (its title on two lines), what it does in words and glyph ("Playing", "Paused", "Opening…",
/// "Stopped") with the sleep mark beside it, its time with the bar of the part played, and under
/// it, near the album's end, what follows.
class TNowPlayingPanel : public QWidget {
public:
    explicit TNowPlayingPanel(QWidget* Parent);

    /// What plays; Own: whether it is a song of the album the screen shows. The sleep mark shows
    /// either way. Covered as for the strip.
    void Show(const TNowPlaying& Now, bool Own, bool Covered = false);
    void Refresh();
    /// A new album: nothing of it has played.
    void Reset();
    /// Whether a song of the album plays or waits: playing, paused, opening.
    bool Playing() const { return FOwn && FNow.Active; }
    /// "Playing", "Paused", "Paused — ▶ to continue", "Opening…", "Stopped"; empty while the
    /// block is hidden.
    QString StateText() const;
    /// The title's lines as drawn.
    QStringList TitleLines() const;
    TNowPlayingBar* TimeBar() const { return FTime; }
    TSleepMark* GetSleepMark() const { return FSleepMark; }
    TNextLine* GetNextLine() const { return FNextLine; }

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    TNowPlaying FNow;
    bool FOwn = false;
    QString FLastTitle; // of the album's song that played last
    bool FStale = false;
    TNowPlayingBar* FTime;
    TSleepMark* FSleepMark;
    TNextLine* FNextLine;
    mutable QString FLinesOf;
    mutable QStringList FLines;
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
