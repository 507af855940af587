#include "uPlayOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int NoRow = TPlayOrder::NoRow;

std::vector<std::string> Songs(int Count) {
    std::vector<std::string> Paths;
    for (int I = 0; I < Count; ++I)
        Paths.push_back("/music/Artist/Album/" + std::to_string(I + 1) + ".mp3");
    return Paths;
}

// Plays what follows, as the end of each song does, until nothing follows or Steps songs have
// played; the rows in the order they played.
std::vector<int> PlayOn(TPlayOrder& Order, int Steps) {
    std::vector<int> Played;
    for (int I = 0; I < Steps; ++I) {
        const int Row = Order.Following(Order.Current());
        if (Row == NoRow)
            break;
        EXPECT_EQ(Order.Following(Order.Current()), Row) << "asked twice, answered differently";
        Order.Play(Row);
        EXPECT_EQ(Order.Current(), Row);
        Played.push_back(Row);
    }
    return Played;
}

std::set<int> RowsFrom(int First, int Last) {
    std::set<int> Rows;
    for (int Row = First; Row <= Last; ++Row)
        Rows.insert(Row);
    return Rows;
}

struct THighlightCase {
    TRepeat Repeat;
    int Playing; // the row played before asking, or NoRow
    int Highlighted;
    int Following;
    int Next;
};

} // namespace

TEST(PlayOrder, ModesOffTheRowAfterTheHighlightedOneAndTheRepeatModes) {
    const THighlightCase Cases[] = {
        {TRepeat::None, NoRow, 0, 1, 1},
        {TRepeat::None, 0, 0, 1, 1},
        {TRepeat::None, 2, 3, 4, 4},
        {TRepeat::None, 3, 1, 2, 2}, // the highlight chooses, not the playing row
        {TRepeat::None, 4, 4, NoRow, NoRow},
        {TRepeat::None, 0, NoRow, NoRow, NoRow},
        {TRepeat::None, 0, 5, NoRow, NoRow},
        {TRepeat::Album, 2, 2, 3, 3},
        {TRepeat::Album, 4, 4, 0, 0},
        {TRepeat::One, 2, 0, 2, 1},
        {TRepeat::One, 4, 4, 4, NoRow},
        {TRepeat::One, NoRow, 1, 2, 2},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message()
                     << "repeat " << static_cast<int>(Case.Repeat) << ", playing " << Case.Playing
                     << ", highlighted " << Case.Highlighted);
        TPlayOrder Order(1);
        Order.SetSongs(Songs(5));
        Order.SetRepeat(Case.Repeat);
        Order.Play(Case.Playing);
        EXPECT_EQ(Order.Following(Case.Highlighted), Case.Following);
        EXPECT_EQ(Order.Next(Case.Highlighted), Case.Next);
    }
    EXPECT_EQ(TPlayOrder::NextRepeat(TRepeat::None), TRepeat::Album);
    EXPECT_EQ(TPlayOrder::NextRepeat(TRepeat::Album), TRepeat::One);
    EXPECT_EQ(TPlayOrder::NextRepeat(TRepeat::One), TRepeat::None);
}

TEST(PlayOrder, ModesOffPreviousIsTheRowBefore) {
    TPlayOrder Order(1);
    Order.SetSongs(Songs(4));
    EXPECT_EQ(Order.Previous(), NoRow);
    Order.Play(2);
    EXPECT_EQ(Order.Previous(), 1);
    Order.Play(0);
    EXPECT_EQ(Order.Previous(), NoRow);
}

// Over several rounds, seeds and album sizes: each round plays every song once, Previous is the
// song before in the round, and a new round never opens with the song that just ended.
TEST(PlayOrder, ShuffleRepeatAlbumPlaysEverySongOncePerRound) {
    std::set<std::vector<int>> FirstRounds;
    for (int Count : {1, 2, 3, 7}) {
        for (std::uint32_t Seed = 1; Seed <= 20; ++Seed) {
            SCOPED_TRACE(testing::Message() << Count << " songs, seed " << Seed);
            TPlayOrder Order(Seed);
            Order.SetSongs(Songs(Count));
            Order.SetRepeat(TRepeat::Album);
            Order.SetShuffle(true);
            int Last = NoRow;
            std::set<std::vector<int>> Rounds;
            for (int Round = 0; Round < 4; ++Round) {
                std::vector<int> Played;
                for (int I = 0; I < Count; ++I) {
                    const int Row = Order.Next(NoRow);
                    ASSERT_NE(Row, NoRow);
                    EXPECT_EQ(Order.Following(Order.Current()), Row);
                    Order.Play(Row);
                    EXPECT_EQ(Order.Previous(), I == 0 ? NoRow : Played.back());
                    Played.push_back(Row);
                }
                if (Count >= 2 && Last != NoRow) {
                    EXPECT_NE(Played.front(), Last);
                }
                Last = Played.back();
                EXPECT_EQ(std::set<int>(Played.begin(), Played.end()), RowsFrom(0, Count - 1));
                Rounds.insert(Played);
                if (Round == 0 && Count == 7)
                    FirstRounds.insert(Played);
            }
            // Each round is drawn anew.
            if (Count == 7) {
                EXPECT_GT(Rounds.size(), 1u);
            }
        }
    }
    // Twenty seeds give many orders, not the album's order or one fixed order.
    EXPECT_GT(FirstRounds.size(), 10u);
}

TEST(PlayOrder, ShuffleWithoutRepeatStopsAfterTheRound) {
    TPlayOrder Order(7);
    Order.SetSongs(Songs(6));
    Order.SetShuffle(true);
    const auto Played = PlayOn(Order, 20);
    EXPECT_EQ(std::set<int>(Played.begin(), Played.end()), RowsFrom(0, 5));
    EXPECT_EQ(Played.size(), 6u);
    EXPECT_EQ(Order.Following(0), NoRow);
    EXPECT_EQ(Order.Next(0), NoRow);
}

struct TShuffleOnCase {
    std::vector<int> Played; // the rows played in the album's order before shuffle is turned on
    std::set<int> Rest;      // the rows that follow then, in any order
};

TEST(PlayOrder, ShuffleTurnedOnKeepsTheSongAndDrawsFromTheUnplayed) {
    const TShuffleOnCase Cases[] = {
        {{}, RowsFrom(0, 7)},
        {{0, 1, 2}, RowsFrom(3, 7)},
        {{5, 6}, {0, 1, 2, 3, 4, 7}},
        {{7}, RowsFrom(0, 6)},
        // Every song played: a new round after the playing one.
        {{0, 1, 2, 3, 4, 5, 6, 7}, RowsFrom(0, 6)},
    };
    for (const auto& Case : Cases) {
        for (std::uint32_t Seed = 1; Seed <= 5; ++Seed) {
            SCOPED_TRACE(testing::Message()
                         << "after " << Case.Played.size() << " songs from "
                         << (Case.Played.empty() ? -1 : Case.Played.front()) << ", seed " << Seed);
            TPlayOrder Order(Seed);
            Order.SetSongs(Songs(8));
            for (int Row : Case.Played)
                Order.Play(Row);
            const int Playing = Order.Current();
            Order.SetShuffle(true);
            EXPECT_EQ(Order.Current(), Playing);
            if (Case.Played.size() >= 2 && Case.Played.size() < 8) {
                EXPECT_EQ(Order.Previous(), Case.Played[Case.Played.size() - 2]);
            }
            const auto Rest = PlayOn(Order, 20);
            EXPECT_EQ(Rest.size(), Case.Rest.size());
            EXPECT_EQ(std::set<int>(Rest.begin(), Rest.end()), Case.Rest);
        }
    }
}

TEST(PlayOrder, ShuffleNextAndPreviousWalkTheSameOrder) {
    TPlayOrder Order(3);
    Order.SetSongs(Songs(6));
    Order.SetShuffle(true);
    std::vector<int> Forward;
    for (int Row = Order.Next(0); Row != NoRow; Row = Order.Next(0)) {
        Order.Play(Row);
        Forward.push_back(Row);
    }
    ASSERT_EQ(Forward.size(), 6u);

    std::vector<int> Back{Order.Current()};
    for (int Row = Order.Previous(); Row != NoRow; Row = Order.Previous()) {
        Order.Play(Row);
        Back.push_back(Row);
    }
    EXPECT_EQ(Back, std::vector<int>(Forward.rbegin(), Forward.rend()));

    // Back at the round's start, Next goes the same way again.
    std::vector<int> Again{Order.Current()};
    for (int Row = Order.Next(0); Row != NoRow; Row = Order.Next(0)) {
        Order.Play(Row);
        Again.push_back(Row);
    }
    EXPECT_EQ(Again, Forward);
}

TEST(PlayOrder, EnterOnARowDuringShuffleComesNextTheRestKeepsItsOrder) {
    TPlayOrder Order(11);
    Order.SetSongs(Songs(8));
    Order.SetShuffle(true);
    const auto Start = PlayOn(Order, 3);
    std::vector<int> Ahead;
    {
        TPlayOrder Copy = Order;
        Ahead = PlayOn(Copy, 20);
    }
    ASSERT_EQ(Ahead.size(), 5u);

    // A song not played yet, from the middle of what is ahead.
    const int Chosen = Ahead[2];
    Order.Play(Chosen);
    EXPECT_EQ(Order.Current(), Chosen);
    EXPECT_EQ(Order.Previous(), Start.back());
    Ahead.erase(Ahead.begin() + 2);
    {
        TPlayOrder Copy = Order;
        EXPECT_EQ(PlayOn(Copy, 20), Ahead);
    }

    // A song played already, not the one before: it plays again, and what is ahead stays.
    Order.Play(Start.front());
    EXPECT_EQ(Order.Current(), Start.front());
    EXPECT_EQ(Order.Previous(), Chosen);
    EXPECT_EQ(PlayOn(Order, 20), Ahead);
}

TEST(PlayOrder, RepeatAlbumWithoutShuffleGoesRoundAndRound) {
    TPlayOrder Order(1);
    Order.SetSongs(Songs(5));
    Order.SetRepeat(TRepeat::Album);
    Order.Play(0);
    const auto Played = PlayOn(Order, 11);
    EXPECT_EQ(Played, (std::vector<int>{1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1}));
    // The second wrap began a new round: shuffle now draws from its unplayed songs only.
    Order.SetShuffle(true);
    EXPECT_EQ(Order.Current(), 1);
    EXPECT_EQ(Order.Previous(), 0);
    Order.SetRepeat(TRepeat::None);
    const auto Rest = PlayOn(Order, 20);
    EXPECT_EQ(std::set<int>(Rest.begin(), Rest.end()), RowsFrom(2, 4));
}

TEST(PlayOrder, RepeatOneWithShuffleRepeatsTheSongAndNextMovesOn) {
    TPlayOrder Order(5);
    Order.SetSongs(Songs(5));
    Order.SetShuffle(true);
    PlayOn(Order, 2);
    const int Playing = Order.Current();
    const int Before = Order.Previous();
    TPlayOrder Plain = Order;
    const int Ahead = Plain.Next(0);

    Order.SetRepeat(TRepeat::One);
    for (int I = 0; I < 3; ++I) {
        EXPECT_EQ(Order.Following(0), Playing);
        Order.Play(Order.Following(0));
    }
    EXPECT_EQ(Order.Previous(), Before);
    EXPECT_EQ(Order.Next(0), Ahead);
    Order.Play(Order.Next(0));
    EXPECT_EQ(Order.Following(0), Ahead);
}

TEST(PlayOrder, EmptySingleAndOutOfRangeAreSafe) {
    TPlayOrder Order(1);
    Order.SetSongs({});
    for (bool Shuffle : {false, true}) {
        Order.SetShuffle(Shuffle);
        Order.SetRepeat(TRepeat::Album);
        Order.Play(0);
        EXPECT_EQ(Order.Current(), NoRow);
        EXPECT_EQ(Order.Following(0), NoRow);
        EXPECT_EQ(Order.Next(NoRow), NoRow);
        EXPECT_EQ(Order.Previous(), NoRow);
        EXPECT_EQ(Order.Path(0), "");
        EXPECT_EQ(Order.RowOf(""), NoRow);
    }

    // One song, shuffled, repeated: it follows itself; without repeat nothing follows.
    Order.SetSongs(Songs(1));
    EXPECT_EQ(PlayOn(Order, 3), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(Order.Previous(), NoRow);
    Order.SetRepeat(TRepeat::None);
    EXPECT_EQ(Order.Following(0), NoRow);

    // A new album: nothing current, the modes kept, rows outside ignored.
    Order.SetSongs({"/a/1.mp3", "/a/2.mp3", "/a/1.mp3"});
    EXPECT_TRUE(Order.Shuffle());
    EXPECT_EQ(Order.Repeat(), TRepeat::None);
    EXPECT_EQ(Order.Current(), NoRow);
    Order.Play(-1);
    Order.Play(3);
    EXPECT_EQ(Order.Current(), NoRow);
    EXPECT_EQ(Order.Path(1), "/a/2.mp3");
    EXPECT_EQ(Order.Path(3), "");
    EXPECT_EQ(Order.RowOf("/a/1.mp3"), 0);
    EXPECT_EQ(Order.RowOf("/a/9.mp3"), NoRow);
    EXPECT_EQ(PlayOn(Order, 10).size(), 3u);
}
