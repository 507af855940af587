// Feeds arbitrary bytes to the reader of a music server's answers: whatever the text, it is an
// error of the server's or a list of entries that each have an id and a name without a path
// separator.

#include "platform/network/SubsonicClient.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Check(bool Condition, const char* What) {
    if (!Condition) {
        std::fprintf(stderr, "SubsonicFuzz: %s\n", What);
        std::abort();
    }
}

void CheckEntries(const std::vector<TSubsonicEntry>& Entries) {
    for (const TSubsonicEntry& Entry : Entries) {
        Check(!Entry.Id.empty(), "an entry without an id");
        Check(!Entry.Name.empty(), "an entry without a name");
        Check(Entry.Name.find('/') == std::string::npos, "a name that holds a path separator");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    try {
        CheckEntries(ParseDirectory(Text));
    } catch (const ESubsonicError&) {
    }
    try {
        const TSubsonicIndexes Indexes = ParseIndexes(Text);
        Check(Indexes.LastModified >= 0, "a time before 1970");
        CheckEntries(Indexes.Entries);
    } catch (const ESubsonicError&) {
    }
    try {
        ParseEmpty(Text);
    } catch (const ESubsonicError&) {
    }
    return 0;
}
