/*
 * Decides what plays next from the play order, the settings and plain indices. WhatFollows answers
 * for the end of one song with a row, an album or nothing; where it is an album, a TAlbumChoice
 * picks which. Its user first calls Exclude for albums known to be unfit, then Take until an album
 * proves playable, and since Take marks what it hands out, no index comes twice.
 */
#include "uFollowing.h"

#include <algorithm>
#include <cctype>

std::optional<TAfterAlbum> ParseAfterAlbum(std::string_view Text) {
    // Both ranges are given with their ends, so the lengths must match too: "Stops" is not "Stop".
    // The casts keep tolower defined for bytes above 127.
    const auto Is = [Text](std::string_view Name) {
        return std::equal(Text.begin(), Text.end(), Name.begin(), Name.end(), [](char A, char B) {
            return std::tolower(static_cast<unsigned char>(A)) ==
                   std::tolower(static_cast<unsigned char>(B));
        });
    };
    if (Is("Stop"))
        return TAfterAlbum::Stop;
    if (Is("NextAlbum"))
        return TAfterAlbum::NextAlbum;
    if (Is("RandomAlbum"))
        return TAfterAlbum::RandomAlbum;
    return std::nullopt;
}

TFollow WhatFollows(const TPlayOrder& Order, int Highlighted, TSongEnd End, TAfterAlbum After,
                    TSleep Sleep) {
    const TFollow Nothing;
    const auto AlbumEnd = [&] {
        if (Sleep == TSleep::AfterAlbum || After == TAfterAlbum::Stop)
            return Nothing;
        return TFollow{TFollow::Album, TPlayOrder::NoRow, After, true};
    };
    // A skipped song does not trigger this stop: the sleep key then waits for the end of the song
    // that follows.
    if (End == TSongEnd::ByItself && Sleep == TSleep::AfterSong)
        return Nothing;
    // With repeat album the same failing songs would go round without end, so playing stops
    // instead.
    if (End == TSongEnd::AlbumFailed)
        return Order.Repeat() == TRepeat::Album ? Nothing : AlbumEnd();
    if (!Order.Shuffle() && (Highlighted < 0 || Highlighted >= Order.Count()))
        return Nothing;
    // Serves twice: as the row itself while sleep waits for the album's end, and below to tell a
    // new round from a plain step to a later row.
    const int Onward = Order.Onward(Highlighted);
    int Row = Onward;
    if (Sleep != TSleep::AfterAlbum)
        Row = End == TSongEnd::ByItself ? Order.Following(Highlighted) : Order.Next(Highlighted);
    if (Row == TPlayOrder::NoRow)
        return AlbumEnd();
    // Only a new round ends the album: repeat one holds it on the song.
    const bool Round = Onward == TPlayOrder::NoRow && Order.Repeat() == TRepeat::Album;
    return TFollow{TFollow::Song, Row, TAfterAlbum::Stop, Round};
}

std::string NextText(const std::string& Artist, const std::string& Album) {
    return "Next: " + Artist + " \u2014 " + Album;
}

bool NearTheEnd(int Position, int Duration) {
    // A song of 200 seconds is near its end from position 190 on.
    return Duration > 0 && Duration - Position <= NearTheEndSeconds;
}

// FNext is computed from FEnded, which must therefore stay declared before it. With five albums
// and Ended 2, the search for the next album starts at 3.
TAlbumChoice::TAlbumChoice(TAfterAlbum After, int Count, int Ended, std::uint32_t Seed)
    : FAfter(After), FEnded(Ended >= 0 && Ended < Count ? Ended : TPlayOrder::NoRow),
      FNext(FEnded + 1), FOut(static_cast<size_t>(std::max(0, Count)), false), FRandom(Seed) {
    // The next album of an artist is one after the album that ended, which it must be among.
    if (After == TAfterAlbum::NextAlbum && FEnded == TPlayOrder::NoRow)
        FNext = Count;
}

void TAlbumChoice::Exclude(int Album) {
    if (Album >= 0 && Album < static_cast<int>(FOut.size()))
        FOut[static_cast<size_t>(Album)] = true;
}

int TAlbumChoice::Take() {
    const int Count = static_cast<int>(FOut.size());
    int Album = TPlayOrder::NoRow;
    if (FAfter == TAfterAlbum::NextAlbum) {
        // FNext only moves forward, so an album passed over here is not looked at again.
        while (FNext < Count && FOut[static_cast<size_t>(FNext)])
            ++FNext;
        if (FNext < Count)
            Album = FNext++;
    } else if (FAfter == TAfterAlbum::RandomAlbum) {
        const auto Left = [&](int I) { return !FOut[static_cast<size_t>(I)] && I != FEnded; };
        int Choices = 0;
        for (int I = 0; I < Count; ++I)
            Choices += Left(I);
        if (Choices > 0) {
            // Pick counts down over the albums left. With five albums, 1 ended and 3 left out, the
            // ones left are 0, 2 and 4, and a Pick of 1 gives album 2.
            int Pick = std::uniform_int_distribution<int>(0, Choices - 1)(FRandom);
            for (int I = 0; I < Count && Album == TPlayOrder::NoRow; ++I)
                if (Left(I) && Pick-- == 0)
                    Album = I;
        } else if (FEnded != TPlayOrder::NoRow && !FOut[static_cast<size_t>(FEnded)]) {
            // The only album left with songs to play is the one that ended.
            Album = FEnded;
        }
    }
    // When nothing was found, the range check in Exclude ignores the NoRow passed to it.
    Exclude(Album);
    return Album;
}
