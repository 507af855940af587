/*
 * Steps through the sleep modes and turns an end time on the clock into the time left, the
 * volume's share and the texts shown. Step sets that end, FEnd, in the minutes modes alone; LeftMs
 * measures it against the clock at each call, and the level, the next wait and the mark's minutes
 * follow from LeftMs. No timer runs here, so a caller has to ask again.
 */
#include "uSleepTimer.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::int64_t MinuteMs = 60'000;

int MinutesOf(TSleep Mode) {
    switch (Mode) {
    case TSleep::Minutes15:
        return 15;
    case TSleep::Minutes30:
        return 30;
    case TSleep::Minutes60:
        return 60;
    case TSleep::Minutes90:
        return 90;
    default:
        return 0;
    }
}

std::int64_t SteadyMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

TSleepTimer::TSleepTimer(TClock Clock) : FClock(Clock ? std::move(Clock) : TClock(SteadyMs)) {}

void TSleepTimer::Step() {
    switch (FMode) {
    case TSleep::Off:
        FMode = TSleep::AfterSong;
        break;
    case TSleep::AfterSong:
        FMode = TSleep::AfterAlbum;
        break;
    case TSleep::AfterAlbum:
        FMode = TSleep::Minutes15;
        break;
    case TSleep::Minutes15:
        FMode = TSleep::Minutes30;
        break;
    case TSleep::Minutes30:
        FMode = TSleep::Minutes60;
        break;
    case TSleep::Minutes60:
        FMode = TSleep::Minutes90;
        break;
    case TSleep::Minutes90:
        FMode = TSleep::Off;
        break;
    }
    // The other modes leave the old FEnd standing; LeftMs does not read it there.
    if (Minutes())
        FEnd = FClock() + MinutesOf(FMode) * MinuteMs;
}

bool TSleepTimer::Minutes() const {
    return MinutesOf(FMode) > 0;
}

std::int64_t TSleepTimer::LeftMs() const {
    return Minutes() ? std::max<std::int64_t>(0, FEnd - FClock()) : -1;
}

double TSleepTimer::Level() const {
    const std::int64_t Left = LeftMs();
    // The -1 of modes without minutes means full volume; 2500 ms left gives 0.25.
    if (Left < 0 || Left >= FadeMs)
        return 1;
    return static_cast<double>(Left) / FadeMs;
}

std::int64_t TSleepTimer::MsToNextChange(std::int64_t FadeStepMs) const {
    const std::int64_t Left = LeftMs();
    if (Left < 0)
        return -1;
    // At least 1 ms while time is left, even for a step of 0, and never past the end.
    if (Left <= FadeMs)
        return std::min(std::max<std::int64_t>(1, FadeStepMs), Left);
    // The mark counts whole minutes up: it changes once the time left falls to the minute below.
    const std::int64_t ToMinute = Left - (Left - 1) / MinuteMs * MinuteMs;
    // With 150000 ms left, 30000 until "3 min" becomes "2 min"; with 60000 left the fade comes
    // first, in 50000.
    return std::min(ToMinute, Left - FadeMs);
}

std::string TSleepTimer::Note() const {
    switch (FMode) {
    case TSleep::Off:
        return "Sleep off";
    case TSleep::AfterSong:
        return "Sleep after this song";
    case TSleep::AfterAlbum:
        return "Sleep after this album";
    default:
        return "Sleep in " + std::to_string(MinutesOf(FMode)) + " minutes";
    }
}

std::string TSleepTimer::Mark() const {
    switch (FMode) {
    case TSleep::Off:
        return {};
    case TSleep::AfterSong:
        return "song";
    case TSleep::AfterAlbum:
        return "album";
    default:
        // Rounded up: 60001 ms shows 2, and 0 still shows 1.
        return std::to_string(std::max<std::int64_t>(1, (LeftMs() + MinuteMs - 1) / MinuteMs)) +
               " min";
    }
}
