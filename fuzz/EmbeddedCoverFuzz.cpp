// Feeds arbitrary bytes to the embedded-picture reader as an album's first song, then decodes
// what it found as the picture loader does. Any outcome but no picture, a picture within the
// limit that decodes or an EPictureError is a fault.

#include "platform/base/Exceptions.h"
#include "platform/pictures/EmbeddedCover.h"
#include "platform/pictures/Picture.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Small enough that the seeds' pictures pass and a mutated length often does not.
constexpr std::size_t Limit = 4096;

void Check(bool Condition, const char* What) {
    if (!Condition) {
        std::fprintf(stderr, "EmbeddedCoverFuzz: %s\n", What);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    // A file in memory: TagLib reads songs by name.
    const int Handle = ::memfd_create("song", MFD_CLOEXEC);
    Check(Handle >= 0, "no memfd");
    for (std::size_t Done = 0; Done < Size;) {
        const ssize_t Wrote = ::write(Handle, Data + Done, Size - Done);
        Check(Wrote > 0, "cannot write the song");
        Done += static_cast<std::size_t>(Wrote);
    }
    const std::optional<TPictureBytes> Picture =
        ReadEmbeddedCover("/proc/self/fd/" + std::to_string(Handle), Limit);
    ::close(Handle);
    if (!Picture)
        return 0;
    Check(!Picture->empty() && Picture->size() <= Limit, "picture out of bounds");
    const std::string Name = EmbeddedPictureName(*Picture);
    if (Name.empty())
        return 0;
    try {
        const QImage Decoded =
            DecodePicture(Name, Picture->data(), Picture->size(), QSize(150, 150), TFit::Stretch);
        Check(Decoded.size() == QSize(150, 150), "picture of the wrong size");
    } catch (const EPictureError&) {
    }
    return 0;
}
