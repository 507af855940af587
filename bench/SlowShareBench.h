#pragma once

/// The music folder behind the test file system (tunla-slowfs), as on a file server:
/// key-answer-during-slow-listing-ms, Back typed on the artist list while its listing waits
/// 2.5 s a request, to the main menu's painted frame, in the real program under Xvfb; and
/// listing-requests-per-folder, the requests the server sees for the listing of a folder of
/// 100 entries, against looking up each entry. Skipped, saying why, where FUSE cannot be
/// mounted.
void SlowShareBench();
