#pragma once

/// Start-up: the real program's start to its first painted main screen, on Qt's offscreen
/// platform and under Xvfb, and its peak memory 2 s after the start, each against a same-work
/// program (the main screen's picture and captions in one plain window).
void StartupCostBench();
