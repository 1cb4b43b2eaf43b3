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

// glibc gives threads heaps of their own, up to eight per core. Each worker
// then keeps its page buffers in its heap after a session, and the heaps'
// free memory is scattered so that little of it goes back to the system: the
// resident set grew by 300 MB over 40 imports. A few heaps shared by all
// threads serve every session from the same memory. (Scanner drivers, whose
// threads could be cancelled inside the allocator and keep a heap's lock,
// run in the helper process, never in the program.)
inline constexpr int kHeaps = 2;

// Sets the limits. Call once at start, before other threads run. False when
// the allocator refused a value.
bool keep_page_buffers_for_reuse();

// Gives the memory kept for reuse back to the system, once no page is being
// read (a session has ended).
void release_kept_memory();

}  // namespace kavrin
