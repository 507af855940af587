#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

/// What follows a song that ends by itself.
enum class TRepeat { None, Album, One };

/// The order an album's songs play in, with no player and no toolkit: the songs' paths by row,
/// the round's order (a permutation of the rows), the position of the current song in it, and
/// the modes. Paths, not items: a rescan frees the items, never these.
///
/// With shuffle off and repeat none, the song after the highlighted row follows and nothing
/// follows the last row; the highlight is the caller's, an input here. With shuffle on, the
/// highlight chooses nothing: each song plays once per round, in a random order.
class TPlayOrder {
public:
    static constexpr int NoRow = -1;

    explicit TPlayOrder(std::uint32_t Seed = std::random_device{}());

    /// A new album's songs, by row: nothing is current and a new round begins. The modes stay.
    void SetSongs(std::vector<std::string> Paths);
    int Count() const { return static_cast<int>(FPaths.size()); }
    /// The path of a row; empty outside the rows.
    const std::string& Path(int Row) const;
    /// The first row with that path; NoRow for none.
    int RowOf(const std::string& Path) const;

    /// The song of Row has started (the album's start, Enter on a row, Next, Previous, or the
    /// order's own pick): it is current and counts as played this round. With shuffle, the song
    /// played before the current one steps back to it (Previous); any other row is moved to just
    /// after the current song and becomes current, the rest of the round keeping its order. A
    /// row outside the rows is ignored.
    void Play(int Row);
    /// The row playing; NoRow before the first Play of an album.
    int Current() const;

    /// The row that follows the current song when it ends by itself, and so the one to queue:
    /// repeat one, the current row again; with shuffle, the round's next, and after its last a
    /// new round's first with repeat album (never the song that just played, where the album has
    /// two or more), else NoRow; without shuffle, the row after Highlighted, after the last the
    /// first with repeat album, else NoRow. Asking again gives the same row until something
    /// changes, and Play of it moves on to exactly that place (a new round begins with it).
    int Following(int Highlighted) const;
    /// What Next plays: as Following, but repeat one moves on as repeat none does.
    int Next(int Highlighted) const;
    /// What follows with repeat off, whatever it is: NoRow after the round's last song (without
    /// shuffle, after the last row); the album's end as far as the repeat modes go.
    int Onward(int Highlighted) const;
    /// What Previous plays within a song's first seconds: with shuffle the song played before
    /// the current one this round, without it the row before the current one; NoRow at the
    /// round's start (the caller starts the song again).
    int Previous() const;

    /// Turning shuffle on keeps the current song current and draws the rest of the round from
    /// the songs not played yet this round (a new round after the current song when none is
    /// left); off, the highlight rules again.
    void SetShuffle(bool On);
    bool Shuffle() const { return FShuffle; }
    void SetRepeat(TRepeat Mode) { FRepeat = Mode; }
    TRepeat Repeat() const { return FRepeat; }
    /// none -> album -> one -> none.
    static TRepeat NextRepeat(TRepeat Mode);

private:
    std::vector<std::string> FPaths;
    bool FShuffle = false;
    TRepeat FRepeat = TRepeat::None;
    // The round: the rows played so far in the order they played, up to and including the
    // current one at FPos, then the rows still to play (in the order they will, with shuffle).
    std::vector<int> FOrder;
    int FPos = NoRow;
    // With shuffle and the round played through, the round that follows, drawn ahead so that
    // asking what follows gives the same answer until it plays.
    std::vector<int> FNextRound;
    std::mt19937 FRandom;

    int Advance(int Highlighted, bool Wrap) const;
    int IndexOf(int Row) const;
    bool RoundDone() const { return Count() > 0 && FPos == Count() - 1; }
    void DrawNextRound();
    void Settle();
};
