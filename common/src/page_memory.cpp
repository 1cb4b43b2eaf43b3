#include "common/page_memory.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#include "common/pixel_budget.hpp"

namespace kavrin {

namespace {

// Page buffers mapped at once, in use and kept for reuse together, beyond
// which a freed one goes back to the system: what the pages the decoded-pixel
// budget lets be read at once take, 3 bytes a pixel of decoded page and 1 of
// ink map.
constexpr std::size_t kPageBufferMemory = std::size_t{4} * kDecodedPixelBudget;

// A kept buffer not taken again while this many buffers were taken is not
// among those the pages being read use (a page size seen once, a session's
// last pages) and goes back to the system. Every worker takes a decoded page
// and an ink map per page, so this is a few pages on each of eight workers.
constexpr std::uint64_t kStaleAfterTakes = 64;

// A kept buffer serves a request up to this fraction smaller than itself
// (1/4: pages of one scanner that differ by a few lines, or A4 and Letter
// pages, share buffers).
constexpr std::size_t kLargestWasteFraction = 4;

// The heaps' limits (glibc). Buffers below this come from a heap, where freed
// ones are reused; larger ones (other than page buffers) are mapped: glibc's
// largest on 64-bit, so that no JPEG file or encoded page is mapped anew.
constexpr int kLargestHeapBlock = 32 << 20;
// Free memory at the top of a heap kept before the rest goes back: a few
// pages' encoded bytes.
constexpr int kKeptHeapMemory = 32 << 20;

// The huge page of x86-64 and of most ARM systems. A page buffer touched for
// the first time faults once per system page of it: 2,800 faults for a 200
// dpi page's pixels in 4 KiB pages, each a trip into the kernel and, under a
// hypervisor that keeps the guest's page tables itself, out to the host too
// (some 20 microseconds each on such a machine). Every worker maps its
// buffers at a session's start, and at 300 dpi on 8 workers buffers are
// mapped again page after page (kPageBufferMemory); in huge pages, one fault
// per 2 MiB.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// How far past `address` the next huge page boundary lies.
constexpr std::size_t huge_page_lead(std::uintptr_t address) {
    return (kHugePage - address % kHugePage) % kHugePage;
}
static_assert(huge_page_lead(0) == 0 && huge_page_lead(kHugePage) == 0);
static_assert(huge_page_lead(kHugePage - 4096) == 4096 && huge_page_lead(kHugePage + 4096) == kHugePage - 4096);

// A buffer a little short of whole huge pages is mapped as whole ones, when
// the part it never uses is at most this fraction of it (a 200 dpi page's
// pixels take 12 MiB for 11.1, its ink map 4 for 3.7; a 300 dpi ink map's
// 8.3 MiB stay as they are, its last part in system pages).
constexpr std::size_t kLargestRoundingFraction = 8;

// The bytes mapped for a buffer of `bytes` (whole system pages).
constexpr std::size_t mapped_size(std::size_t bytes) {
    if (bytes < kHugePage) return bytes;
    const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    return whole - bytes <= bytes / kLargestRoundingFraction ? whole : bytes;
}
constexpr std::size_t kMiB = std::size_t{1} << 20;
static_assert(mapped_size(kMiB) == kMiB);
static_assert(mapped_size(kHugePage) == kHugePage);
// In whole system pages: a 200 dpi page's pixels and ink map, a 300 dpi
// page's pixels and ink map, a huge page and a little.
static_assert(mapped_size(2834 * 4096) == 12 * kMiB);
static_assert(mapped_size(945 * 4096) == 4 * kMiB);
static_assert(mapped_size(6372 * 4096) == 26 * kMiB);
static_assert(mapped_size(2124 * 4096) == 2124 * 4096);
static_assert(mapped_size(kHugePage + 4096) == kHugePage + 4096);

struct Block {
    void* start = nullptr;
    std::size_t bytes = 0;    // as mapped
    std::uint64_t kept = 0;   // the count of takes when it was given back
};

std::size_t whole_system_pages(std::size_t bytes) {
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

void unmap(const std::vector<Block>& blocks) noexcept {
    for (const Block& block : blocks) munmap(block.start, block.bytes);
}

class PageBufferPool {
public:
    void* take(std::size_t asked) {
        const std::size_t bytes = mapped_size(whole_system_pages(asked));
        std::vector<Block> dropped;
        void* reused = nullptr;
        {
            std::lock_guard guard(lock_);
            ++takes_;
            while (!kept_.empty() && takes_ - kept_.front().kept > kStaleAfterTakes) drop(kept_.begin(), dropped);
            // The block kept last that fits without wasting too much: blocks
            // of the pages read now are taken again and again, others go stale.
            const auto best = std::find_if(kept_.rbegin(), kept_.rend(), [bytes](const Block& block) {
                return block.bytes >= bytes && block.bytes - bytes <= block.bytes / kLargestWasteFraction;
            });
            if (best != kept_.rend()) {
                in_use_.push_back(*best);
                reused = best->start;
                kept_.erase(std::next(best).base());
            } else {
                // A kept block a little smaller than the new one is most
                // likely the same buffer of a smaller page, which the new
                // block serves from now on.
                const auto superseded = std::find_if(kept_.rbegin(), kept_.rend(), [bytes](const Block& block) {
                    return block.bytes < bytes && bytes - block.bytes <= bytes / kLargestWasteFraction;
                });
                if (superseded != kept_.rend()) drop(std::next(superseded).base(), dropped);
                // Room for the new block: the blocks kept longest go first.
                while (!kept_.empty() && mapped_ + bytes > kPageBufferMemory) drop(kept_.begin(), dropped);
            }
        }
        unmap(dropped);
        if (reused != nullptr) return reused;
        void* start = map(bytes);
        if (start == nullptr) {
            // The system is short: whatever is kept goes, then one more try.
            release();
            start = map(bytes);
            if (start == nullptr) throw std::bad_alloc();
        }
        std::lock_guard guard(lock_);
        try {
            in_use_.push_back({start, bytes});
        } catch (...) {
            munmap(start, bytes);
            throw;
        }
        mapped_ += bytes;
        return start;
    }

    void give_back(void* start, std::size_t asked) noexcept {
        Block block{start, mapped_size(whole_system_pages(asked)), 0};
        {
            std::lock_guard guard(lock_);
            const auto found = std::find_if(in_use_.begin(), in_use_.end(), [start](const Block& b) { return b.start == start; });
            if (found != in_use_.end()) {
                block = *found;
                in_use_.erase(found);
            }
            if (mapped_ <= kPageBufferMemory) {
                try {
                    block.kept = takes_;
                    kept_.push_back(block);
                    block.start = nullptr;
                } catch (...) {
                    // No memory to note it: it goes back to the system instead.
                }
            }
            if (block.start != nullptr) mapped_ -= block.bytes;
        }
        if (block.start != nullptr) munmap(block.start, block.bytes);
    }

    void release() noexcept {
        std::vector<Block> dropped;
        {
            std::lock_guard guard(lock_);
            dropped.swap(kept_);
            for (const Block& block : dropped) mapped_ -= block.bytes;
        }
        unmap(dropped);
    }

    std::size_t mapped() {
        std::lock_guard guard(lock_);
        return mapped_;
    }

    std::size_t in_use() {
        std::lock_guard guard(lock_);
        std::size_t bytes = 0;
        for (const Block& block : in_use_) bytes += block.bytes;
        return bytes;
    }

private:
    // A buffer of whole system pages, starting on a huge page's boundary
    // when it holds one, so that all but its last part comes in huge pages.
    static void* map(std::size_t bytes) noexcept {
        if (bytes < kHugePage) {
            void* start = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            return start == MAP_FAILED ? nullptr : start;
        }
        // Mapped long enough for an aligned start to fit, then trimmed to it.
        const std::size_t slack = kHugePage - whole_system_pages(1);
        void* mapped = mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return nullptr;
        const std::size_t lead = huge_page_lead(reinterpret_cast<std::uintptr_t>(mapped));
        auto* start = static_cast<std::uint8_t*>(mapped) + lead;
        if (lead > 0) munmap(mapped, lead);
        if (slack > lead) munmap(start + bytes, slack - lead);
        // Only a hint: without huge pages the buffer works as well.
        (void)madvise(start, bytes, MADV_HUGEPAGE);
        return start;
    }

    // Takes `block` out of the kept ones into `dropped`, to be unmapped.
    void drop(std::vector<Block>::iterator block, std::vector<Block>& dropped) {
        dropped.push_back(*block);
        mapped_ -= block->bytes;
        kept_.erase(block);
    }

    std::mutex lock_;
    std::vector<Block> in_use_;
    std::vector<Block> kept_;  // the longest kept first
    std::size_t mapped_ = 0;   // bytes of the blocks in use and kept
    std::uint64_t takes_ = 0;
};

// Never destroyed: buffers of objects that outlive it may still come back.
PageBufferPool& page_buffers() {
    static PageBufferPool* const pool = new PageBufferPool;
    return *pool;
}

}  // namespace

void* take_page_buffer(std::size_t bytes) { return page_buffers().take(bytes); }

void give_back_page_buffer(void* buffer, std::size_t bytes) noexcept { page_buffers().give_back(buffer, bytes); }

std::size_t page_buffers_mapped() { return page_buffers().mapped(); }

std::size_t page_buffers_in_use() { return page_buffers().in_use(); }

bool set_up_heaps() {
    // Setting either limit also stops glibc from moving them on its own.
    const bool mapped = mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, kKeptHeapMemory) == 1;
    const bool shared = mallopt(M_ARENA_MAX, kHeaps) == 1;
    return mapped && trimmed && shared;
}

void release_kept_memory() {
    page_buffers().release();
    malloc_trim(0);
}

}  // namespace kavrin
