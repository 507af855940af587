#include "platform/system/Memory.h"

#include <malloc.h>

void ReturnFreedMemory() {
    malloc_trim(0);
}

void MapLargeBlocksAlone() {
    // The C library's own starting value; setting it at all fixes it.
    constexpr int LargeBlockBytes = 128 * 1024;
    mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
}
