#pragma once

#include <string>

struct mpv_handle;

/// A bare libmpv player, set up as the program's own is (null audio output, no video, no
/// configuration files, no scripts): the reference that the program's playback is measured
/// against.
class TBareMpv {
public:
    /// Throws std::runtime_error when libmpv cannot be started.
    TBareMpv();
    ~TBareMpv();
    TBareMpv(const TBareMpv&) = delete;
    TBareMpv& operator=(const TBareMpv&) = delete;

    /// "loadfile Path Mode" ("replace" or "append"). Throws std::runtime_error.
    void LoadFile(const std::string& Path, const char* Mode);
    /// "stop": ends playback and empties the playlist. Throws std::runtime_error.
    void Stop();
    /// Returns once mpv's core has handled everything asked of it before (it may be busy, e.g.
    /// playing out the audio left in its buffers after a file ended).
    void Sync();
    /// Waits for the next event of kind EventId (an mpv_event_id), skipping others; for an end
    /// of file only one with the reason EndReason (an mpv_end_file_reason) counts, unless it
    /// is -1. Returns the time it arrived (NowMs), or -1 after TimeoutMs.
    double WaitForEvent(int EventId, int TimeoutMs, int EndReason = -1);
    /// The core, for another client of it to watch.
    mpv_handle* Handle() const { return FMpv; }

private:
    void Command(const char* const* Args);

    mpv_handle* FMpv = nullptr;
};
