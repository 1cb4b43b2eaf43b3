#include "omr/fill_centres.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace kavrin::omr {
namespace {

constexpr std::uint32_t kSide = 120;
constexpr float kRadius = 16.0f;
constexpr float kPlacedX = 60.0f;
constexpr float kPlacedY = 60.0f;

void paint(RgbImage& image, float cx, float cy, float inner, float outer, std::uint8_t ink) {
    for (std::uint32_t y = 0; y < kSide; ++y)
        for (std::uint32_t x = 0; x < kSide; ++x) {
            const float d = std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy);
            if (d < inner || d > outer) continue;
            std::uint8_t* px = &image.pixels[3 * (std::size_t{y} * kSide + x)];
            const auto grey = static_cast<std::uint8_t>(std::min<int>(px[0], 255 - ink));
            px[0] = px[1] = px[2] = grey;
        }
}

// A fill of most of the bubble drawn off the placement (the ring printed
// around the fill's own centre), or nothing; where the fill's centre is
// found against the placement, to a pixel.
TEST(FillOffset, FindsTheFillsOwnCentre) {
    struct Case {
        std::string_view name;
        float dx, dy;       // where the fill and its ring lie off the placement
        std::uint8_t ring;  // the ring's ink (0: none)
        bool fill;
        std::optional<PointF> found;
    };
    const Case cases[] = {
        {"on_its_placement", 0.0f, 0.0f, 90, true, PointF{0.0f, 0.0f}},
        {"a_quarter_radius_along", 0.0f, 4.0f, 90, true, PointF{0.0f, 4.0f}},
        {"a_quarter_radius_back_across", -4.0f, 0.0f, 90, true, PointF{-4.0f, 0.0f}},
        {"slanted_without_a_ring", 3.0f, -3.0f, 0, true, PointF{3.0f, -3.0f}},
        {"an_empty_ring", 0.0f, 4.0f, 90, false, std::nullopt},
        {"a_fill_a_radius_off", 16.0f, 0.0f, 0, true, std::nullopt},
    };
    for (const Case& c : cases) {
        RgbImage image(kSide, kSide);
        if (c.ring > 0) paint(image, kPlacedX + c.dx, kPlacedY + c.dy, kRadius - 1.0f, kRadius + 1.0f, c.ring);
        if (c.fill) paint(image, kPlacedX + c.dx, kPlacedY + c.dy, 0.0f, 0.9f * kRadius, 200);
        const std::optional<PointF> found = fill_offset(image.view(), kPlacedX, kPlacedY, kRadius);
        ASSERT_EQ(found.has_value(), c.found.has_value()) << c.name;
        if (!found) continue;
        EXPECT_NEAR(found->x, c.found->x, 1.0f) << c.name;
        EXPECT_NEAR(found->y, c.found->y, 1.0f) << c.name;
    }
}

// A fill's offset is the placement's where two other fills near it lie off
// as far, and never where it is too small to matter, its own alone, or
// shared only with fills far off in the field.
TEST(FillOffset, SharedOnlyWithFillsNearOffAsFar) {
    struct Case {
        std::string_view name;
        std::vector<PlacedFill> others;  // the field's other fills
        PointF own;
        bool shared;
    };
    constexpr float kRow = 2.4f * kRadius;
    const PointF off{0.0f, 7.0f};
    const auto row = [&](float rows, PointF offset) { return PlacedFill{{100.0f, 100.0f + rows * kRow}, offset}; };
    const Case cases[] = {
        {"rows_placed_off_together", {row(-2, {0.0f, 0.0f}), row(-1, {0.5f, -0.5f}), row(1, {-1.0f, 7.5f}), row(2, {0.5f, 6.0f})}, off, true},
        {"one_other_fill_alike", {row(-2, {0.0f, 0.0f}), row(-1, {0.5f, -0.5f}), row(1, {-1.0f, 7.5f})}, off, false},
        {"its_own_alone_among_fills_on_their_rings", {row(-1, {0.5f, -0.5f}), row(1, {-0.5f, 1.0f}), row(2, {0.0f, 0.0f})}, off, false},
        {"others_off_the_other_way", {row(-1, {0.0f, -7.0f}), row(1, {0.5f, -6.5f}), row(2, {7.0f, 0.0f})}, off, false},
        {"alike_only_far_off_in_the_field", {row(-6, {0.0f, 7.0f}), row(1, {0.5f, 0.0f}), row(6, {0.5f, 6.5f})}, off, false},
        {"too_small_to_matter", {row(-1, {0.0f, 1.2f}), row(1, {0.2f, 0.8f}), row(2, {0.0f, 1.1f})}, {0.0f, 1.0f}, false},
    };
    for (const Case& c : cases) {
        std::vector<PlacedFill> fills = c.others;
        fills.push_back(row(0, c.own));
        EXPECT_EQ(offset_shared(row(0, c.own), fills, kRadius), c.shared) << c.name;
    }
}

}  // namespace
}  // namespace kavrin::omr
