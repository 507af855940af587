#pragma once

/// A number key in an artist list of 100,000 to its painted frame (the real program under
/// Xvfb, the key typed through XTEST), against a Down in the same list; and the listing of those
/// artists with articles to skip, against without.
void LetterJumpBench();
