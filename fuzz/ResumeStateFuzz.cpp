// Feeds arbitrary bytes to the resume state's reader: whatever the text, it either refuses it
// or reads a state that writes back to a text that reads the same state again, stamp and all;
// read as a positions file, it is refused or moves the positions alone.

#include "uResumeState.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool Condition, const char* What) {
    if (!Condition) {
        std::fprintf(stderr, "ResumeStateFuzz: %s\n", What);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    // As a positions file beside a state file: refused, or the same state moved on.
    constexpr std::uint64_t Written = 0x0123456789abcdef;
    if (const auto Moved = MovedOnResumeState(Text, TResumeState(), Written))
        Check(MovedOnly(TResumeState(), *Moved), "a positions file taken that moved more");
    TResumeState State;
    std::uint64_t Stamp = 0;
    try {
        State = ParseResumeState(Text, &Stamp);
    } catch (const EResumeStateError&) {
        return 0;
    }
    Check(std::isfinite(State.Position) && State.Position >= 0, "a position that is no time");
    Check(std::isfinite(State.Duration) && State.Duration >= 0, "a length that is no time");
    TResumeState Again;
    try {
        Again = ParseResumeState(FormatResumeState(State));
    } catch (const EResumeStateError&) {
        Check(false, "a state read is written as a text that is refused");
    }
    Check(Again == State, "a state read does not survive being written");
    std::uint64_t StampAgain = 0;
    ParseResumeState(FormatResumeState(State, Stamp), &StampAgain);
    Check(StampAgain == Stamp, "a stamp read does not survive being written");
    Check(MovedOnResumeState(FormatResumePositions(State, Written), State, Written) == State,
          "a positions file of the state is not taken");
    return 0;
}
