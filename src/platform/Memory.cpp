/*
 * Hands free heap memory back through glibc's malloc_trim, with zero padding kept on top.
 */
#include "platform/Memory.h"

#include <malloc.h>

void ReturnFreedMemory() {
    malloc_trim(0);
}
