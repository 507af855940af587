// Feeds arbitrary bytes to the resume state's reader: whatever the text, it either refuses it
// or reads a state that writes back to a text that reads the same state again.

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
    TResumeState State;
    try {
        State = ParseResumeState(Text);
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
    return 0;
}
