#pragma once
// How the allocator treats page-sized buffers.
//
// Reading one page makes and frees several buffers of megabytes each (the
// decoded page, its ink map and blurred copies, the encoded review image).
// glibc by default maps such buffers fresh from the system and hands freed
// memory back at once, so every page pays again for zero-filled memory: in a
// session thread that was about a third of a 200 dpi page's time. Kept in the
// heap instead, the next page reuses it.

#include <cstddef>

namespace kavrin {

// Buffers up to this size come from the heap, where freed ones are reused:
// the largest glibc takes on 64-bit; a 300 dpi A4 page in RGB is 26 MB.
inline constexpr std::size_t kLargestReusedBuffer = std::size_t{32} << 20;

// Freed memory the heap keeps before it gives the rest back: the buffers of a
// few 300 dpi pages.
inline constexpr std::size_t kKeptFreeMemory = std::size_t{256} << 20;

// Each thread keeps glibc's heap of its own, though one shared heap would give
// back the page buffers the workers keep after a session (about 30 MB per
// worker): a scanner driver that cancels its reader thread asynchronously can
// cancel it inside the allocator, and the lock of that thread's heap then stays
// taken for good. With a heap of its own, only the driver's threads wait on it;
// with one heap for all threads, the whole program would stop at its next
// allocation.

// Sets the limits. Call once at start, before other threads run. False when
// the allocator refused a value.
bool keep_page_buffers_for_reuse();

// Gives the memory kept for reuse back to the system, once no page is being
// read (a session has ended).
void release_kept_memory();

}  // namespace kavrin
