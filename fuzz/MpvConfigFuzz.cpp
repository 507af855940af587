// Feeds arbitrary bytes to Tunla's mpv.conf reader: whatever the text, only well-formed,
// allowed options come out, in the order of their lines.

#include "platform/player/MpvConfig.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// The reader warns once per refused line; under the fuzzer that is nearly every line.
std::ostringstream Discard;

void Check(bool Condition, const char* What) {
    if (!Condition) {
        std::fprintf(stderr, "MpvConfigFuzz: %s\n", What);
        std::abort();
    }
}

// No filter of the list is one that reads a file or an address, and no quoting is left that
// mpv could read otherwise than Tunla did.
void CheckFilters(const std::string& Value) {
    Check(Value.find_first_of("\"'%") == std::string::npos, "quoting left in a filter list");
    int Depth = 0;
    std::size_t Start = 0;
    for (std::size_t I = 0; I <= Value.size(); ++I) {
        const char C = I < Value.size() ? Value[I] : ',';
        Depth += C == '[' ? 1 : C == ']' ? -1 : 0;
        Check(Depth == 0 || Depth == 1, "brackets that nest or do not pair");
        if (C != ',' || Depth != 0)
            continue;
        std::string Name = Value.substr(Start, I - Start);
        Start = I + 1;
        if (Name.starts_with('@'))
            Name.erase(0, Name.find(':') + 1);
        Name = Name.substr(0, Name.find('='));
        if (Name.starts_with("lavfi-"))
            Name.erase(0, 6);
        for (const char* Reader :
             {"lavfi", "amovie", "movie", "sofalizer", "ladspa", "lv2", "afir", "arnndn"})
            Check(Name != Reader, "a filter that reads a file");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::cerr.rdbuf(Discard.rdbuf());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    Discard.str({});
    int Line = 0;
    for (const TMpvOption& Option : ParseMpvConfig(Text, "fuzz.conf")) {
        Check(Option.Line > Line, "options out of the order of their lines");
        Line = Option.Line;
        Check(!Option.Name.empty(), "an option without a name");
        for (const char C : Option.Value)
            Check(static_cast<unsigned char>(C) >= 0x20 && C != 0x7f,
                  "a control character in a value");
        if (Option.Name.starts_with("af"))
            CheckFilters(Option.Value);
        Check(Option.Name != "log-file" && Option.Name != "include" &&
                  Option.Name != "input-ipc-client",
              "a refused option came through");
    }
    return 0;
}
