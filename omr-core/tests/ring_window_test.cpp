#include "omr/ring_window.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/f32.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {
namespace {

// Ink maps on which the best ring position is contested: random noise, sparse
// dark specks (many ties at 0 and small sums), flat gray (ties everywhere)
// and printed outlines.
ByteMap ink_map(const std::string& kind, std::uint32_t width, std::uint32_t height, std::mt19937& rng) {
    ByteMap ink(width, height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t& v = ink.bytes[std::size_t{y} * width + x];
            if (kind == "noise") v = static_cast<std::uint8_t>(rng());
            if (kind == "specks") v = rng() % 50 == 0 ? 255 : 0;
            if (kind == "flat") v = 77;
            if (kind == "outlines") {
                const int dx = static_cast<int>(x % 40) - 20;
                const int dy = static_cast<int>(y % 40) - 20;
                const int d2 = dx * dx + dy * dy;
                v = d2 >= 81 && d2 <= 121 ? 255 : static_cast<std::uint8_t>(rng() % 8);
            }
        }
    }
    return ink;
}

TEST(RingWindow, FindsExactlyWhatTheRingSearchFinds) {
    struct Case {
        std::string kind;
        float radius;
        std::int32_t n;
    };
    const Case cases[] = {
        {"noise", 10.0f, 4},   {"noise", 6.7f, 3},     {"noise", 0.0f, 2},     {"specks", 13.3f, 3},
        {"specks", 20.0f, 6},  {"flat", 10.0f, 4},     {"outlines", 10.0f, 4}, {"outlines", 9.4f, 3},
        {"noise", 10.0f, 0},   {"noise", 10.0f, -1},   {"noise", -5.0f, 3},    {"outlines", 30.0f, 12},
    };
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> position(-30.0f, 230.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + " radius " + std::to_string(c.radius) + " n " + std::to_string(c.n));
        const ByteMap ink = ink_map(c.kind, 200, 160, rng);
        const std::vector<PixelOffset> ring = ring_offsets(c.radius);
        const RingWindow window(ring, c.n);
        for (int i = 0; i < 400; ++i) {
            // Points anywhere, near and beyond the border included, with halves to test the rounding.
            float x = position(rng);
            float y = position(rng) * 0.8f;
            if (i % 4 == 0) {
                x = std::round(x) + 0.5f;
                y = std::round(y) - 0.5f;
            }
            const PixelOffset offset = ring_search(ring, ink, x, y, c.n);
            ASSERT_EQ(window.search(ink, x, y), offset) << x << ", " << y;
            const std::int32_t cx = round_to<std::int32_t>(x) + offset.dx;
            const std::int32_t cy = round_to<std::int32_t>(y) + offset.dy;
            ASSERT_EQ(window.best_centre(ink, x, y), (RingMatch{cx, cy, ring_sum(ring, ink, cx, cy)})) << x << ", " << y;
        }
    }
}

TEST(RingWindow, SumsExactlyWhatTheRingSumSums) {
    std::mt19937 rng(11);
    const ByteMap ink = ink_map("noise", 90, 70, rng);
    const float radii[] = {0.0f, 4.2f, 10.0f, 40.0f, -5.0f};
    for (float radius : radii) {
        SCOPED_TRACE(radius);
        const std::vector<PixelOffset> ring = ring_offsets(radius);
        // The half-width plays no part in a sum, a negative one included.
        for (std::int32_t n : {3, -1}) {
            const RingWindow window(ring, n);
            for (std::int32_t cy = -60; cy < 130; cy += 3)
                for (std::int32_t cx = -60; cx < 150; cx += 3)
                    ASSERT_EQ(window.sum(ink, cx, cy), ring_sum(ring, ink, cx, cy)) << cx << ", " << cy << ", " << n;
            const std::int32_t far[] = {std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max()};
            for (std::int32_t v : far) EXPECT_EQ(window.sum(ink, v, v), 0u);
        }
    }
}

TEST(RingWindow, TooWideForTheScratchSearchesAllTheSame) {
    std::mt19937 rng(3);
    const ByteMap ink = ink_map("noise", 120, 120, rng);
    const std::vector<PixelOffset> ring = ring_offsets(3.0f);
    const RingWindow window(ring, 300);  // a window of about 600 x 600 entries
    EXPECT_EQ(window.search(ink, 60.0f, 60.0f), ring_search(ring, ink, 60.0f, 60.0f, 300));
}

TEST(RingWindow, CentresFarOffThePageSaturate) {
    const ByteMap ink(50, 50, 200);
    const std::vector<PixelOffset> ring = ring_offsets(5.0f);
    const RingWindow window(ring, 3);
    const float far = 3.0e9f;
    EXPECT_EQ(window.best_centre(ink, far, -far),
              (RingMatch{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 0}));
    // The refinement steps one beyond the saturated point: still saturated.
    EXPECT_EQ(add_saturating(std::numeric_limits<std::int32_t>::max(), 1), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(add_saturating(std::numeric_limits<std::int32_t>::min(), -1), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(add_saturating(-7, 3), -4);
}

TEST(RingWindow, DefaultObjectFindsNothing) {
    const ByteMap ink(10, 10, 255);
    EXPECT_EQ(RingWindow().search(ink, 5.0f, 5.0f), (PixelOffset{0, 0}));
}

}  // namespace
}  // namespace kavrin::omr
