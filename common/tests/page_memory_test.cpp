#include "common/page_memory.hpp"

#include <gtest/gtest.h>

#include <cstring>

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
