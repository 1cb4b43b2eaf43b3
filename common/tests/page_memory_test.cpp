#include "common/page_memory.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/image.hpp"

namespace kavrin {
namespace {

// glibc refuses a mapping limit above its own maximum without failing loudly;
// the program would then go on mapping every large block afresh.
TEST(PageMemory, AllocatorTakesTheHeapLimits) {
    EXPECT_TRUE(set_up_heaps());
    release_kept_memory();
}

#ifndef KAVRIN_PAGE_BUFFERS_FROM_HEAP

constexpr std::size_t kMegabyte = std::size_t{1} << 20;

// A page buffer given back serves the next page of about its size, not one
// larger nor one much smaller (which would hold memory it never uses).
TEST(PageMemory, AFreedPageBufferServesTheNextPageOfItsSize) {
    struct Case {
        const char* name;
        std::size_t first;
        std::size_t next;
        bool reused;
    };
    const Case cases[] = {
        {"the same size", 26 * kMegabyte, 26 * kMegabyte, true},
        {"a few lines shorter", 26 * kMegabyte, 26 * kMegabyte - 3 * 2480 * 3, true},
        {"a fifth smaller", 25 * kMegabyte, 20 * kMegabyte, true},
        {"half the size", 26 * kMegabyte, 13 * kMegabyte, false},
        {"larger", 8 * kMegabyte, 9 * kMegabyte, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        release_kept_memory();
        void* first = take_page_buffer(c.first);
        std::memset(first, 1, c.first);  // every byte can be written
        give_back_page_buffer(first, c.first);
        void* next = take_page_buffer(c.next);
        std::memset(next, 2, c.next);
        EXPECT_EQ(next == first, c.reused);
        give_back_page_buffer(next, c.next);
    }
    release_kept_memory();
}

// A buffer that holds a huge page starts on a huge page's boundary (so that
// the system can back it with huge pages), and every byte of it, to its last,
// is the caller's: mapping and trimming leave none of it out.
TEST(PageMemory, ALargePageBufferStartsOnAHugePageBoundary) {
    constexpr std::size_t kHugePage = 2 * kMegabyte;
    struct Case {
        const char* name;
        std::size_t bytes;
        bool aligned;
    };
    const Case cases[] = {
        {"a small map", kMegabyte + 1, false},
        {"one huge page", kHugePage, true},
        {"a system page more", kHugePage + 4096, true},
        {"a 200 dpi page", std::size_t{1654} * 2339 * 3, true},
        {"a 300 dpi page", std::size_t{2480} * 3508 * 3, true},
    };
    release_kept_memory();
    std::vector<void*> held;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* buffer = take_page_buffer(c.bytes);
        if (c.aligned) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer) % kHugePage, 0u);
        }
        std::memset(buffer, 0x5a, c.bytes);
        EXPECT_EQ(static_cast<unsigned char*>(buffer)[c.bytes - 1], 0x5a);
        held.push_back(buffer);
    }
    // Held together, none overlaps another.
    for (std::size_t i = 0; i < held.size(); ++i) {
        std::memset(held[i], static_cast<int>(i), cases[i].bytes);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_EQ(static_cast<unsigned char*>(held[j])[cases[j].bytes - 1], j) << cases[j].name;
    }
    for (std::size_t i = 0; i < held.size(); ++i) give_back_page_buffer(held[i], cases[i].bytes);
    release_kept_memory();
    EXPECT_EQ(page_buffers_mapped(), page_buffers_in_use());
}

// Buffers kept for reuse go back to the system when a session ends; those in
// use stay.
TEST(PageMemory, ReleasingKeepsOnlyTheBuffersInUse) {
    release_kept_memory();
    const std::size_t before = page_buffers_mapped();
    {
        RgbImage page = RgbImage::unfilled(2480, 3508);
        ByteMap ink = ByteMap::unfilled(2480, 3508);
        std::memset(page.pixels.data(), 0, page.pixels.size());
        EXPECT_GE(page_buffers_in_use(), page.pixels.size() + ink.bytes.size());
        RgbImage copy = page;  // a copy is a page buffer of its own
        EXPECT_NE(copy.pixels.data(), page.pixels.data());
        EXPECT_EQ(std::memcmp(copy.pixels.data(), page.pixels.data(), page.pixels.size()), 0);
    }
    const ByteMap kept_in_use = ByteMap::unfilled(2000, 1000);
    EXPECT_GT(page_buffers_mapped(), before);
    release_kept_memory();
    EXPECT_EQ(page_buffers_mapped(), page_buffers_in_use());
    EXPECT_GE(page_buffers_in_use(), kept_in_use.bytes.size());
}

#endif

}  // namespace
}  // namespace kavrin
