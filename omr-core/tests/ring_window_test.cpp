// The window ring search must return exactly what the literal search and sum
// of image_ops return, on any ink map, ring, point and half-width.

#include "omr/ring_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "common/f32.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {
namespace {

// How the ink of a random map is drawn. Most kinds make the best ring
// position contested, so that the order of visit and the strictly-greater
// rule decide.
enum class Ink {
    Noise,     // every value 0..255
    Binary,    // 0 or 255, half and half: many equal sums
    Sparse,    // mostly 0, a few 1s: equal sums everywhere, ties decide
    Specks,    // mostly 0, a few 255s: ties at 0 and at small sums
    Flat,      // one value everywhere: every inside position ties
    Black,     // 255 everywhere: the largest sums, every group of runs at the bound of 16 bits
    Zero,      // no ink at all
    Outlines,  // a grid of printed outlines of radius 9 to 11, 40 apart, over faint noise
    Rings,     // printed outlines of the ring's radius at random centres, with noise
};

ByteMap random_ink(std::uint32_t width, std::uint32_t height, Ink kind, float radius, std::mt19937& rng) {
    ByteMap ink(width, height, 0);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> percent(0, 99);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t& v = ink.bytes[std::size_t{y} * width + x];
            switch (kind) {
                case Ink::Noise: v = static_cast<std::uint8_t>(byte(rng)); break;
                case Ink::Binary: v = percent(rng) < 50 ? 255 : 0; break;
                case Ink::Sparse: v = percent(rng) < 3 ? 1 : 0; break;
                case Ink::Specks: v = percent(rng) < 2 ? 255 : 0; break;
                case Ink::Flat: v = 77; break;
                case Ink::Black: v = 255; break;
                case Ink::Zero: v = 0; break;
                case Ink::Outlines: {
                    const int dx = static_cast<int>(x % 40) - 20;
                    const int dy = static_cast<int>(y % 40) - 20;
                    const int d2 = dx * dx + dy * dy;
                    v = d2 >= 81 && d2 <= 121 ? 255 : static_cast<std::uint8_t>(byte(rng) / 32);
                    break;
                }
                case Ink::Rings: v = static_cast<std::uint8_t>(byte(rng) / 16); break;
            }
        }
    }
    if (kind == Ink::Rings && width > 0 && height > 0) {
        // A few outlines at random centres, some partly off the map.
        std::uniform_int_distribution<int> cx(-3, static_cast<int>(width) + 2);
        std::uniform_int_distribution<int> cy(-3, static_cast<int>(height) + 2);
        const std::vector<PixelOffset> outline = ring_offsets(radius);
        for (int k = 0; k < 6; ++k) {
            const int ox = cx(rng);
            const int oy = cy(rng);
            for (const PixelOffset& o : outline) {
                const int x = ox + o.dx;
                const int y = oy + o.dy;
                if (x < 0 || y < 0 || x >= static_cast<int>(width) || y >= static_cast<int>(height)) continue;
                ink.bytes[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)] = 230;
            }
        }
    }
    return ink;
}

// Checks one point: the offset of the literal search, and the centre it
// gives with the literal sum there.
void expect_same_search(const RingWindow& window, std::span<const PixelOffset> ring, const ByteMap& ink, float x,
                        float y, std::int32_t n) {
    const PixelOffset expected = ring_search(ring, ink, x, y, n);
    const PixelOffset got = window.search(ink, x, y);
    ASSERT_EQ(got, expected) << "point (" << x << ", " << y << ") got (" << got.dx << ", " << got.dy
                             << ") expected (" << expected.dx << ", " << expected.dy << ")";
    const std::int32_t cx = add_saturating(round_to<std::int32_t>(x), expected.dx);
    const std::int32_t cy = add_saturating(round_to<std::int32_t>(y), expected.dy);
    ASSERT_EQ(window.best_centre(ink, x, y), (RingMatch{cx, cy, ring_sum(ring, ink, cx, cy)}))
        << "point (" << x << ", " << y << ")";
}

struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    Ink ink;
    float radius;
    std::int32_t n;
    float point_margin;  // points are drawn from [-margin, size + margin]
    int points;
};

const Case kCases[] = {
    {"noise small ring", 40, 30, Ink::Noise, 2.0f, 3, 4.0f, 300},
    {"noise ring of 3x3", 20, 20, Ink::Noise, 0.0f, 2, 3.0f, 300},
    {"noise reading size", 120, 90, Ink::Noise, 13.3f, 9, 25.0f, 120},
    {"noise alignment size", 200, 160, Ink::Noise, 10.0f, 4, 30.0f, 400},
    {"noise fractional radius", 200, 160, Ink::Noise, 6.7f, 3, 30.0f, 400},
    {"noise search wider than page", 25, 18, Ink::Noise, 4.5f, 30, 40.0f, 80},
    {"noise far outside", 30, 30, Ink::Noise, 5.0f, 4, 200.0f, 200},
    {"noise no coarse search", 30, 30, Ink::Noise, 3.0f, -1, 5.0f, 200},
    {"noise negative half-width, larger ring", 200, 160, Ink::Noise, 10.0f, -1, 30.0f, 400},
    {"noise coarse of one", 30, 30, Ink::Noise, 3.0f, 0, 5.0f, 200},
    {"noise coarse of one, larger ring", 200, 160, Ink::Noise, 10.0f, 0, 30.0f, 400},
    {"binary ties", 50, 40, Ink::Binary, 6.0f, 5, 8.0f, 200},
    {"sparse ties", 50, 40, Ink::Sparse, 6.0f, 5, 8.0f, 200},
    {"specks", 200, 160, Ink::Specks, 13.3f, 3, 30.0f, 400},
    {"specks wide search", 200, 160, Ink::Specks, 20.0f, 6, 30.0f, 400},
    {"flat ties", 50, 40, Ink::Flat, 6.0f, 5, 12.0f, 200},
    {"flat ties, larger ring", 200, 160, Ink::Flat, 10.0f, 4, 30.0f, 400},
    {"black reading size", 120, 90, Ink::Black, 13.3f, 9, 25.0f, 100},
    {"black, rings of many 16-bit groups", 200, 160, Ink::Black, 60.0f, 2, 10.0f, 60},
    {"noise, rings of many 16-bit groups", 200, 160, Ink::Noise, 60.0f, 2, 10.0f, 60},
    {"zero ink", 30, 30, Ink::Zero, 4.0f, 4, 6.0f, 50},
    {"outline grid", 200, 160, Ink::Outlines, 10.0f, 4, 30.0f, 400},
    {"outline grid, smaller ring", 200, 160, Ink::Outlines, 9.4f, 3, 30.0f, 400},
    {"outline grid, large ring and search", 200, 160, Ink::Outlines, 30.0f, 12, 30.0f, 400},
    {"printed rings", 100, 80, Ink::Rings, 9.7f, 7, 15.0f, 200},
    {"printed rings large", 160, 120, Ink::Rings, 19.5f, 14, 20.0f, 60},
    {"ring larger than page", 12, 10, Ink::Noise, 15.0f, 3, 20.0f, 100},
    {"ring nearly as large as page", 90, 70, Ink::Noise, 40.0f, 3, 10.0f, 100},
    {"one pixel page", 1, 1, Ink::Noise, 1.0f, 2, 3.0f, 50},
    {"one row page", 60, 1, Ink::Noise, 2.5f, 3, 4.0f, 100},
    {"one column page", 1, 60, Ink::Noise, 2.5f, 3, 4.0f, 100},
    {"empty page", 0, 0, Ink::Noise, 2.0f, 3, 3.0f, 20},
    {"empty ring", 30, 30, Ink::Noise, -5.0f, 3, 3.0f, 20},
    {"empty ring, larger page", 200, 160, Ink::Noise, -5.0f, 3, 30.0f, 100},
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RingWindowDifferential : public ::testing::TestWithParam<Case> {};

TEST_P(RingWindowDifferential, SameSearchAsLiteralSearch) {
    const Case& c = GetParam();
    std::mt19937 rng(20240601u + c.width * 131u + c.height);
    const ByteMap ink = random_ink(c.width, c.height, c.ink, c.radius, rng);
    const std::vector<PixelOffset> ring = ring_offsets(c.radius);
    const RingWindow window(ring, c.n);

    std::uniform_real_distribution<float> px(-c.point_margin, static_cast<float>(c.width) + c.point_margin);
    std::uniform_real_distribution<float> py(-c.point_margin, static_cast<float>(c.height) + c.point_margin);
    for (int i = 0; i < c.points; ++i) {
        float x = px(rng);
        float y = py(rng);
        // Every fourth point sits on a half pixel, where rounding goes away from zero.
        if (i % 4 == 1) {
            x = std::round(x) + 0.5f;
            y = std::round(y) - 0.5f;
        }
        expect_same_search(window, ring, ink, x, y, c.n);
    }
}

// Points searched together, ordered as a page's bubbles are (by rounded y,
// then along the row, a few pixels to half a window apart, with steps back to
// the left and rows repeated), along rows whose points wander a few rows up
// and down (a turned page, fields side by side), and in no order at all: each
// finds what the literal search finds alone.
TEST_P(RingWindowDifferential, SearchesAlongRowsAsLiteralSearch) {
    const Case& c = GetParam();
    std::mt19937 rng(5150u + c.width * 7u + c.height);
    const ByteMap ink = random_ink(c.width, c.height, c.ink, c.radius, rng);
    const std::vector<PixelOffset> ring = ring_offsets(c.radius);
    const RingWindow window(ring, c.n);
    std::uniform_real_distribution<float> px(-c.point_margin, static_cast<float>(c.width) + c.point_margin);
    std::uniform_real_distribution<float> py(-c.point_margin, static_cast<float>(c.height) + c.point_margin);
    std::uniform_real_distribution<float> step(0.0f, 2.0f * std::max(1.0f, c.radius) + 2.0f * static_cast<float>(std::max(0, c.n)));
    std::uniform_int_distribution<int> along(1, 6);
    std::vector<PointF> in_rows;
    while (static_cast<int>(in_rows.size()) < c.points) {
        const float y = py(rng);
        float x = px(rng);
        for (int k = along(rng); k > 0; --k, x += step(rng)) in_rows.push_back({x, y});
        // The same row again, from farther left: a field beside the one before.
        if (along(rng) == 1) in_rows.push_back({x - 3.0f * step(rng), y});
    }
    std::vector<PointF> shuffled = in_rows;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    std::vector<PointF> wandering = in_rows;
    std::uniform_int_distribution<int> rows_off(-6, 6);
    for (PointF& p : wandering) p.y += static_cast<float>(rows_off(rng)) / 2.0f;
    for (const std::vector<PointF>* points : {&in_rows, &wandering, &shuffled}) {
        std::vector<PixelOffset> found(points->size());
        window.search_along_rows(ink, *points, found);
        for (std::size_t k = 0; k < points->size(); ++k) {
            const PointF p = (*points)[k];
            ASSERT_EQ(found[k], ring_search(ring, ink, p.x, p.y, c.n)) << "point " << k << " (" << p.x << ", " << p.y << ")";
        }
    }
}

TEST_P(RingWindowDifferential, SameSumsAsLiteralSum) {
    const Case& c = GetParam();
    std::mt19937 rng(77u + c.width);
    const ByteMap ink = random_ink(c.width, c.height, c.ink, c.radius, rng);
    const std::vector<PixelOffset> ring = ring_offsets(c.radius);
    // The half-width plays no part in a sum, a negative one included.
    const RingWindow window(ring, c.n);
    const auto reach = static_cast<std::int32_t>(std::max(c.radius, 0.0f) + 6.0f);
    for (std::int32_t cy = -reach; cy < static_cast<std::int32_t>(c.height) + reach; ++cy) {
        for (std::int32_t cx = -reach; cx < static_cast<std::int32_t>(c.width) + reach; ++cx) {
            ASSERT_EQ(window.sum(ink, cx, cy), ring_sum(ring, ink, cx, cy)) << "centre (" << cx << ", " << cy << ")";
        }
    }
    const std::int32_t far[] = {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    for (std::int32_t fx : far)
        for (std::int32_t fy : far) EXPECT_EQ(window.sum(ink, fx, fy), 0u) << fx << ", " << fy;
}

// Rows of sums, partly or wholly off the page, of one or many positions.
TEST_P(RingWindowDifferential, SameRowsOfSumsAsLiteralSum) {
    const Case& c = GetParam();
    std::mt19937 rng(313u + c.height);
    const ByteMap ink = random_ink(c.width, c.height, c.ink, c.radius, rng);
    const std::vector<PixelOffset> ring = ring_offsets(c.radius);
    const RingWindow window(ring, c.n);
    const auto reach = static_cast<std::int32_t>(std::max(c.radius, 0.0f) + 6.0f);
    std::uniform_int_distribution<std::int32_t> cx(-reach, static_cast<std::int32_t>(c.width) + reach);
    std::uniform_int_distribution<std::int32_t> cy(-reach, static_cast<std::int32_t>(c.height) + reach);
    std::uniform_int_distribution<std::int32_t> first(-2 * reach, reach);
    std::uniform_int_distribution<std::size_t> count(1, 3 * static_cast<std::size_t>(reach));
    for (int i = 0; i < c.points; ++i) {
        const std::int32_t x = cx(rng);
        const std::int32_t y = cy(rng);
        const std::int32_t from = first(rng);
        std::vector<std::uint32_t> sums(count(rng));
        window.sums_along_row(ink, x, y, from, sums);
        for (std::size_t k = 0; k < sums.size(); ++k) {
            const std::int32_t at = x + from + static_cast<std::int32_t>(k);
            ASSERT_EQ(sums[k], ring_sum(ring, ink, at, y)) << "centre (" << at << ", " << y << ")";
        }
    }
    const std::int32_t top = std::numeric_limits<std::int32_t>::max();
    std::vector<std::uint32_t> beyond(4, 7u);
    window.sums_along_row(ink, top - 1, 0, 0, beyond);
    EXPECT_EQ(beyond, std::vector<std::uint32_t>(4, 0u)) << "x saturated at the bound of i32";
}

// A window made for sums alone sums as the literal sum does, and its
// searches are the literal ones of half-width 0.
TEST_P(RingWindowDifferential, SumsOnlyWindowAsLiteral) {
    const Case& c = GetParam();
    std::mt19937 rng(529u + c.width);
    const ByteMap ink = random_ink(c.width, c.height, c.ink, c.radius, rng);
    const std::vector<PixelOffset> ring = ring_offsets(c.radius);
    const RingWindow window(ring);
    const auto reach = static_cast<std::int32_t>(std::max(c.radius, 0.0f) + 6.0f);
    std::uniform_int_distribution<std::int32_t> cx(-reach, static_cast<std::int32_t>(c.width) + reach);
    std::uniform_int_distribution<std::int32_t> cy(-reach, static_cast<std::int32_t>(c.height) + reach);
    for (int i = 0; i < c.points; ++i) {
        const std::int32_t x = cx(rng);
        const std::int32_t y = cy(rng);
        ASSERT_EQ(window.sum(ink, x, y), ring_sum(ring, ink, x, y)) << "centre (" << x << ", " << y << ")";
        std::vector<std::uint32_t> sums(static_cast<std::size_t>(reach));
        window.sums_along_row(ink, x, y, -reach / 2, sums);
        for (std::size_t k = 0; k < sums.size(); ++k) {
            const std::int32_t at = x - reach / 2 + static_cast<std::int32_t>(k);
            ASSERT_EQ(sums[k], ring_sum(ring, ink, at, y)) << "centre (" << at << ", " << y << ")";
        }
        expect_same_search(window, ring, ink, static_cast<float>(x) + 0.3f, static_cast<float>(y) - 0.4f, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RingWindowDifferential, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                             std::string name = param_info.param.name;
                             std::string id;
                             for (char ch : name)
                                 if (std::isalnum(static_cast<unsigned char>(ch))) id += ch;
                                 else if (ch == ' ') id += '_';
                             return id;
                         });

// Many radii and half-widths on one noisy map, with points all over and around it.
TEST(RingWindowSweep, RadiiAndHalfWidths) {
    std::mt19937 rng(99u);
    const ByteMap ink = random_ink(70, 55, Ink::Noise, 0.0f, rng);
    std::uniform_real_distribution<float> px(-20.0f, 90.0f);
    std::uniform_real_distribution<float> py(-20.0f, 75.0f);
    for (float radius = -2.0f; radius <= 24.0f; radius += 0.7f) {
        const std::vector<PixelOffset> ring = ring_offsets(radius);
        for (std::int32_t n = -2; n <= 16; n += 3) {
            SCOPED_TRACE("radius " + std::to_string(radius) + " n " + std::to_string(n));
            const RingWindow window(ring, n);
            for (int i = 0; i < 25; ++i) expect_same_search(window, ring, ink, px(rng), py(rng), n);
        }
    }
}

// The runs cover any offset list, repeated offsets included, as the literal sum counts it.
TEST(RingWindowSweep, ArbitraryOffsetLists) {
    std::mt19937 rng(5u);
    const ByteMap ink = random_ink(40, 40, Ink::Noise, 0.0f, rng);
    std::uniform_int_distribution<int> offset(-6, 6);
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_real_distribution<float> point(-10.0f, 50.0f);
    std::uniform_int_distribution<std::int32_t> centre(-10, 50);
    for (int list = 0; list < 200; ++list) {
        SCOPED_TRACE("list " + std::to_string(list));
        std::vector<PixelOffset> ring;
        const int size = count(rng);
        for (int k = 0; k < size; ++k) ring.push_back({offset(rng), offset(rng)});
        if (size > 2) ring.push_back(ring.front());  // a repeated offset
        const RingWindow window(ring, 4);
        for (int i = 0; i < 10; ++i) {
            expect_same_search(window, ring, ink, point(rng), point(rng), 4);
            const std::int32_t cx = centre(rng);
            const std::int32_t cy = centre(rng);
            ASSERT_EQ(window.sum(ink, cx, cy), ring_sum(ring, ink, cx, cy)) << cx << ", " << cy;
            std::uint32_t row[5];
            window.sums_along_row(ink, cx, cy, -2, row);
            for (std::int32_t k = 0; k < 5; ++k)
                ASSERT_EQ(row[k], ring_sum(ring, ink, cx - 2 + k, cy)) << "row from " << cx - 2 << ", " << cy;
        }
    }
}

// Lines of offsets around the longest run whose sum 16 bits hold (257
// pixels of 255), on black ink: runs cut into pieces, pieces into groups.
TEST(RingWindowSweep, LinesLongerThanSixteenBitsSum) {
    const ByteMap ink(700, 24, 255);
    for (const int length : {256, 257, 258, 300, 514, 515, 600}) {
        SCOPED_TRACE("line of " + std::to_string(length));
        std::vector<PixelOffset> ring;
        for (int dx = 0; dx < length; ++dx) ring.push_back({dx - length / 2, 0});
        for (int dx = 0; dx < 40; ++dx) ring.push_back({dx, 1});
        const RingWindow window(ring, 3);
        for (const float x : {330.0f, 350.0f, 370.0f}) {
            expect_same_search(window, ring, ink, x, 10.0f, 3);
            std::uint32_t row[9];
            window.sums_along_row(ink, static_cast<std::int32_t>(x), 10, -4, row);
            for (std::int32_t k = 0; k < 9; ++k)
                ASSERT_EQ(row[k], ring_sum(ring, ink, static_cast<std::int32_t>(x) - 4 + k, 10)) << x;
        }
    }
}

// Rows above and below the centre with the same runs are summed together,
// two pixels per column: lines around the longest such run whose sum 16 bits
// hold (128 columns of two black pixels), on black ink and on noise, beside
// rows whose mirror holds other runs or none.
TEST(RingWindowSweep, MirrorRowsLongerThanSixteenBitsSum) {
    std::mt19937 rng(17u);
    const ByteMap black(700, 24, 255);
    const ByteMap noise = random_ink(700, 24, Ink::Noise, 0.0f, rng);
    for (const int length : {127, 128, 129, 130, 256, 257, 258, 300}) {
        SCOPED_TRACE("mirrored lines of " + std::to_string(length));
        std::vector<PixelOffset> ring;
        for (const int dy : {-2, 2, -1, 1})
            for (int dx = 0; dx < length; ++dx) ring.push_back({dx - length / 2, dy});
        for (int dx = 0; dx < 40; ++dx) ring.push_back({dx, 3});        // no mirror row
        for (int dx = 0; dx < 30; ++dx) ring.push_back({dx, -4});       // a mirror row ...
        for (int dx = 0; dx < 31; ++dx) ring.push_back({dx - 1, 4});    // ... of other runs
        const RingWindow window(ring, 3);
        for (const ByteMap* ink : {&black, &noise})
            for (const std::int32_t x : {330, 350, 370}) {
                std::uint32_t row[9];
                window.sums_along_row(*ink, x, 10, -4, row);
                for (std::int32_t k = 0; k < 9; ++k) ASSERT_EQ(row[k], ring_sum(ring, *ink, x - 4 + k, 10)) << x;
            }
    }
}

// A row of positions of which only some keep the ring on the page across:
// those are summed together and the others one by one, each exactly the
// literal sum, at the page's first and last rows as well.
TEST(RingWindowSweep, RowsOfSumsAcrossThePageEdges) {
    std::mt19937 rng(41u);
    constexpr std::uint32_t kWidth = 60;
    constexpr std::uint32_t kHeight = 40;
    const ByteMap ink = random_ink(kWidth, kHeight, Ink::Noise, 0.0f, rng);
    const std::vector<PixelOffset> ring = ring_offsets(5.0f);
    const RingWindow window(ring, 2);
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    struct Row {
        const char* name;
        std::int32_t cx;
        std::int32_t first;
        std::size_t count;
    };
    const Row rows[] = {
        {"across the left edge", 2, -6, 20},
        {"across the right edge", 50, -5, 20},
        {"across both edges", 30, -40, 80},
        {"the last position inside, then outside", 54, 0, 3},
        {"outside, then the first position inside", 3, 0, 4},
        {"wholly inside", 30, -10, 20},
        {"wholly outside on the left", -30, -5, 10},
        {"one position inside", 5, 0, 1},
        {"from the least x to inside", kLeast, kMost, 20},
    };
    for (const Row& row : rows) {
        for (const std::int32_t cy : {5, 6, 20, 33, 34}) {
            SCOPED_TRACE(std::string(row.name) + " at row " + std::to_string(cy));
            std::vector<std::uint32_t> sums(row.count, 7u);
            window.sums_along_row(ink, row.cx, cy, row.first, sums);
            for (std::size_t k = 0; k < sums.size(); ++k) {
                const auto at = static_cast<std::int32_t>(std::int64_t{row.cx} + row.first + static_cast<std::int64_t>(k));
                ASSERT_EQ(sums[k], ring_sum(ring, ink, at, cy)) << "centre (" << at << ", " << cy << ")";
            }
        }
    }
}

// Runs of every length around whole blocks of sixteen bytes, summed at the
// page's last row up to its last byte, where fewer than sixteen bytes are
// left to read, and on the rows above it.
TEST(RingWindowSweep, RunsAroundBlocksOfSixteenUpToTheLastByte) {
    std::mt19937 rng(23u);
    const ByteMap ink = random_ink(50, 6, Ink::Noise, 0.0f, rng);
    for (const int length : {1, 2, 15, 16, 17, 31, 32, 33, 48}) {
        SCOPED_TRACE("run of " + std::to_string(length));
        std::vector<PixelOffset> ring;
        for (int dx = 0; dx < length; ++dx) ring.push_back({dx - length + 1, 0});
        const RingWindow window(ring, 0);
        for (std::int32_t cy = 0; cy < 6; ++cy)
            for (std::int32_t cx = length - 1; cx < 50; ++cx)
                ASSERT_EQ(window.sum(ink, cx, cy), ring_sum(ring, ink, cx, cy)) << "centre (" << cx << ", " << cy << ")";
    }
}

// One window serves maps of several widths in turn (a sheet's ink map, then
// a page of another size): each sum reads the map it is given.
TEST(RingWindowSweep, MapsOfOtherWidthsInTurn) {
    std::mt19937 rng(41u);
    const struct {
        std::uint32_t width, height;
    } sizes[] = {{64, 40}, {97, 40}, {64, 55}, {33, 70}, {97, 40}};
    std::vector<ByteMap> maps;
    for (const auto& size : sizes) maps.push_back(random_ink(size.width, size.height, Ink::Noise, 0.0f, rng));
    for (const float radius : {4.0f, 12.0f}) {
        const std::vector<PixelOffset> ring = ring_offsets(radius);
        const RingWindow window(ring, 2);
        for (int round = 0; round < 2; ++round)
            for (const ByteMap& ink : maps)
                for (std::int32_t cy = 0; cy < static_cast<std::int32_t>(ink.height); cy += 3)
                    for (std::int32_t cx = 0; cx < static_cast<std::int32_t>(ink.width); cx += 2)
                        ASSERT_EQ(window.sum(ink, cx, cy), ring_sum(ring, ink, cx, cy))
                            << "radius " << radius << ", map " << ink.width << " x " << ink.height << ", centre ("
                            << cx << ", " << cy << ")";
    }
}

TEST(RingWindow, TooWideForTheScratchSearchesAllTheSame) {
    std::mt19937 rng(3);
    const ByteMap ink = random_ink(120, 120, Ink::Noise, 0.0f, rng);
    const std::vector<PixelOffset> ring = ring_offsets(3.0f);
    const RingWindow window(ring, 300);  // a window of about 600 x 600 entries
    expect_same_search(window, ring, ink, 60.0f, 60.0f, 300);
}

TEST(RingWindow, CentresFarOffThePageSaturate) {
    const ByteMap ink(50, 50, 200);
    const std::vector<PixelOffset> ring = ring_offsets(5.0f);
    const RingWindow window(ring, 3);
    const float far = 3.0e9f;
    EXPECT_EQ(window.best_centre(ink, far, -far),
              (RingMatch{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(), 0}));
}

TEST(RingWindow, AddSaturatingStopsAtTheBoundsOfI32) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        std::int32_t a, b, sum;
    } cases[] = {
        // The refinement steps one beyond the saturated point: still saturated.
        {kMax, 1, kMax},
        {kMin, -1, kMin},
        {-7, 3, -4},
        {kMax, kMin, -1},
        {kMax - 2, 2, kMax},
    };
    for (const auto& c : cases) EXPECT_EQ(add_saturating(c.a, c.b), c.sum) << c.a << " + " << c.b;
}

TEST(RingWindow, DefaultObjectFindsNothing) {
    const ByteMap ink(10, 10, 255);
    const RingWindow window;
    EXPECT_EQ(window.search(ink, 5.0f, 5.0f), (PixelOffset{0, 0}));
    EXPECT_EQ(window.best_centre(ink, 5.0f, 5.0f), (RingMatch{5, 5, 0}));
    EXPECT_EQ(window.sum(ink, 5, 5), 0u);
}

TEST(RingRuns, SplitRowsIntoRunsOfConsecutiveOffsets) {
    const struct {
        const char* name;
        std::vector<PixelOffset> ring;
        std::vector<RingRun> runs;
    } cases[] = {
        {"3x3 square", ring_offsets(0.0f), {{-1, -1, 2}, {0, -1, 2}, {1, -1, 2}}},
        {"gap in a row", {{-2, 0}, {-1, 0}, {1, 0}, {2, 0}}, {{0, -2, 0}, {0, 1, 3}}},
        {"unsorted", {{1, 1}, {0, 1}, {0, -1}}, {{-1, 0, 1}, {1, 0, 2}}},
        {"repeated offset", {{0, 0}, {0, 0}, {1, 0}}, {{0, 0, 1}, {0, 0, 2}}},
        {"empty", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ring_runs(c.ring), c.runs) << c.name;
}

}  // namespace
}  // namespace kavrin::omr
