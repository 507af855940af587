#pragma once

/// Start-up: the real program's start to its first painted main screen, on Qt's offscreen
/// platform and under Xvfb, and its peak memory 2 s after the start, each against a same-work
/// program (the main screen's picture and captions in one plain window).
void StartupCostBench();

/// Start-up under Xvfb at 1920 x 1080 with FillScreen, against the same display without it
/// (the screens at 800 x 600); and the peak memory after a walk through the four screens at
/// 3840 x 2160, with and without.
void StartupFillBench();
