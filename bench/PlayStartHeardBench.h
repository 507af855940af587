#pragma once

/// The heard start: Enter on an album's tile to the first audio out of its first song, as a
/// second client of the program's own mpv core sees it, from idle and while another album plays;
/// against a bare libmpv's loadfile of the same file to the same moment. Needs the program's
/// screens made and the main screen shown.
void PlayStartHeardBench();
