#pragma once
// How page-sized buffers are held.
//
// Reading one page makes and frees a few buffers of megabytes each (the
// decoded page, its ink map, a turned copy), page after page on every worker.
// Freshly mapped memory costs the kernel a fault and a zero-fill for every 4
// KiB of it, about a third of a 200 dpi page's time when every buffer was
// mapped anew; so freed buffers are kept for the next page. glibc's heaps
// kept them too, but scattered: eight workers' 26 MB pages and 9 MB maps
// interleaved with smaller blocks left the heaps' resident size far above
// what was in use at any moment (550 MB resident for 310 MB in use, at 300
// dpi on 8 workers), and none of it went back while a session ran. Page
// buffers are therefore mapped one by one, kept whole for a buffer of about
// their size, and unmapped once more is kept or mapped than the pages being
// read need (page_memory.cpp): the resident size of page buffers stays close
// to that of the buffers in use. Buffers of a few megabytes are mapped in
// huge pages where the system has them, which fault once per 2 MiB.

#include <cstddef>

namespace kavrin {

// Pixel buffers of at least this many bytes are page buffers (a 100 dpi
// page's map is 0.9 MB); smaller ones come from the heap.
#if defined(__SANITIZE_ADDRESS__)
#define KAVRIN_PAGE_BUFFERS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KAVRIN_PAGE_BUFFERS_FROM_HEAP 1
#endif
#endif
#ifdef KAVRIN_PAGE_BUFFERS_FROM_HEAP
// The address sanitizer guards heap blocks only: under it every buffer comes
// from the heap, so that an overrun of a page buffer is still caught.
inline constexpr std::size_t kSmallestPageBuffer = ~std::size_t{0};
#else
inline constexpr std::size_t kSmallestPageBuffer = std::size_t{1} << 20;
#endif

// glibc gives threads heaps of their own, up to eight per core, and each
// keeps what its thread freed. A few heaps shared by all threads serve every
// session from the same memory. (Scanner drivers, whose threads could be
// cancelled inside the allocator and keep a heap's lock, run in the helper
// process, never in the program.)
inline constexpr int kHeaps = 2;

// A page buffer of at least `bytes` (kSmallestPageBuffer or more), its
// contents undefined. Throws std::bad_alloc when the system has no memory
// for it.
void* take_page_buffer(std::size_t bytes);

// Gives back a buffer of take_page_buffer, `bytes` as asked for then.
void give_back_page_buffer(void* buffer, std::size_t bytes) noexcept;

// The bytes of page buffers mapped now (in use and kept), and of those in use.
std::size_t page_buffers_mapped();
std::size_t page_buffers_in_use();

// Sets glibc's heaps up for the rest of the program's allocations. Call once
// at start, before other threads run. False when the allocator refused a value.
bool set_up_heaps();

// Gives the memory kept for reuse back to the system, page buffers and the
// heaps' free memory, once no page is being read (a session has ended).
void release_kept_memory();

}  // namespace kavrin
