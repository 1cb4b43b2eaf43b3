#include "common/page_memory.hpp"

#include <malloc.h>

namespace kavrin {

bool keep_page_buffers_for_reuse() {
    // Setting either limit also stops glibc from moving them on its own.
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargestReusedBuffer)) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(kKeptFreeMemory)) == 1;
    const bool shared = mallopt(M_ARENA_MAX, kHeaps) == 1;
    return mapped && trimmed && shared;
}

void release_kept_memory() { malloc_trim(0); }

}  // namespace kavrin
