#pragma once

#include "uPlayOrder.h"
#include "uSleepTimer.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

// What follows the song playing: a row of its album, the album that follows it, or nothing; with
// no player, no toolkit and no library. The album screen asks, and queues what it is told.

/// What follows an album that has ended by itself.
enum class TAfterAlbum {
    Stop,        // nothing
    NextAlbum,   // the artist's next album, in the grid's order; after the last, nothing
    RandomAlbum, // an album of the whole library, drawn, never the one that ended where another is
};

/// The setting's text, "Stop", "NextAlbum" or "RandomAlbum" in any letter case; nothing for any
/// other.
std::optional<TAfterAlbum> ParseAfterAlbum(std::string_view Text);

/// How the song playing makes way.
enum class TSongEnd {
    ByItself,    // it played to its end
    Skipped,     // Next, or the song could not be played: repeat one moves on
    AlbumFailed, // every song of the album tried since one last sounded could not be played
};

struct TFollow {
    enum TKind { Nothing, Song, Album };
    TKind Kind = Nothing;
    /// Kind Song: the row of the album playing (with repeat album, a new round's first).
    int Row = TPlayOrder::NoRow;
    /// Kind Album: which album follows, NextAlbum or RandomAlbum.
    TAfterAlbum After = TAfterAlbum::Stop;
    /// The song playing is the album's last and something follows it: "Next: …" is shown.
    bool AlbumEnds = false;
    bool operator==(const TFollow&) const = default;
};

/// What follows the song playing in Order, the selection on Highlighted, as the modes, the
/// setting and the sleep key have it. The repeat modes come first: an album that goes round
/// never ends. Sleep after this song stops at its end; after this album, at the album's end
/// (the repeat modes taken as off meanwhile). A selection outside the rows with shuffle off is
/// no album's end: nothing follows.
TFollow WhatFollows(const TPlayOrder& Order, int Highlighted, TSongEnd End, TAfterAlbum After,
                    TSleep Sleep);

/// "Next: Artist — Album".
std::string NextText(const std::string& Artist, const std::string& Album);
/// Whether a song of Duration seconds (0: unknown) is at Position within its last seconds, when
/// what follows an album's end is shown.
bool NearTheEnd(int Position, int Duration);
inline constexpr int NearTheEndSeconds = 10;

/// The album that follows one that ended, among Count albums (the artist's in the grid's order
/// for NextAlbum, the whole library's for RandomAlbum), as the albums' songs are learnt: each
/// album it offers is tried once; one without a song to play is left out and the next one asked
/// for. RandomAlbum draws uniformly from the albums not left out, never Ended unless no other is
/// left.
class TAlbumChoice {
public:
    /// Ended: the index of the album that ended; NoRow when it is not among them.
    TAlbumChoice(TAfterAlbum After, int Count, int Ended, std::uint32_t Seed);

    /// Leaves an album out: it was tried since a song last sounded, or it holds no song.
    void Exclude(int Album);
    /// The album to try next, left out from then on; NoRow when none is left.
    int Take();

private:
    TAfterAlbum FAfter;
    int FEnded;
    int FNext; // NextAlbum: where the search goes on
    std::vector<bool> FOut;
    std::mt19937 FRandom;
};
