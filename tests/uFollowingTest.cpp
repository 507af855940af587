/*
 * Checks the rules for what plays next without a player or a disk: songs are made-up paths and
 * albums are bare indexes. The first tests put a TPlayOrder into a given state (songs, then modes,
 * then the row played) and compare what WhatFollows answers: a row, an album to look for, or
 * nothing. The AlbumChoice tests cover the step after that, where Exclude leaves albums out and
 * repeated Take calls hand out the rest until NoRow. Seeds are passed in, so the tests of random
 * order run over known seeds and check what must hold for each of them.
 */
#include "uFollowing.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Stands for "none" among albums as well as rows: the TAlbumChoice tests expect Take to answer it
// when no album is left.
constexpr int NoRow = TPlayOrder::NoRow;

// The paths differ only in their number, so row 2 is ".../2.mp3". No such files are made; the
// order needs just the list.
TPlayOrder OrderOf(int Count, std::uint32_t Seed = 1) {
    TPlayOrder Order(Seed);
    std::vector<std::string> Paths;
    for (int I = 0; I < Count; ++I)
        Paths.push_back("/music/Artist/Album/" + std::to_string(I) + ".mp3");
    Order.SetSongs(Paths);
    return Order;
}

// A default-constructed TFollow is the answer that playback ends.
const TFollow Nothing;
// AlbumEnds is true for a row only when repeat album goes round, as in Row(0, true) after row 3 of
// four; moving on within the album leaves it false.
TFollow Row(int Row, bool AlbumEnds = false) {
    return {TFollow::Song, Row, TAfterAlbum::Stop, AlbumEnds};
}
// An album answer names no row and no particular album, only the way to look for one, and it
// counts as the end of the current album.
TFollow Album(TAfterAlbum After) {
    return {TFollow::Album, NoRow, After, true};
}

// The state for one call of WhatFollows and the answer expected. Name goes into the failure trace,
// so it should tell the cases apart.
struct TFollowCase {
    const char* Name;
    TAfterAlbum After;
    TRepeat Repeat;
    TSleep Sleep;
    TSongEnd End;
    int Playing; // a row of four, played with shuffle off
    // With shuffle off the next row is counted from here and not from Playing: playing 3 with the
    // highlight on 1 gives Row(2), and NoRow gives nothing at all, even with NextAlbum.
    int Highlighted;
    TFollow Expected;
};

constexpr auto Stop = TAfterAlbum::Stop, NextAlbum = TAfterAlbum::NextAlbum,
               RandomAlbum = TAfterAlbum::RandomAlbum;
constexpr auto ByItself = TSongEnd::ByItself, Skipped = TSongEnd::Skipped,
               AllFailed = TSongEnd::AlbumFailed;

} // namespace

// Pins which rule wins when several apply. Sleep after this song beats repeat one when the song
// ends by itself, but Next overrides both. Sleep after this album sets both repeats aside, so
// repeat one on row 1 moves on to row 2 and the album can reach its end. When every song failed,
// repeat album gives nothing rather than another round of the same songs.
TEST(Following, TheRowTheAlbumThatFollowsOrNothing) {
    // The failed cases stand on row 1 of four on purpose: the answer is the next album although
    // rows 2 and 3 come after it, because AlbumFailed speaks for the whole album.
    const TFollowCase Cases[] = {
        {"a middle song", NextAlbum, TRepeat::None, TSleep::Off, ByItself, 1, 1, Row(2)},
        {"the last song, Stop", Stop, TRepeat::None, TSleep::Off, ByItself, 3, 3, Nothing},
        {"the last song, NextAlbum", NextAlbum, TRepeat::None, TSleep::Off, ByItself, 3, 3,
         Album(NextAlbum)},
        {"the last song, RandomAlbum", RandomAlbum, TRepeat::None, TSleep::Off, ByItself, 3, 3,
         Album(RandomAlbum)},
        {"the highlight moved to the last row", NextAlbum, TRepeat::None, TSleep::Off, ByItself, 1,
         3, Album(NextAlbum)},
        {"the highlight moved back from the last row", NextAlbum, TRepeat::None, TSleep::Off,
         ByItself, 3, 1, Row(2)},
        {"no highlight", NextAlbum, TRepeat::None, TSleep::Off, ByItself, 3, NoRow, Nothing},
        {"Next on the last song", NextAlbum, TRepeat::None, TSleep::Off, Skipped, 3, 3,
         Album(NextAlbum)},
        {"repeat album goes round first", NextAlbum, TRepeat::Album, TSleep::Off, ByItself, 3, 3,
         Row(0, true)},
        {"repeat album, a middle song", NextAlbum, TRepeat::Album, TSleep::Off, ByItself, 1, 1,
         Row(2)},
        {"repeat one holds the last song", NextAlbum, TRepeat::One, TSleep::Off, ByItself, 3, 3,
         Row(3)},
        {"repeat one, Next moves on to the album after", NextAlbum, TRepeat::One, TSleep::Off,
         Skipped, 3, 3, Album(NextAlbum)},
        {"sleep after this song", NextAlbum, TRepeat::One, TSleep::AfterSong, ByItself, 1, 1,
         Nothing},
        {"sleep after this song, Next moves on", NextAlbum, TRepeat::None, TSleep::AfterSong,
         Skipped, 1, 1, Row(2)},
        {"sleep after this album, a middle song", NextAlbum, TRepeat::None, TSleep::AfterAlbum,
         ByItself, 1, 1, Row(2)},
        {"sleep after this album, the last song", NextAlbum, TRepeat::None, TSleep::AfterAlbum,
         ByItself, 3, 3, Nothing},
        {"sleep after this album, over repeat album", NextAlbum, TRepeat::Album, TSleep::AfterAlbum,
         ByItself, 3, 3, Nothing},
        {"sleep after this album, over repeat one", Stop, TRepeat::One, TSleep::AfterAlbum,
         ByItself, 1, 1, Row(2)},
        {"sleep in minutes changes nothing", NextAlbum, TRepeat::None, TSleep::Minutes15, ByItself,
         3, 3, Album(NextAlbum)},
        {"every song failed, NextAlbum", NextAlbum, TRepeat::None, TSleep::Off, AllFailed, 1, 1,
         Album(NextAlbum)},
        {"every song failed, RandomAlbum with repeat one", RandomAlbum, TRepeat::One, TSleep::Off,
         AllFailed, 1, 1, Album(RandomAlbum)},
        {"every song failed, Stop", Stop, TRepeat::None, TSleep::Off, AllFailed, 1, 1, Nothing},
        {"every song failed, repeat album", NextAlbum, TRepeat::Album, TSleep::Off, AllFailed, 1, 1,
         Nothing},
        {"every song failed, sleep after this album", NextAlbum, TRepeat::None, TSleep::AfterAlbum,
         AllFailed, 1, 1, Nothing},
        {"every song failed, sleep after this song", NextAlbum, TRepeat::None, TSleep::AfterSong,
         AllFailed, 1, 1, Album(NextAlbum)},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // A fresh order for each case keeps the repeat mode and current row of one case out of the
        // next.
        TPlayOrder Order = OrderOf(4);
        Order.SetRepeat(Case.Repeat);
        Order.Play(Case.Playing);
        // The sleep mode and the album setting are arguments, not part of the order, so only
        // repeat and the current row have to be set up beforehand.
        EXPECT_EQ(WhatFollows(Order, Case.Highlighted, Case.End, Case.After, Case.Sleep),
                  Case.Expected);
    }
}

// With shuffle the highlight chooses nothing: the album ends with the round.
TEST(Following, WithShuffleTheAlbumEndsWithTheRound) {
    for (std::uint32_t Seed = 1; Seed <= 5; ++Seed) {
        SCOPED_TRACE(Seed);
        TPlayOrder Order = OrderOf(4, Seed);
        Order.SetShuffle(true);
        // The order picks the first row of the round itself; passing NoRow as the highlight does
        // no harm while shuffle is on.
        Order.Play(Order.Next(NoRow));
        const TFollow Middle = WhatFollows(Order, NoRow, ByItself, NextAlbum, TSleep::Off);
        EXPECT_EQ(Middle, Row(Order.Following(NoRow)));
        // Plays the round out. Repeat album is set only further down, because this loop ends just
        // when Next answers NoRow.
        while (Order.Next(NoRow) != NoRow)
            Order.Play(Order.Next(NoRow));
        // Highlight 0 would lead to row 1 with shuffle off; here it changes nothing.
        EXPECT_EQ(WhatFollows(Order, 0, ByItself, NextAlbum, TSleep::Off), Album(NextAlbum));
        Order.SetRepeat(TRepeat::Album);
        const TFollow Round = WhatFollows(Order, 0, ByItself, NextAlbum, TSleep::Off);
        EXPECT_EQ(Round, Row(Order.Following(0), true));
        // The new round must not open with the song that has just ended, or it would be heard
        // twice running.
        EXPECT_NE(Round.Row, Order.Current());
    }
}

// The setting is read in any case but must otherwise match exactly: a trailing or inner space
// makes it no value at all, not Stop.
TEST(Following, SettingAndTheNextLine) {
    EXPECT_EQ(ParseAfterAlbum("Stop"), Stop);
    EXPECT_EQ(ParseAfterAlbum("nextalbum"), NextAlbum);
    EXPECT_EQ(ParseAfterAlbum("RANDOMALBUM"), RandomAlbum);
    for (const char* Wrong : {"", "Next", "NextAlbum ", "random album"})
        EXPECT_EQ(ParseAfterAlbum(Wrong), std::nullopt) << Wrong;

    EXPECT_EQ(NextText("Artist", "Album"), "Next: Artist \u2014 Album");
    const struct {
        int Position, Duration;
        bool Near;
    } Times[] = {{0, 0, false},  {50, 0, false}, {49, 60, false}, {50, 60, true},
                 {59, 60, true}, {60, 60, true}, {0, 10, true},   {0, 11, false}};
    // Near means 10 or less is left: 50 of 60 is near, 49 of 60 is not. A duration of 0 is never
    // near, whatever the position.
    for (const auto& Time : Times)
        EXPECT_EQ(NearTheEnd(Time.Position, Time.Duration), Time.Near)
            << Time.Position << " of " << Time.Duration;
}

// Takes go upwards from the album that ended and do not wrap round: with 5 albums and 1 ended,
// they are 2, 3, 4 and then NoRow.
TEST(AlbumChoice, NextAlbumGoesOnInTheGridsOrderAndStopsAtTheLast) {
    const struct {
        int Count, Ended;
        std::vector<int> Out, Takes;
    } Cases[] = {
        {5, 1, {}, {2, 3, 4, NoRow}},
        {5, 1, {2, 3}, {4, NoRow}},
        {5, 4, {}, {NoRow}},
        {1, 0, {}, {NoRow}},
        {3, NoRow, {}, {NoRow}}, // the album is not the artist's any
                                 // more
        {0, NoRow, {}, {NoRow}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Count << " albums, " << Case.Ended << " ended");
        TAlbumChoice Choice(NextAlbum, Case.Count, Case.Ended, 1);
        // Albums are left out before the first Take; with 2 and 3 out, the first answer after 1 is
        // 4.
        for (const int Album : Case.Out)
            Choice.Exclude(Album);
        std::vector<int> Takes;
        // Takes as many as the case lists. Each list ends with NoRow, so the stop itself is
        // checked too.
        for (size_t I = 0; I < Case.Takes.size(); ++I)
            Takes.push_back(Choice.Take());
        EXPECT_EQ(Takes, Case.Takes);
    }
    EXPECT_EQ(TAlbumChoice(Stop, 3, 0, 1).Take(), NoRow);
}

TEST(AlbumChoice, RandomAlbumTriesEachOnceAndTheEndedOneOnlyWhenNoneElseIsLeft) {
    for (std::uint32_t Seed = 1; Seed <= 20; ++Seed) {
        TAlbumChoice Choice(RandomAlbum, 4, 2, Seed);
        Choice.Exclude(0);
        std::vector<int> Takes;
        // Of albums 0 to 3, 0 is out and 2 has ended, so 1 and 3 come first in either order, then
        // 2, and the fourth Take shows that 2 is not offered twice.
        for (int I = 0; I < 4; ++I)
            Takes.push_back(Choice.Take());
        EXPECT_TRUE(Takes == (std::vector{1, 3, 2, NoRow}) ||
                    Takes == (std::vector{3, 1, 2, NoRow}))
            << "seed " << Seed;
    }
    // One album in the library: it again; not when it is left out (its songs all failed).
    TAlbumChoice One(RandomAlbum, 1, 0, 1);
    EXPECT_EQ(One.Take(), 0);
    EXPECT_EQ(One.Take(), NoRow);
    TAlbumChoice Failed(RandomAlbum, 1, 0, 1);
    Failed.Exclude(0);
    EXPECT_EQ(Failed.Take(), NoRow);
}

// The draw as the library's songs are learnt: an album without songs is left out and another
// drawn, so each album that has songs, other than the one that ended, comes as often.
TEST(AlbumChoice, RandomAlbumIsUniformAmongTheAlbumsWithSongs) {
    const std::vector<int> Songs = {3, 0, 2, 0, 5, 1, 0}; // of each album of the library
    // This album has a song, so it could be drawn, but it is kept back while 0, 2 or 4 is left.
    const int Ended = 5;
    std::map<int, int> Drawn;
    const int Draws = 6000;
    for (int Seed = 0; Seed < Draws; ++Seed) {
        TAlbumChoice Choice(RandomAlbum, static_cast<int>(Songs.size()), Ended,
                            static_cast<std::uint32_t>(Seed));
        int Album = Choice.Take();
        // Take does not repeat an album, so passing over those without songs comes to an end.
        while (Album != NoRow && Songs[static_cast<size_t>(Album)] == 0)
            Album = Choice.Take();
        ++Drawn[Album];
    }
    // Checked before the loop below, since reading a missing key of the map would add it. A NoRow
    // answer would show here as a fourth key.
    ASSERT_EQ(Drawn.size(), 3u);
    // Each of the three should come about 2000 times in 6000 draws; 1800 to 2200 is accepted.
    for (const int Album : {0, 2, 4})
        EXPECT_NEAR(Drawn[Album], Draws / 3, Draws / 30) << "album " << Album;
}
