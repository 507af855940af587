// Feeds arbitrary bytes to the settings file parser, then reads every value it found the way
// the program does, through TRegistry.

#include "platform/base/Exceptions.h"
#include "platform/system/Registry.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The parser warns once per bad line; under the fuzzer that is nearly every line.
std::ostringstream Discard;

std::string SettingsFile;

void Check(bool Condition, const char* What) {
    if (!Condition) {
        std::fprintf(stderr, "RegFileFuzz: %s\n", What);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::cerr.rdbuf(Discard.rdbuf());
    char Name[] = "/tmp/RegFileFuzz-XXXXXX";
    const int Fd = ::mkstemp(Name);
    Check(Fd >= 0, "cannot make a temporary settings file");
    ::close(Fd);
    SettingsFile = Name;
    std::atexit([] { ::unlink(SettingsFile.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    Discard.str({});
    const TRegFile File = ParseRegFile(Text, "fuzz.reg");

    // TRegistry reads the text again from a file, as the program does; it refuses larger ones.
    if (Size > (1 << 20))
        return 0;
    if (std::FILE* Out = std::fopen(SettingsFile.c_str(), "wb")) {
        std::fwrite(Text.data(), 1, Text.size(), Out);
        std::fclose(Out);
    }
    TRegistry Registry(SettingsFile);
    int Keys = 0;
    for (const auto& [Key, Values] : File.Keys) {
        if (++Keys > 8) // each key re-reads and re-parses the file
            break;
        Check(Registry.OpenKeyReadOnly(Key), "a parsed key does not open");
        for (const auto& [Name, Value] : Values) {
            Check(Registry.GetDataSize(Name) == static_cast<int>(Value.Data.size()),
                  "the data size differs from the parsed value's");
            try {
                const std::string Read = Registry.ReadString(Name);
                Check(Read.size() <= Value.Data.size(), "text longer than its data");
            } catch (const ERegistryException&) {
                Check(Value.Type != REG_SZ && Value.Type != REG_EXPAND_SZ,
                      "a text value failed to read");
            }
        }
        Registry.CloseKey();
    }
    Check(!Registry.OpenKeyReadOnly("Software\\Tunla") || File.Keys.count("software\\tunla"),
          "a key opens that the parser did not find");
    return 0;
}
