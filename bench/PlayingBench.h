#pragma once

/// What playing an album costs the program (Xvfb), beside a bare libmpv player with the same
/// player options playing the same songs: memory while it plays and after it, processor time
/// and wake-ups while it plays.
void PlayingBench();
