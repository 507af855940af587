/*
 * Drives a sleep timer through a clock the tests own, so minutes pass without waiting. Each test
 * hands the timer a lambda that reads a local `Now` by reference; assigning to `Now` moves time,
 * and the next query sees it. One test walks the full cycle of presses, the other follows a single
 * countdown to its end and beyond.
 */
#include "uSleepTimer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

constexpr std::int64_t Minute = 60'000;

} // namespace

TEST(SleepTimer, EachPressStepsAndSaysWhatItSet) {
    std::int64_t Now = 1000;
    TSleepTimer Timer([&] { return Now; });
    const struct {
        TSleep Mode;
        const char* Note;
        const char* Mark;
    } Steps[] = {
        {TSleep::AfterSong, "Sleep after this song", "song"},
        {TSleep::AfterAlbum, "Sleep after this album", "album"},
        {TSleep::Minutes15, "Sleep in 15 minutes", "15 min"},
        {TSleep::Minutes30, "Sleep in 30 minutes", "30 min"},
        {TSleep::Minutes60, "Sleep in 60 minutes", "60 min"},
        {TSleep::Minutes90, "Sleep in 90 minutes", "90 min"},
        {TSleep::Off, "Sleep off", ""},
    };
    EXPECT_EQ(Timer.Mode(), TSleep::Off);
    for (const auto& Step : Steps) {
        Now += 7 * Minute; // the minutes count from the press that set them
        Timer.Step();
        EXPECT_EQ(Timer.Mode(), Step.Mode);
        EXPECT_EQ(Timer.Note(), Step.Note);
        EXPECT_EQ(Timer.Mark(), Step.Mark);
        EXPECT_FALSE(Timer.Due());
        EXPECT_EQ(Timer.Level(), 1.0);
    }
    // The last press came round to Off, where -1 stands for no countdown and no change to wait
    // for.
    EXPECT_EQ(Timer.LeftMs(), -1);
    EXPECT_EQ(Timer.MsToNextChange(100), -1);
}

// The minutes as the clock runs: the mark counts whole minutes up, the last ten seconds fade,
// and the end is due.
TEST(SleepTimer, MinutesRunOnTheClockAndFadeAtTheEnd) {
    std::int64_t Now = 0;
    TSleepTimer Timer([&] { return Now; });
    // From Off, three presses pass song and album and land on 15 minutes, counted from time 0.
    for (int I = 0; I < 3; ++I)
        Timer.Step();
    ASSERT_EQ(Timer.Mode(), TSleep::Minutes15);
    const struct {
        std::int64_t At;
        const char* Mark;
        double Level;
        bool Due;
        // The wait ends at the nearest change: at 14 minutes 60'000 ms are left, and the fade
        // starts in 50'000. While fading it is the 250 passed in, cut to what is left, so 100 at
        // the end.
        std::int64_t NextChange;
    } Times[] = {
        {0, "15 min", 1.0, false, Minute},
        {1, "15 min", 1.0, false, Minute - 1},
        {Minute, "14 min", 1.0, false, Minute},
        {14 * Minute - 1, "2 min", 1.0, false, 1},
        {14 * Minute, "1 min", 1.0, false, Minute - 10'000},
        {15 * Minute - 10'000, "1 min", 1.0, false, 250},
        {15 * Minute - 5'000, "1 min", 0.5, false, 250},
        {15 * Minute - 100, "1 min", 0.01, false, 100},
        {15 * Minute, "1 min", 0.0, true, 0},
        {16 * Minute, "1 min", 0.0, true, 0},
    };
    for (const auto& Time : Times) {
        SCOPED_TRACE(Time.At);
        Now = Time.At;
        EXPECT_EQ(Timer.Mark(), Time.Mark);
        EXPECT_DOUBLE_EQ(Timer.Level(), Time.Level);
        EXPECT_EQ(Timer.Due(), Time.Due);
        EXPECT_EQ(Timer.MsToNextChange(250), Time.NextChange);
    }
    // Set again, it counts from this press.
    for (int I = 0; I < 7; ++I)
        Timer.Step();
    // Seven presses are one whole cycle, so the mode is the same but the countdown is new, though
    // the clock stands past the old end.
    EXPECT_EQ(Timer.Mode(), TSleep::Minutes15);
    EXPECT_EQ(Timer.LeftMs(), 15 * Minute);
    Timer.Clear();
    EXPECT_EQ(Timer.Mode(), TSleep::Off);
    EXPECT_FALSE(Timer.Due());
}
