#pragma once

/// Gives the heap's free pages back to the system: after a large structure (a grid of a
/// thousand tiles) is freed, the C library keeps them otherwise.
void ReturnFreedMemory();
