#pragma once

#include <cstdint>
#include <functional>
#include <string>

/// When playing stops by itself, as the sleep key sets it.
enum class TSleep { Off, AfterSong, AfterAlbum, Minutes15, Minutes30, Minutes60, Minutes90 };

/// The sleep key's steps and the minutes it counts, with no player and no toolkit: the clock is
/// given, so that a test can move it. The minutes run on whatever happens to the songs (a pause
/// does not hold them); in their last FadeMs the volume's share goes from 1 down to 0.
class TSleepTimer {
public:
    /// Milliseconds of a clock that never goes back.
    using TClock = std::function<std::int64_t()>;
    static constexpr std::int64_t FadeMs = 10'000;

    /// Without a clock, the monotonic clock.
    explicit TSleepTimer(TClock Clock = {});

    /// The key: off -> after this song -> after this album -> 15 -> 30 -> 60 -> 90 minutes ->
    /// off. Minutes count from the press.
    void Step();
    /// Off, whatever it was: it has stopped what it was set for.
    void Clear() { FMode = TSleep::Off; }
    TSleep Mode() const { return FMode; }
    bool Minutes() const;
    /// What is left of the minutes, never below 0; -1 in the other modes.
    std::int64_t LeftMs() const;
    /// The minutes have run out.
    bool Due() const { return Minutes() && LeftMs() == 0; }
    /// The share of the volume to play at: 1, and over the minutes' last FadeMs down to 0.
    double Level() const;
    /// How long until the mark, the level or Due next changes, with the level stepping every
    /// FadeStepMs; -1 when nothing will.
    std::int64_t MsToNextChange(std::int64_t FadeStepMs) const;

    /// What the key did, shown for a moment: "Sleep after this song", "Sleep in 15 minutes",
    /// "Sleep off".
    std::string Note() const;
    /// The mark kept while set: "song", "album", or the whole minutes left, counted up ("15
    /// min", and "1 min" in the last one); empty while off.
    std::string Mark() const;

private:
    TClock FClock;
    TSleep FMode = TSleep::Off;
    std::int64_t FEnd = 0; // on the clock, in the minutes modes
};
