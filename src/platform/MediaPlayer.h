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

    explicit TMediaPlayer(QWidget* Parent = nullptr);
    ~TMediaPlayer() override;

    /// Plays a local file (a path, never read as a URL, a protocol or an option). Throws
    /// EPlayerError when the player refuses it.
    void SetFileName(const std::string& FileName);
    int PlayState() const { return FState; }

    TEvent<int, int> OnPlayStateChange;

private:
    Q_INVOKABLE void DrainEvents();
    void ChangeState(int NewState);

    mpv_handle* FMpv = nullptr;
    std::int64_t FCurrentEntry = -1; // mpv's playlist entry id of the file now playing
    int FState = psStopped;
};
