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

// Heaps the threads share. glibc gives each thread a heap of its own by
// default; the freed page buffers in the heap of a thread that reads pages
// stay there, out of reach of malloc_trim, once the session is over (about
// 30 MB per worker). One heap for all threads is trimmed whole at the end of
// a session, and its page buffers serve whichever worker needs them next;
// threads allocate a few large buffers per page and take small blocks from
// their own caches, so they seldom wait for one another.
inline constexpr int kHeapArenas = 1;

// Sets the limits. Call once at start, before other threads run. False when
// the allocator refused a value.
bool keep_page_buffers_for_reuse();

// Gives the memory kept for reuse back to the system, once no page is being
// read (a session has ended).
void release_kept_memory();

}  // namespace kavrin
