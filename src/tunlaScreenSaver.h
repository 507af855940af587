#pragma once

#include "platform/system/XBlanking.h"
#include "tunlaNowPlaying.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <memory>

class QKeyEvent;

/// A dark window over the whole display after a while without a key: black, with the song
/// playing (its cover, small, and "Artist — Song" in dim text) at a place that moves every
/// minute, so that no part of a television stays lit in one place. The music plays on.
class TScreenSaver : public QWidget {
public:
    /// Seconds without a key before the screen goes dark when none are set.
    static constexpr int DefaultSeconds = 300;
    static constexpr int MoveSeconds = 60;
    /// How long showing the saver waits for the cover to be read before it shows without it.
    static constexpr int ArtGraceMs = 100;

    TScreenSaver();
    ~TScreenSaver() override;

    /// 0: never. Counts from now.
    void SetTimeout(int Seconds);
    int Timeout() const { return FTimeout; }
    bool Active() const { return isVisible(); }

    /// Every key press of the program passes here first. While the saver is up the key wakes
    /// the screen; true when that is all it does: a play or volume key also acts, any other key
    /// is spent on waking.
    bool KeyPressed(const QKeyEvent& Event);
    void Start();
    void Wake();
    /// While held (a video plays) the screen never goes dark; let go, the wait starts again.
    void SetHeld(bool Held);

    /// What plays, and its cover file (empty for none).
    void ShowNowPlaying(const TNowPlaying& Now, const std::string& ArtFile);
    /// Moves what is drawn to its next place.
    void MoveOn();
    /// Where the cover and the line are drawn; empty while only black is.
    QRect ContentRect() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    QSize ContentSize() const;
    void LoadArt();

    int FTimeout = DefaultSeconds;
    bool FHeld = false;
    QTimer FIdle, FMove;
    int FPlace = 0;
    bool FPlaying = false;
    QString FLine;
    std::string FArtFile, FArtLoaded;
    QImage FArt;
    std::uint64_t FArtTicket = 0;                 // the cover's read, while it runs
    std::unique_ptr<TXBlankingOff> FXBlankingOff; // while the saver is on
};
