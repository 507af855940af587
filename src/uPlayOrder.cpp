#include "uPlayOrder.h"

#include <algorithm>
#include <numeric>
#include <utility>

TPlayOrder::TPlayOrder(std::uint32_t Seed) : FRandom(Seed) {}

void TPlayOrder::SetSongs(std::vector<std::string> Paths) {
    FPaths = std::move(Paths);
    FOrder.resize(FPaths.size());
    std::iota(FOrder.begin(), FOrder.end(), 0);
    FPos = NoRow;
    if (FShuffle)
        std::shuffle(FOrder.begin(), FOrder.end(), FRandom);
    FNextRound.clear();
    Settle();
}

const std::string& TPlayOrder::Path(int Row) const {
    static const std::string None;
    return Row >= 0 && Row < Count() ? FPaths[Row] : None;
}

int TPlayOrder::RowOf(const std::string& Path) const {
    auto It = std::find(FPaths.begin(), FPaths.end(), Path);
    return It == FPaths.end() ? NoRow : static_cast<int>(It - FPaths.begin());
}

void TPlayOrder::Play(int Row) {
    if (Row < 0 || Row >= Count())
        return;
    auto At = [this](int Index) { return FOrder.begin() + Index; };
    if (FShuffle && FRepeat == TRepeat::Album && RoundDone() && !FNextRound.empty() &&
        Row == FNextRound.front()) {
        FOrder = std::move(FNextRound);
        FNextRound.clear();
        FPos = 0;
    } else if (Row == Current()) {
        // Repeat one, or Enter on the playing row: the round stays as it is.
    } else if (int Index = IndexOf(Row); FShuffle && Index == FPos - 1) {
        --FPos;
    } else if (!FShuffle && Index <= FPos) {
        // Played already: the album goes round again from here, so a later shuffle draws from
        // this round's songs only.
        std::rotate(At(0), At(Index), At(Index + 1));
        FPos = 0;
    } else if (Index > FPos) {
        std::rotate(At(FPos + 1), At(Index), At(Index + 1));
        ++FPos;
    } else {
        // An earlier song of the round again: it leaves its place, so the round still holds
        // each song once.
        std::rotate(At(Index), At(Index + 1), At(FPos + 1));
    }
    Settle();
}

int TPlayOrder::Current() const {
    return FPos == NoRow ? NoRow : FOrder[FPos];
}

int TPlayOrder::Following(int Highlighted) const {
    if (FRepeat == TRepeat::One && Current() != NoRow)
        return Current();
    return Next(Highlighted);
}

int TPlayOrder::Next(int Highlighted) const {
    return Advance(Highlighted, FRepeat == TRepeat::Album);
}

int TPlayOrder::Onward(int Highlighted) const {
    return Advance(Highlighted, false);
}

int TPlayOrder::Advance(int Highlighted, bool Wrap) const {
    if (FShuffle) {
        if (FPos + 1 < Count())
            return FOrder[FPos + 1];
        return Wrap && !FNextRound.empty() ? FNextRound.front() : NoRow;
    }
    if (Highlighted < 0 || Highlighted >= Count())
        return NoRow;
    if (Highlighted + 1 < Count())
        return Highlighted + 1;
    return Wrap ? 0 : NoRow;
}

int TPlayOrder::Previous() const {
    if (FShuffle)
        return FPos >= 1 ? FOrder[FPos - 1] : NoRow;
    return Current() > 0 ? Current() - 1 : NoRow;
}

void TPlayOrder::SetShuffle(bool On) {
    if (On == FShuffle)
        return;
    FShuffle = On;
    if (On && RoundDone()) {
        // Every song has played: the current one opens a new round, the others follow it.
        std::rotate(FOrder.begin(), FOrder.begin() + FPos, FOrder.begin() + FPos + 1);
        FPos = 0;
    }
    if (On)
        std::shuffle(FOrder.begin() + (FPos + 1), FOrder.end(), FRandom);
    Settle();
}

TRepeat TPlayOrder::NextRepeat(TRepeat Mode) {
    switch (Mode) {
    case TRepeat::None:
        return TRepeat::Album;
    case TRepeat::Album:
        return TRepeat::One;
    case TRepeat::One:
        break;
    }
    return TRepeat::None;
}

int TPlayOrder::IndexOf(int Row) const {
    return static_cast<int>(std::find(FOrder.begin(), FOrder.end(), Row) - FOrder.begin());
}

void TPlayOrder::DrawNextRound() {
    FNextRound = FOrder;
    std::shuffle(FNextRound.begin(), FNextRound.end(), FRandom);
    // Swapping the song just played away from the front, to a place chosen at random, keeps
    // every other order equally likely.
    if (Count() >= 2 && FNextRound.front() == Current()) {
        std::uniform_int_distribution<int> Place(1, Count() - 1);
        std::swap(FNextRound.front(), FNextRound[Place(FRandom)]);
    }
}

void TPlayOrder::Settle() {
    if (!FShuffle || !RoundDone())
        FNextRound.clear();
    else if (FNextRound.empty() || (Count() >= 2 && FNextRound.front() == Current()))
        DrawNextRound();
}
