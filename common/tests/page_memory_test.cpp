#include "common/page_memory.hpp"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

// glibc refuses a mapping limit above its own maximum without failing loudly;
// the program would then go on mapping every page buffer afresh.
TEST(PageMemory, AllocatorTakesBothLimits) {
    EXPECT_TRUE(keep_page_buffers_for_reuse());
    release_kept_memory();
}

}  // namespace
}  // namespace kavrin
