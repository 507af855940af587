#pragma once

/// The first key: Enter on MUSIC the moment the main menu has the focus, and the moment its
/// first frame is out, to the artist list's first painted frame, in the real program under Xvfb
/// with the key typed through XTEST; against the same key 2 s after the start.
void FirstKeyBench();
