#include "omr/ring_sides.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string_view>

namespace kavrin::omr {
namespace {

// The ink of a ring's halves over the disc inside it decides: both sides
// darker, the lighter by a third of the darker at least.
TEST(InkOnBothSides, TheLighterSideAThirdOfTheDarkerAtLeast) {
    struct Case {
        std::string_view name;
        SideInk sides;
        bool both;
    };
    const Case cases[] = {
        {"printed_ring", {60.0f, 58.0f}, true},
        {"frame_line_beside_a_printed_ring", {120.0f, 60.0f}, true},
        {"a_third_on_the_lighter_side", {90.0f, 30.0f}, true},
        {"short_of_a_third", {91.0f, 30.0f}, false},
        {"line_touching_the_left_side", {95.0f, 0.5f}, false},
        {"line_touching_the_right_side", {-1.0f, 95.0f}, false},
        {"bare_paper", {0.0f, 0.0f}, false},
        {"dark_inside_a_fill", {-40.0f, -38.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ink_on_both_sides(c.sides), c.both);
    }
}

constexpr std::uint32_t kSize = 80;
constexpr float kRadius = 10.0f;
constexpr std::uint8_t kStroke = 150;

void draw_ring(ByteMap& ink, float cx, float cy) {
    for (std::uint32_t y = 0; y < kSize; ++y)
        for (std::uint32_t x = 0; x < kSize; ++x)
            if (std::abs(std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) - kRadius) <= 1.0f)
                ink.bytes[y * kSize + x] = kStroke;
}

void draw_vertical_line(ByteMap& ink, std::uint32_t x) {
    for (std::uint32_t y = 0; y < kSize; ++y) ink.bytes[y * kSize + x] = kStroke;
}

// Summed over a page: a printed ring, with or without a frame's line beside
// it, shows ink on both sides; a line the ring only touches with its left
// side does not.
TEST(RingSides, APrintedRingAndNotALineItTouches) {
    const std::vector<PixelOffset> ring = ring_offsets(kRadius);
    const std::vector<PixelOffset> disc = [] {
        std::vector<PixelOffset> d;
        for (std::int32_t dy = -6; dy <= 6; ++dy)
            for (std::int32_t dx = -6; dx <= 6; ++dx)
                if (dx * dx + dy * dy <= 36) d.push_back({dx, dy});
        return d;
    }();
    const RingSides sides(ring, disc);
    constexpr std::int32_t kCentre = 40;
    {
        ByteMap ink(kSize, kSize, 0);
        draw_ring(ink, kCentre, kCentre);
        EXPECT_TRUE(ink_on_both_sides(sides.ink(ink, kCentre, kCentre)));
        draw_vertical_line(ink, kCentre - 13);
        EXPECT_TRUE(ink_on_both_sides(sides.ink(ink, kCentre, kCentre)));
    }
    {
        ByteMap ink(kSize, kSize, 0);
        draw_vertical_line(ink, kCentre - 10);
        EXPECT_FALSE(ink_on_both_sides(sides.ink(ink, kCentre, kCentre)));
    }
}

}  // namespace
}  // namespace kavrin::omr
