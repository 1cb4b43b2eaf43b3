#include "omr/paper_shade.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kavrin::omr {
namespace {

// A field of 6 rows and 8 columns of rings (radius 8 units, dark outlines
// two units wide, 20 apart) on white paper, its bubbles in row order, drawn
// at 1 or 3 pixels a unit: the gaps are measured on every pixel line across
// them, or on every third.
constexpr std::uint64_t kRows = 6;
constexpr std::uint64_t kCols = 8;
constexpr float kPitch = 20.0f;
constexpr float kOrigin = 30.0f;
constexpr float kRadius = 8.0f;
constexpr std::uint8_t kOutline = 60;
// The measured disc's share of the radius, as reading measures it.
constexpr float kDiscShare = 0.6f;
constexpr float kDiscRadius = kDiscShare * kRadius;

struct Sheet {
    Field field;
    std::vector<PointF> centres;
    RgbImage page;
};

PointF centre_of(std::uint64_t row, std::uint64_t col, float scale) {
    return {scale * (kOrigin + kPitch * static_cast<float>(col)), scale * (kOrigin + kPitch * static_cast<float>(row))};
}

// `light(x, y)`: the share of light reaching each pixel.
Sheet drawn(const std::function<double(double, double)>& light, float scale) {
    Sheet sheet{{}, {}, RgbImage(200 * static_cast<std::uint32_t>(scale), 160 * static_cast<std::uint32_t>(scale))};
    sheet.field.rows = kRows;
    sheet.field.cols = kCols;
    for (std::uint64_t r = 0; r < kRows; ++r)
        for (std::uint64_t c = 0; c < kCols; ++c) {
            const PointF at = centre_of(r, c, scale);
            sheet.field.bubbles.push_back({r, c, at.x, at.y, 0.0f});
            sheet.centres.push_back(at);
        }
    const double pitch = kPitch * scale;
    const double origin = kOrigin * scale;
    const auto nearest = [&](double v, std::uint64_t count) {
        return std::clamp(std::round((v - origin) / pitch), 0.0, static_cast<double>(count - 1));
    };
    for (std::uint32_t y = 0; y < sheet.page.height; ++y)
        for (std::uint32_t x = 0; x < sheet.page.width; ++x) {
            double value = 255.0;
            // Rings lie farther apart than their outlines reach: only the nearest can be under a pixel.
            const double cx = origin + pitch * nearest(x, kCols);
            const double cy = origin + pitch * nearest(y, kRows);
            if (std::abs(std::hypot(x - cx, y - cy) - kRadius * scale) <= scale) value = kOutline;
            const auto shaded = static_cast<std::uint8_t>(std::lround(value * light(x, y)));
            std::uint8_t* p = sheet.page.at(x, y);
            p[0] = p[1] = p[2] = shaded;
        }
    return sheet;
}

// A crease's shade: `depth` at the line, fading over `sigma` pixels.
double crease(double distance, double depth, double sigma) {
    return 1.0 - depth * std::exp(-0.5 * (distance / sigma) * (distance / sigma));
}

constexpr double kCreaseDepth = 0.35;
constexpr double kCreaseSigma = 4.0;
constexpr std::uint64_t kCreaseRow = 2;
constexpr std::uint64_t kCreaseCol = 3;

class PaperLightAtScale : public ::testing::TestWithParam<float> {};

TEST_P(PaperLightAtScale, ShadeNearEachBubbleAgainstTheFieldsPaper) {
    const float scale = GetParam();
    const double s = scale;
    const float radius = kRadius * scale;
    const double sigma = kCreaseSigma * s;
    const float row_y = centre_of(kCreaseRow, 0, scale).y;
    const float col_x = centre_of(0, kCreaseCol, scale).x;
    const auto nowhere = [](std::uint64_t, std::uint64_t) { return false; };
    const struct {
        std::string name;
        std::function<double(double, double)> light;
        std::function<bool(std::uint64_t, std::uint64_t)> shaded;  // which bubbles lie in a shade
    } cases[] = {
        {"evenly lit", [](double, double) { return 1.0; }, nowhere},
        {"grey paper all over", [](double, double) { return 0.8; }, nowhere},
        {"a crease along a row",
         [&](double, double y) { return crease(y - row_y, kCreaseDepth, sigma); },
         [](std::uint64_t r, std::uint64_t) { return r == kCreaseRow; }},
        {"a crease along a column",
         [&](double x, double) { return crease(x - col_x, kCreaseDepth, sigma); },
         [](std::uint64_t, std::uint64_t c) { return c == kCreaseCol; }},
        {"a shade lighter than the margin",
         [&](double, double y) { return crease(y - row_y, 0.06, sigma); }, nowhere},
        // A copier's streak, one unit wide, through a column's centres and
        // the gaps between its rings.
        {"a thin streak along a column",
         [&](double x, double) { return std::abs(x - col_x) < 0.5 * s ? 1.0 - kCreaseDepth : 1.0; }, nowhere},
        // Pencil lines drawn along a row, a thin one and one as wide as a
        // thick pen: narrow dark bands with paper either side, no shade.
        {"a pencil line along a row",
         [&](double, double y) { return std::abs(y - row_y) <= s ? 0.3 : 1.0; }, nowhere},
        {"a thick pen line along a row",
         [&](double, double y) { return std::abs(y - row_y) <= 2.0 * s ? 0.3 : 1.0; }, nowhere},
        // Ink filling the gaps of a row (marks spilling over their outlines
        // into each other) is no shade.
        {"ink across a row",
         [&](double, double y) { return std::abs(y - row_y) <= radius ? 0.2 : 1.0; }, nowhere},
        // Light falling off over the field by a tenth: within the margin.
        {"light falling off gently", [&](double x, double y) { return 1.0 - 0.1 * (x + y) / (360.0 * s); }, nowhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Sheet sheet = drawn(c.light, scale);
        const std::vector<float> light =
            paper_light(sheet.page.view(), sheet.field, sheet.centres, radius, kDiscShare * radius);
        ASSERT_EQ(light.size(), sheet.field.bubbles.size());
        for (std::size_t i = 0; i < light.size(); ++i) {
            const Bubble& b = sheet.field.bubbles[i];
            if (c.shaded(b.row, b.col)) {
                // The mean light over the disc's height, near the crease's depth.
                EXPECT_GT(light[i], 0.6f) << "row " << b.row << " col " << b.col;
                EXPECT_LT(light[i], 0.8f) << "row " << b.row << " col " << b.col;
            } else {
                EXPECT_EQ(light[i], 1.0f) << "row " << b.row << " col " << b.col;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, PaperLightAtScale, ::testing::Values(1.0f, 3.0f));

TEST(PaperLight, ShadeIsTakenAgainstTheFieldsOwnPaper) {
    Sheet sheet = drawn(
        [&](double, double y) { return crease(y - centre_of(kCreaseRow, 0, 1.0f).y, kCreaseDepth, kCreaseSigma); }, 1.0f);
    // Only the crease's row and the one below: 16 bubbles, half of them shaded.
    std::vector<Bubble> two_rows;
    std::vector<PointF> centres;
    for (std::size_t i = 0; i < sheet.field.bubbles.size(); ++i)
        if (sheet.field.bubbles[i].row == kCreaseRow || sheet.field.bubbles[i].row == kCreaseRow + 1) {
            two_rows.push_back(sheet.field.bubbles[i]);
            centres.push_back(sheet.centres[i]);
        }
    sheet.field.bubbles = two_rows;
    const std::vector<float> light = paper_light(sheet.page.view(), sheet.field, centres, kRadius, kDiscRadius);
    // The upper median of 8 shaded and 8 bright rows of gaps is a bright one:
    // the crease is still seen.
    for (std::size_t i = 0; i < light.size(); ++i)
        EXPECT_EQ(light[i] < 1.0f, two_rows[i].row == kCreaseRow) << i;

    // A single row: its shaded gaps are the field's paper, nothing is lighter.
    sheet.field.bubbles.resize(kCols);
    centres.resize(kCols);
    for (float l : paper_light(sheet.page.view(), sheet.field, centres, kRadius, kDiscRadius)) EXPECT_EQ(l, 1.0f);
    // No bubbles, none placed.
    sheet.field.bubbles.clear();
    EXPECT_TRUE(paper_light(sheet.page.view(), sheet.field, {}, kRadius, kDiscRadius).empty());
}

TEST(UnshadedInk, InkAsInFullLight) {
    const struct {
        float ink;
        float light;
        float unshaded;
    } cases[] = {
        {0.0f, 1.0f, 0.0f},
        {51.0f, 0.8f, 0.0f},     // white paper under a fifth less light
        {83.0f, 0.8f, 40.0f},    // a grey letter: 215 of 255 reflected, 172 under the shade
        {223.0f, 0.8f, 215.0f},  // a pencil mark: 40, then 32
        {255.0f, 0.5f, 255.0f},  // black stays black
    };
    for (const auto& c : cases) EXPECT_NEAR(unshaded_ink(c.ink, c.light), c.unshaded, 1e-3f) << c.ink;
}

}  // namespace
}  // namespace kavrin::omr
