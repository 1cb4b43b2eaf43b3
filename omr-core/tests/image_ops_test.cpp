#include "omr/image_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kavrin::omr {
namespace {

// ---------------------------------------------------------------- to_gray

TEST(ToGray, WeighsChannelsAndTruncates) {
    const struct {
        std::uint8_t r, g, b, gray;
    } cases[] = {
        {255, 255, 255, 255}, {0, 0, 0, 0},    {255, 0, 0, 76},   {0, 255, 0, 149},
        {0, 0, 255, 29},      {1, 1, 1, 1},    {10, 20, 30, 18},  {200, 100, 50, 124},
    };
    // All cases side by side in one row, so that the pixel order is checked too.
    RgbImage page(static_cast<std::uint32_t>(std::size(cases)), 1);
    for (std::uint32_t i = 0; i < page.width; ++i) {
        std::uint8_t* p = page.at(i, 0);
        p[0] = cases[i].r;
        p[1] = cases[i].g;
        p[2] = cases[i].b;
    }
    const ByteMap gray = to_gray(page.view());
    ASSERT_EQ(gray.width, page.width);
    ASSERT_EQ(gray.height, 1u);
    for (std::uint32_t i = 0; i < page.width; ++i) {
        EXPECT_EQ(gray.at(i, 0), cases[i].gray) << int(cases[i].r) << "," << int(cases[i].g) << "," << int(cases[i].b);
    }
}

// Every colour, 256 x 256 of them per red value, in rows long enough for the
// widest vectors and with a few pixels left over.
TEST(ToGray, EveryColourAsTheFormulaGivesIt) {
    constexpr std::uint32_t kWidth = 256 * 256 + 5;
    RgbImage page(kWidth, 1);
    for (unsigned red = 0; red < 256; ++red) {
        for (std::uint32_t i = 0; i < kWidth; ++i) {
            std::uint8_t* p = page.at(i, 0);
            p[0] = static_cast<std::uint8_t>(red);
            p[1] = static_cast<std::uint8_t>((i >> 8) & 255);
            p[2] = static_cast<std::uint8_t>(i & 255);
        }
        const ByteMap gray = to_gray(page.view());
        for (std::uint32_t i = 0; i < kWidth; ++i) {
            const std::uint8_t* p = page.at(i, 0);
            ASSERT_EQ(gray.at(i, 0), gray_of(p[0], p[1], p[2])) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        }
    }
}

TEST(ToGray, KeepsRowOrderOfTallPages) {
    RgbImage page(2, 3, 255);
    page.at(1, 2)[0] = 0;  // red channel only at the bottom right
    const ByteMap gray = to_gray(page.view());
    EXPECT_EQ(gray.bytes, (PixelBytes{255, 255, 255, 255, 255, 178}));
}

TEST(ToGray, EmptyPageGivesEmptyMap) {
    const ByteMap gray = to_gray(RgbView{nullptr, 0, 0});
    EXPECT_TRUE(gray.bytes.empty());
}

// ---------------------------------------------------------------- box_blur

// A 5 x 5 map whose pixel (x, y) holds 10x + y, with 5 more at (0, 0).
ByteMap ramp5() {
    ByteMap map(5, 5);
    for (std::uint32_t y = 0; y < 5; ++y) {
        for (std::uint32_t x = 0; x < 5; ++x) map.bytes[y * 5 + x] = static_cast<std::uint8_t>(10 * x + y);
    }
    map.bytes[0] += 5;
    return map;
}

TEST(BoxBlur, MeansOfClippedWindows) {
    const struct {
        const char* name;
        std::uint32_t n, x, y;
        std::uint8_t mean;
    } cases[] = {
        // Corner: columns and rows 0..2, divisor 9: (99 + 5) / 9 = 11.56.
        {"corner n=2", 2, 0, 0, 11},
        // Top edge: columns 0..4, rows 0..2, divisor 15: (315 + 5) / 15 = 21.33.
        {"top edge n=2", 2, 2, 0, 21},
        // Interior 3 x 3: 198 / 9.
        {"interior n=1", 1, 2, 2, 22},
        {"n=0 is the identity", 0, 3, 1, 31},
        {"n=0 at the corner", 0, 0, 0, 5},
        // A window larger than the map covers the whole map: 555 / 25 = 22.2.
        {"huge n", 1000000, 1, 1, 22},
        {"largest n", std::numeric_limits<std::uint32_t>::max(), 4, 4, 22},
    };
    const ByteMap map = ramp5();
    for (const auto& c : cases) {
        const ByteMap out = box_blur(map, c.n);
        ASSERT_EQ(out.width, 5u) << c.name;
        ASSERT_EQ(out.height, 5u) << c.name;
        EXPECT_EQ(out.at(c.x, c.y), c.mean) << c.name;
    }
}

// Every pixel against the mean of its clipped window summed directly, on maps
// narrower than, as wide as and wider than the window, for several half-sizes.
TEST(BoxBlur, EveryPixelIsTheTruncatedMeanOfItsClippedWindow) {
    const struct {
        std::uint32_t width, height, n;
    } cases[] = {{37, 23, 0}, {37, 23, 1}, {37, 23, 2}, {37, 23, 5}, {5, 9, 2}, {4, 9, 2}, {2, 3, 2}, {64, 6, 127}};
    for (const auto& c : cases) {
        ByteMap map(c.width, c.height);
        for (std::size_t i = 0; i < map.bytes.size(); ++i) map.bytes[i] = static_cast<std::uint8_t>((i * 97 + i / 7 * 31) % 256);
        const ByteMap out = box_blur(map, c.n);
        for (std::uint32_t y = 0; y < c.height; ++y) {
            for (std::uint32_t x = 0; x < c.width; ++x) {
                std::uint32_t sum = 0;
                std::uint32_t count = 0;
                for (std::int64_t v = std::int64_t{y} - c.n; v <= std::int64_t{y} + c.n; ++v) {
                    for (std::int64_t u = std::int64_t{x} - c.n; u <= std::int64_t{x} + c.n; ++u) {
                        if (u < 0 || v < 0 || u >= c.width || v >= c.height) continue;
                        sum += map.at(static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(v));
                        ++count;
                    }
                }
                ASSERT_EQ(out.at(x, y), sum / count) << c.width << "x" << c.height << " n " << c.n << " at " << x << "," << y;
            }
        }
    }
    // The brightest windows, where the multiplied mean is closest to the next integer.
    const ByteMap white(40, 40, 255);
    const ByteMap almost(40, 40, 254);
    for (std::uint32_t n : {1u, 2u, 7u}) {
        EXPECT_EQ(box_blur(white, n).bytes, white.bytes) << n;
        EXPECT_EQ(box_blur(almost, n).bytes, almost.bytes) << n;
    }
}

TEST(BoxBlur, SinglePixelPageReturnsThatPixel) {
    ByteMap one(1, 1, 77);
    for (std::uint32_t n : {0u, 2u, 100u}) EXPECT_EQ(box_blur(one, n).bytes, PixelBytes{77}) << n;
}

TEST(BoxBlur, EmptyPagesGiveEmptyMaps) {
    const struct {
        std::uint32_t width, height;
    } cases[] = {{0, 0}, {0, 7}, {7, 0}};
    for (const auto& c : cases) {
        const ByteMap out = box_blur(ByteMap(c.width, c.height), 2);
        EXPECT_EQ(out.width, c.width);
        EXPECT_EQ(out.height, c.height);
        EXPECT_TRUE(out.bytes.empty());
    }
}

TEST(BoxBlur, WindowSumsStayExactWhenTheTableWraps) {
    // The whole page sums to 255 * 4200 * 4100 > 2^32, so the running table wraps.
    const ByteMap white(4200, 4100, 255);
    const ByteMap out = box_blur(white, 2);
    EXPECT_TRUE(std::all_of(out.bytes.begin(), out.bytes.end(), [](std::uint8_t v) { return v == 255; }));
}

// ---------------------------------------------------------------- find_components

// Draws a mask from text: '#' is 1, '.' is 0, any digit d is the value d, 'X' is 255.
ByteMap mask_of(const std::vector<std::string>& rows) {
    ByteMap mask(static_cast<std::uint32_t>(rows.front().size()), static_cast<std::uint32_t>(rows.size()));
    for (std::uint32_t y = 0; y < mask.height; ++y) {
        for (std::uint32_t x = 0; x < mask.width; ++x) {
            const char c = rows[y][x];
            std::uint8_t v = 0;
            if (c == '#') v = 1;
            if (c == 'X') v = 255;
            if (c >= '0' && c <= '9') v = static_cast<std::uint8_t>(c - '0');
            mask.bytes[y * mask.width + x] = v;
        }
    }
    return mask;
}

TEST(FindComponents, TableOfMasks) {
    const struct {
        const char* name;
        std::vector<std::string> rows;
        std::uint32_t start, end;
        std::vector<MarkBox> boxes;
    } cases[] = {
        {"corner contact does not connect", {"#.", ".#"}, 0, 2, {{0, 0, 0, 0, 1}, {1, 1, 1, 1, 1}}},
        {"255 is background", {"X#X", "XXX"}, 0, 3, {{1, 0, 1, 0, 1}}},
        {"any value but 1 is background", {"#2#", "0.3"}, 0, 3, {{0, 0, 0, 0, 1}, {2, 0, 2, 0, 1}}},
        {"bar crossing the band's last column is cut", {"......", ".#####", "......"}, 0, 4, {{1, 1, 3, 1, 3}}},
        {"bar crossing the band's first column is cut", {"#####."}, 2, 6, {{2, 0, 4, 0, 3}}},
        {"a component never grows left of the band", {"...#....", "########"}, 3, 6, {{3, 0, 5, 1, 4}}},
        {"start equal to end", {"###"}, 1, 1, {}},
        {"start beyond end", {"###"}, 3, 1, {}},
        {"raster order of first pixels, shapes reaching back left",
         {"..#.#", "#.#.#", "###.."},
         0,
         5,
         {{0, 0, 2, 2, 6}, {4, 0, 4, 1, 2}}},
        {"a U joins through its bottom", {"#.#", "###"}, 0, 3, {{0, 0, 2, 1, 5}}},
        {"parts joined only outside the band stay apart", {"#.#", "###"}, 0, 1, {{0, 0, 0, 1, 2}}},
        {"spiral area counts every pixel once",
         {"#####", "....#", "###.#", "#...#", "#####"},
         0,
         5,
         {{0, 0, 4, 4, 17}}},
        {"end beyond the width is taken as the width", {"###"}, 0, 10, {{0, 0, 2, 0, 3}}},
        {"two columns joined only by their last row", {"#.#", "#.#", "###"}, 0, 3, {{0, 0, 2, 2, 7}}},
        {"a run joining three from the row above", {"#.#.#", "#####", "....."}, 0, 5, {{0, 0, 4, 1, 8}}},
        {"a later first pixel joined left of an earlier one keeps its order",
         {"...#..#", "#..#..#", "####..#", "......#"},
         0,
         7,
         {{0, 0, 3, 2, 7}, {6, 0, 6, 3, 4}}},
        {"a comb's teeth joined at the bottom, a second comb beside it",
         {"#.#.#.##.#", "#.#.#..#.#", "#####..###"},
         0,
         10,
         {{0, 0, 4, 2, 11}, {6, 0, 9, 2, 8}}},
        {"runs above that end where one below begins do not touch it", {"##...", "..###"}, 0, 5,
         {{0, 0, 1, 0, 2}, {2, 1, 4, 1, 3}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_components(mask_of(c.rows), c.start, c.end), c.boxes) << c.name;
    }
}

TEST(FindComponents, EmptyMapHasNoComponents) {
    EXPECT_TRUE(find_components(ByteMap(5, 0), 0, 5).empty());
    EXPECT_TRUE(find_components(ByteMap(0, 0), 0, 0).empty());
}

TEST(FindComponents, OneHugeRegionNeedsNoRecursion) {
    const ByteMap all(2000, 2000, 1);
    const std::vector<MarkBox> boxes = find_components(all, 0, 2000);
    EXPECT_EQ(boxes, (std::vector<MarkBox>{{0, 0, 1999, 1999, 4000000}}));
}

// ---------------------------------------------------------------- MarkBox

TEST(MarkBox, SizeAndCentre) {
    const struct {
        MarkBox box;
        std::uint32_t width, height;
        PointF centre;
    } cases[] = {
        {{1, 2, 4, 7, 0}, 4, 6, {2.5f, 4.5f}},
        {{3, 3, 3, 3, 1}, 1, 1, {3.0f, 3.0f}},
        {{95, 322, 146, 337, 0}, 52, 16, {120.5f, 329.5f}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.box.width(), c.width);
        EXPECT_EQ(c.box.height(), c.height);
        EXPECT_EQ(c.box.centre(), c.centre);
    }
}

// ---------------------------------------------------------------- disc_ink

// A 5 x 5 page whose red channel is 100 + 10x + y, so ink is 155 - 10x - y;
// green and blue hold values that must not matter.
RgbImage ink_ramp() {
    RgbImage page(5, 5);
    for (std::uint32_t y = 0; y < 5; ++y) {
        for (std::uint32_t x = 0; x < 5; ++x) {
            std::uint8_t* p = page.at(x, y);
            p[0] = static_cast<std::uint8_t>(100 + 10 * x + y);
            p[1] = static_cast<std::uint8_t>(17 * x);
            p[2] = static_cast<std::uint8_t>(250 - 13 * y);
        }
    }
    return page;
}

TEST(DiscInk, TableOfDiscs) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        float x, y, r, ink;
    } cases[] = {
        {"r=0.5 reads the centre only", 2.0f, 2.0f, 0.5f, 133.0f},
        // (2,2), (1,2), (3,2), (2,1), (2,3): 133 + 143 + 123 + 134 + 132.
        {"r=1 reads the centre and its four neighbours", 2.0f, 2.0f, 1.0f, 665.0f / 5.0f},
        // The 3 x 3 square around (2, 2); the ramp is linear, so its mean is the centre's ink.
        {"r=1.5 reads the 3x3 square", 2.0f, 2.0f, 1.5f, 133.0f},
        {"centre is truncated, not rounded", 2.9f, 2.9f, 0.5f, 133.0f},
        {"x=-0.5 lands on column 0", -0.5f, 2.0f, 0.5f, 153.0f},
        // (0,2), (1,2), (0,1), (0,3): 153 + 143 + 154 + 152.
        {"half outside averages the inside pixels", 0.0f, 2.0f, 1.0f, 602.0f / 4.0f},
        {"wholly outside to the right gives 0", 10.0f, 10.0f, 1.0f, 0.0f},
        {"wholly outside to the left gives 0", -3.0f, -3.0f, 1.0f, 0.0f},
        {"negative radius gives 0", 2.0f, 2.0f, -1.0f, 0.0f},
        {"NaN radius counts nothing", 2.0f, 2.0f, nan, 0.0f},
        {"huge radius averages the whole page", 2.0f, 2.0f, 1e9f, 133.0f},
        {"far away centre gives 0", 3e9f, -3e9f, 2.0f, 0.0f},
    };
    const RgbImage page = ink_ramp();
    for (const auto& c : cases) {
        EXPECT_EQ(disc_ink(page.view(), c.x, c.y, c.r), c.ink) << c.name;
        // The rows found once for a radius read every disc of it the same.
        EXPECT_EQ(disc_ink(page.view(), c.x, c.y, disc_rows(c.r)), c.ink) << c.name << ", rows found once";
    }
}

// The mean ink of a disc pixel by pixel, as disc_ink is defined.
float literal_disc_ink(RgbView page, float x, float y, float r) {
    const std::int64_t reach = static_cast<std::int64_t>(std::ceil(r));
    const auto cx = static_cast<std::int64_t>(x);
    const auto cy = static_cast<std::int64_t>(y);
    std::uint32_t sum = 0;
    std::uint32_t count = 0;
    for (std::int64_t dy = -reach; dy <= reach; ++dy) {
        for (std::int64_t dx = -reach; dx <= reach; ++dx) {
            const std::int64_t px = cx + dx;
            const std::int64_t py = cy + dy;
            if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
            if (!(static_cast<float>(dx * dx + dy * dy) <= r * r)) continue;
            sum += 255u - page.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py))[0];
            ++count;
        }
    }
    return count == 0 ? 0.0f : static_cast<float>(sum) / static_cast<float>(count);
}

// Discs of many radii, whole, cut by every edge and off the page, against the
// pixel-by-pixel definition.
TEST(DiscInk, SameAsPixelByPixel) {
    RgbImage page(23, 17);
    for (std::size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = static_cast<std::uint8_t>((i * 73 + i / 5 * 29) % 256);
    for (const float r : {0.0f, 0.5f, 0.99f, 1.0f, 1.42f, 2.7f, 4.0f, 6.3f, 9.9f, 13.0f}) {
        const DiscRows rows = disc_rows(r);
        for (float y = -6.5f; y < 24.0f; y += 2.25f) {
            for (float x = -6.5f; x < 30.0f; x += 1.75f) {
                ASSERT_EQ(disc_ink(page.view(), x, y, r), literal_disc_ink(page.view(), x, y, r))
                    << "r " << r << " at " << x << "," << y;
                ASSERT_EQ(disc_ink(page.view(), x, y, rows), literal_disc_ink(page.view(), x, y, r))
                    << "rows found once, r " << r << " at " << x << "," << y;
            }
        }
    }
}

// Rows of discs holding several blocks of sixteen pixels and a remainder,
// ending at the page's right edge and on its last row, where the last bytes
// of the page are read.
TEST(DiscInk, LongRowsAsPixelByPixel) {
    RgbImage page(80, 12);
    for (std::size_t i = 0; i < page.pixels.size(); ++i) page.pixels[i] = static_cast<std::uint8_t>((i * 151 + i / 7 * 13) % 256);
    const float last_column = 79.0f;
    const float last_row = 11.0f;
    for (const float r : {7.5f, 7.9f, 8.0f, 15.5f, 16.0f, 16.2f, 17.3f, 31.0f, 40.0f, 47.9f}) {
        for (const float y : {0.0f, 5.5f, last_row}) {
            for (const float x : {0.0f, 8.0f, 16.5f, 40.0f, 63.0f, 71.2f, last_column}) {
                ASSERT_EQ(disc_ink(page.view(), x, y, r), literal_disc_ink(page.view(), x, y, r))
                    << "r " << r << " at " << x << "," << y;
            }
        }
    }
}

// ---------------------------------------------------------------- ring_offsets

TEST(RingOffsets, RadiusZeroIsTheThreeByThreeSquare) {
    // Distances up to sqrt(2) <= 1.5 count; (+-2, 0) at distance 2 does not.
    const std::vector<PixelOffset> expected{{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0},
                                            {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
    EXPECT_EQ(ring_offsets(0.0f), expected);
}

TEST(RingOffsets, CountsOfLatticePointsInTheAnnulus) {
    const struct {
        float radius;
        std::size_t count;
        bool has_centre;
    } cases[] = {
        // Distances up to 2.5: the 21 lattice points with x^2 + y^2 <= 6.
        {1.0f, 21, true},
        // Distances 1 to 4.5: the 69 points with x^2 + y^2 <= 20, less the centre.
        {3.0f, 68, false},
        {-3.0f, 0, false},
        {std::numeric_limits<float>::quiet_NaN(), 0, false},
    };
    for (const auto& c : cases) {
        const std::vector<PixelOffset> ring = ring_offsets(c.radius);
        EXPECT_EQ(ring.size(), c.count) << c.radius;
        EXPECT_EQ(std::count(ring.begin(), ring.end(), PixelOffset{0, 0}), c.has_centre ? 1 : 0) << c.radius;
    }
}

TEST(RingOffsets, NoRingBeyondTheLargestRadius) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        float radius;
        bool empty;
    } cases[] = {
        {kMaxRingRadius, false},
        {std::nextafter(kMaxRingRadius, inf), true},
        {70000.0f, true},  // a bubble of radius 20 at a scale of 3500
        {1e30f, true},
        {inf, true},
    };
    for (const auto& c : cases) EXPECT_EQ(ring_offsets(c.radius).empty(), c.empty) << c.radius;
    // The largest ring still straddles its outline.
    const std::vector<PixelOffset> largest = ring_offsets(kMaxRingRadius);
    EXPECT_EQ(std::count(largest.begin(), largest.end(), PixelOffset{0, -3200}), 1);
    EXPECT_EQ(std::count(largest.begin(), largest.end(), PixelOffset{3201, 0}), 1);
    EXPECT_EQ(std::count(largest.begin(), largest.end(), PixelOffset{0, 3202}), 0);
}

// ---------------------------------------------------------------- ring_reach

TEST(RingReach, RectangleOfTheOffsets) {
    const struct {
        const char* name;
        std::vector<PixelOffset> ring;
        RingReach reach;
    } cases[] = {
        {"empty", {}, {0, 0, 0, 0}},
        {"3x3 square", ring_offsets(0.0f), {-1, 1, -1, 1}},
        {"annulus of radius 3", ring_offsets(3.0f), {-4, 4, -4, 4}},
        {"away from the centre", {{3, 5}, {4, 7}, {3, 6}}, {3, 4, 5, 7}},
        {"left and above only", {{-2, -9}, {-5, -1}}, {-5, -2, -9, -1}},
    };
    for (const auto& c : cases) EXPECT_EQ(ring_reach(c.ring), c.reach) << c.name;
}

// ---------------------------------------------------------------- ring_sum

TEST(RingSum, SkipsOffsetsOutsideTheMap) {
    const ByteMap full(3, 3, 255);
    const std::vector<PixelOffset> square = ring_offsets(0.0f);
    const struct {
        std::int32_t cx, cy;
        std::uint32_t sum;
    } cases[] = {
        {1, 1, 9 * 255}, {0, 0, 4 * 255}, {2, 2, 4 * 255}, {-1, -1, 255}, {-2, -2, 0}, {3, 1, 3 * 255},
        {std::numeric_limits<std::int32_t>::max(), 1, 0}, {1, std::numeric_limits<std::int32_t>::min(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ring_sum(square, full, c.cx, c.cy), c.sum) << c.cx << "," << c.cy;
}

TEST(RingSum, ReadsColumnsAcrossAndRowsDown) {
    ByteMap map(4, 3);
    for (std::uint32_t i = 0; i < 12; ++i) map.bytes[i] = static_cast<std::uint8_t>(i + 1);
    const struct {
        PixelOffset offset;
        std::uint32_t sum;
    } cases[] = {{{1, 0}, 2}, {{0, 1}, 5}, {{3, 2}, 12}, {{-1, 0}, 0}};
    for (const auto& c : cases) {
        const std::vector<PixelOffset> ring{c.offset};
        EXPECT_EQ(ring_sum(ring, map, 0, 0), c.sum) << c.offset.dx << "," << c.offset.dy;
    }
}

TEST(RingSum, EmptyRingSumsNothing) {
    const ByteMap full(3, 3, 255);
    EXPECT_EQ(ring_sum({}, full, 1, 1), 0u);
}

// ---------------------------------------------------------------- ring_search

// A peak of ink at (px, py): ink(px + a, py + b) = w(a) * w(b) with w = 10, 5, 2
// for |a| = 0, 1, 2. With the 3 x 3 ring, the ring sum at offset (s, t) from
// the peak is W(s) * W(t) with W(0) = 20, W(1) = 17, W(2) = 7, W(3) = 2: a
// single strict maximum at the peak, falling with the distance.
void add_peak(ByteMap& ink, std::int32_t px, std::int32_t py) {
    const std::uint32_t w[] = {10, 5, 2};
    for (std::int32_t b = -2; b <= 2; ++b) {
        for (std::int32_t a = -2; a <= 2; ++a) {
            const std::int32_t x = px + a;
            const std::int32_t y = py + b;
            if (x < 0 || y < 0 || x >= static_cast<std::int32_t>(ink.width) ||
                y >= static_cast<std::int32_t>(ink.height)) {
                continue;
            }
            ink.bytes[static_cast<std::size_t>(y) * ink.width + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(w[std::abs(a)] * w[std::abs(b)]);
        }
    }
}

struct Peak {
    std::int32_t x, y;
};

TEST(RingSearch, TableOfInkMaps) {
    const struct {
        const char* name;
        std::vector<Peak> peaks;
        float x, y;
        std::int32_t n;
        PixelOffset found;
    } cases[] = {
        {"no ink gives (0, 0)", {}, 20.0f, 20.0f, 5, {0, 0}},
        {"peak inside the square", {{23, 18}}, 20.0f, 20.0f, 5, {3, -2}},
        // The coarse square ends at dx = 5, one short of the peak; the refinement steps onto it.
        {"maximum on the square's edge moves one step out", {{26, 20}}, 20.0f, 20.0f, 5, {6, 0}},
        {"equal peaks: the smaller dy wins", {{16, 22}, {23, 17}}, 20.0f, 20.0f, 5, {3, -3}},
        {"equal peaks on one row: the smaller dx wins", {{17, 20}, {23, 20}}, 20.0f, 20.0f, 5, {-3, 0}},
        {"the point is rounded half away from zero", {{21, 20}}, 20.5f, 20.0f, 3, {0, 0}},
        {"just below a half rounds down", {{21, 20}}, 20.49f, 20.0f, 3, {1, 0}},
        {"negative n searches only the refinement", {{21, 21}}, 20.0f, 20.0f, -1, {1, 1}},
        {"negative n, peak beyond reach", {{22, 20}}, 20.0f, 20.0f, -1, {1, 0}},
        // At the corner only the inside of the peak exists: W'(0) = 15, W'(1) = 17, W'(2) = 7.
        {"ring partly outside the map", {{0, 0}}, 0.0f, 0.0f, 3, {1, 1}},
        {"search far outside the map", {{20, 20}}, -500.0f, 900.0f, 2, {0, 0}},
        {"NaN point is taken as (0, 0)", {{1, 1}}, std::numeric_limits<float>::quiet_NaN(), 0.0f, 2, {1, 1}},
    };
    const std::vector<PixelOffset> square = ring_offsets(0.0f);
    for (const auto& c : cases) {
        ByteMap ink(40, 40);
        for (const Peak& p : c.peaks) add_peak(ink, p.x, p.y);
        EXPECT_EQ(ring_search(square, ink, c.x, c.y, c.n), c.found) << c.name;
    }
}

TEST(RingSearch, FindsTheCentreOfADrawnOutline) {
    // A printed circle of radius 10 around (60, 55), drawn as the pixels within
    // half a pixel of that distance; the search starts 4 pixels off.
    ByteMap ink(120, 110);
    for (std::uint32_t y = 0; y < ink.height; ++y) {
        for (std::uint32_t x = 0; x < ink.width; ++x) {
            const double d = std::hypot(double(x) - 60.0, double(y) - 55.0);
            if (std::fabs(d - 10.0) <= 0.5) ink.bytes[y * ink.width + x] = 255;
        }
    }
    // The ring is 3.5 pixels wide, so nearby centres collect the whole outline
    // too; the first of them in the order of visit wins. Every such centre lies
    // within one pixel of the true one.
    const std::vector<PixelOffset> ring = ring_offsets(10.0f);
    const PixelOffset found = ring_search(ring, ink, 56.0f, 58.0f, 6);
    EXPECT_LE(std::abs(56 + found.dx - 60), 1);
    EXPECT_LE(std::abs(58 + found.dy - 55), 1);
    std::uint32_t full = 0;
    for (std::uint8_t v : ink.bytes) full += v;
    EXPECT_EQ(ring_sum(ring, ink, 56 + found.dx, 58 + found.dy), full);
}

// ---------------------------------------------------------------- upper_median

TEST(UpperMedian, TakesElementHalfOfTheSortedList) {
    const struct {
        std::vector<float> values;
        float median;
    } cases[] = {
        {{3.0f, 1.0f, 2.0f, 4.0f}, 3.0f},
        {{5.0f}, 5.0f},
        {{2.0f, 1.0f}, 2.0f},
        {{-1.5f, 7.0f, 0.25f}, 0.25f},
    };
    for (const auto& c : cases) EXPECT_EQ(upper_median(c.values), c.median);
}

}  // namespace
}  // namespace kavrin::omr
