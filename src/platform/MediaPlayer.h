#pragma once

#include "platform/NotifyEvent.h"

#include <QWidget>
#include <cstdint>
#include <string>

struct mpv_handle;

/// The media player control, on libmpv: audio only, one instance for the run. Writing FileName
/// starts that file at once, replacing the one playing. OnPlayStateChange reports 0 -> 2 when a
/// file starts playing and 2 -> 0 when the file now playing has played to its end (never for a
/// file that a new one replaces, never for an error, never for an earlier file), always on the
/// user-interface thread.
class TMediaPlayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int psStopped = 0;
    static constexpr int psPlaying = 2;

    /// An idle player; libmpv starts once the screen holding the player is first drawn, or at
    /// the first file given, whichever comes first. The audio output and device come from an
    /// mpv-syntax file of the program's own, the first that exists of
    /// $XDG_CONFIG_HOME/tunla/mpv.conf (by default
    /// ~/.config/tunla/mpv.conf) and tunla/mpv.conf in each of $XDG_CONFIG_DIRS (by default
    /// /etc/xdg), e.g. "audio-device=alsa/hdmi:CARD=PCH,DEV=0" or "ao=pulse"; that file cannot
    /// turn on video, windows, scripts or network helpers.
    explicit TMediaPlayer(QWidget* Parent = nullptr);
    /// Ends playback.
    ~TMediaPlayer() override;

    /// Starts libmpv now if it has not started yet. Sets LC_NUMERIC to "C". Throws EPlayerError
    /// when libmpv cannot be loaded or started.
    Q_INVOKABLE void Start();

    /// Plays a local file (a path, never read as a URL, a protocol or an option). Throws
    /// EPlayerError when the player cannot start or refuses it.
    void SetFileName(const std::string& FileName);
    int PlayState() const { return FState; }
    /// The file last given, as given, and how many files have been given so far.
    const std::string& FileName() const { return FFileName; }
    std::uint64_t FileCount() const { return FRequest; }
    /// One of mpv's properties as text, empty when it has none; for diagnostics. Throws nothing.
    std::string MpvProperty(const char* Name) const;

    TEvent<int, int> OnPlayStateChange;

protected:
    void showEvent(QShowEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    Q_INVOKABLE void DrainEvents();
    void ChangeState(int NewState);

    mpv_handle* FMpv = nullptr;
    std::int64_t FCurrentEntry = -1; // mpv's playlist entry id of the file now playing
    std::int64_t FLoadingEntry = -1; // the entry of mpv's last start-file event
    std::int64_t FLoadedEntry = -1;  // the entry of mpv's last file-loaded event
    std::uint64_t FRequest = 0;      // the last loadfile sent
    std::string FFileName;
    int FState = psStopped;
};
