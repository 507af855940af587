#pragma once

/// screen-saver-cpu-share: the processor share of one core the program uses while a song plays
/// under the screen saver, less the share it uses playing the same song on the album screen.
void ScreenSaverBench();
