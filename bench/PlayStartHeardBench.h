#pragma once

#include <string>

/// The heard start: Enter on an album's tile to the first audio out of its first song, as a
/// second client of the program's own mpv core sees it, from idle and while another album plays;
/// against a bare libmpv's loadfile of the same file to the same moment. Needs the program's
/// screens made and the main screen shown.
void PlayStartHeardBench();

/// A song as the heard start watches for it: the path the core names while it plays (with
/// Prefix, the start of it), and what the bare libmpv is given to load.
struct THeardSong {
    std::string Watched;
    std::string Loaded;
    bool Prefix = false;
};

/// The medians, in ms, of the heard start from idle and while another album plays, of the
/// program and of the bare libmpv.
struct THeardStart {
    double ProgramIdle, BareIdle, ProgramSwitching, BareSwitching;
};

/// The heard start of the grid's bound artist, whose tile 0 holds Timed and tile 1 Other, over
/// Rounds interleaved rounds of the four runs (the first a warm-up); the spread of each run's
/// samples goes to standard error, headed Name.
THeardStart MeasureHeardStart(const char* Name, const THeardSong& Timed, const THeardSong& Other,
                              int Rounds);
