#pragma once

/// Gives the heap's free pages back to the system: after a large structure (a grid of a
/// thousand tiles) is freed, the C library keeps them otherwise.
void ReturnFreedMemory();

/// Has the C library map every large block on its own and unmap it when freed, whatever the
/// sizes freed before. Without it a block of a few MB, once freed, raises the size from which
/// blocks are mapped, and the like blocks after it stay in the heap for good: the player's
/// 10 MB file-probe buffer, allocated and freed at each song, would stay resident.
void MapLargeBlocksAlone();
