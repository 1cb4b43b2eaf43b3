// The prefix-sum ring search must return exactly what the literal search of
// image_ops returns, on any ink map, ring, point and half-width.

#include "omr/fast_ring_search.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "omr/image_ops.hpp"

namespace kavrin::omr {
namespace {

// How the ink of a random map is drawn.
enum class Ink {
    Noise,   // every value 0..255
    Binary,  // 0 or 255, half and half: many equal sums
    Sparse,  // mostly 0, a few 1s: equal sums everywhere, ties decide
    Flat,    // one value everywhere: every inside position ties
    Zero,    // no ink at all
    Rings,   // printed outlines of the ring's radius on white, with noise
};

// Builds a width × height map starting at 0 and fills each byte by kind. Rings keeps only faint
// noise of 0–15 (a byte over 16), then stamps six outlines of ring_offsets(radius) at 230. Their
// centres can lie up to 3 pixels off any edge, so partial outlines are tested too.
ByteMap random_ink(std::uint32_t width, std::uint32_t height, Ink kind, float radius, std::mt19937& rng) {
    ByteMap ink(width, height, 0);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> percent(0, 99);
    for (std::uint8_t& v : ink.bytes) {
        switch (kind) {
            case Ink::Noise: v = static_cast<std::uint8_t>(byte(rng)); break;
            case Ink::Binary: v = percent(rng) < 50 ? 255 : 0; break;
            case Ink::Sparse: v = percent(rng) < 3 ? 1 : 0; break;
            case Ink::Flat: v = 7; break;
            case Ink::Zero: v = 0; break;
            case Ink::Rings: v = static_cast<std::uint8_t>(byte(rng) / 16); break;
        }
    }
    // Outlines are stamped only on a non-empty map, and any outline pixel outside the map is
    // skipped.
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

// n is the search half-width passed to both searches; the cases include −1 and 0. points is how
// many random points each case checks.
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
    {"noise search wider than page", 25, 18, Ink::Noise, 4.5f, 30, 40.0f, 80},
    {"noise far outside", 30, 30, Ink::Noise, 5.0f, 4, 200.0f, 200},
    {"noise no coarse search", 30, 30, Ink::Noise, 3.0f, -1, 5.0f, 200},
    {"noise coarse of one", 30, 30, Ink::Noise, 3.0f, 0, 5.0f, 200},
    {"binary ties", 50, 40, Ink::Binary, 6.0f, 5, 8.0f, 200},
    {"sparse ties", 50, 40, Ink::Sparse, 6.0f, 5, 8.0f, 200},
    {"flat ties", 50, 40, Ink::Flat, 6.0f, 5, 12.0f, 200},
    {"zero ink", 30, 30, Ink::Zero, 4.0f, 4, 6.0f, 50},
    {"printed rings", 100, 80, Ink::Rings, 9.7f, 7, 15.0f, 200},
    {"printed rings large", 160, 120, Ink::Rings, 19.5f, 14, 20.0f, 60},
    {"ring larger than page", 12, 10, Ink::Noise, 15.0f, 3, 20.0f, 100},
    {"one pixel page", 1, 1, Ink::Noise, 1.0f, 2, 3.0f, 50},
    {"one row page", 60, 1, Ink::Noise, 2.5f, 3, 4.0f, 100},
    {"one column page", 1, 60, Ink::Noise, 2.5f, 3, 4.0f, 100},
    {"empty page", 0, 0, Ink::Noise, 2.0f, 3, 3.0f, 20},
    {"empty ring", 30, 30, Ink::Noise, -5.0f, 3, 3.0f, 20},
};

// gtest prints a parameter through PrintTo, so failures name the case instead of dumping its
// bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RingSearchDifferential : public ::testing::TestWithParam<Case> {};

TEST_P(RingSearchDifferential, SameOffsetAsLiteralSearch) {
    const Case& c = GetParam();
    // The seed depends only on the fixed constant and the page size, so a failing case reproduces
    // the same map and points on every run.
    std::mt19937 rng(20240601u + c.width * 131u + c.height);
    const ByteMap ink = random_ink(c.width, c.height, c.ink, c.radius, rng);
    const std::vector<PixelOffset> ring = ring_offsets(c.radius);
    FastRingSearch fast(ink, ring);

    std::uniform_real_distribution<float> px(-c.point_margin, static_cast<float>(c.width) + c.point_margin);
    std::uniform_real_distribution<float> py(-c.point_margin, static_cast<float>(c.height) + c.point_margin);
    for (int i = 0; i < c.points; ++i) {
        float x = px(rng);
        float y = py(rng);
        // Every fourth point sits on a half pixel, where rounding goes away from zero.
        if (i % 4 == 1) {
            x = static_cast<float>(static_cast<int>(x)) + 0.5f;
            y = static_cast<float>(static_cast<int>(y)) - 0.5f;
        }
        // The literal ring_search from image_ops is the reference; the fast search must return the
        // same offset, ties included.
        const PixelOffset expected = ring_search(ring, ink, x, y, c.n);
        const PixelOffset got = fast.search(x, y, c.n);
        ASSERT_EQ(got, expected) << "point (" << x << ", " << y << ") got (" << got.dx << ", " << got.dy
                                 << ") expected (" << expected.dx << ", " << expected.dy << ")";
    }
}

TEST_P(RingSearchDifferential, SameSumsAsLiteralSum) {
    const Case& c = GetParam();
    std::mt19937 rng(77u + c.width);
    const ByteMap ink = random_ink(c.width, c.height, c.ink, c.radius, rng);
    const std::vector<PixelOffset> ring = ring_offsets(c.radius);
    FastRingSearch fast(ink, ring);
    // Centres run over the map plus a border of radius + 6, truncated. A radius of 13.3 gives 19,
    // and −5 gives 1, so rings wholly off the map are summed too.
    const auto reach = static_cast<std::int32_t>(c.radius + 6.0f);
    for (std::int32_t cy = -reach; cy < static_cast<std::int32_t>(c.height) + reach; ++cy) {
        for (std::int32_t cx = -reach; cx < static_cast<std::int32_t>(c.width) + reach; ++cx) {
            ASSERT_EQ(fast.sum_at(cx, cy), ring_sum(ring, ink, cx, cy)) << "centre (" << cx << ", " << cy << ")";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RingSearchDifferential, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param_info) {
                             // Spaces become underscores because gtest parameter names may hold
                             // only letters, digits and underscores.
                             std::string name = param_info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

// Many radii and half-widths on one noisy map, with points all over and around it.
TEST(RingSearchDifferentialSweep, RadiiAndHalfWidths) {
    std::mt19937 rng(99u);
    const ByteMap ink = random_ink(70, 55, Ink::Noise, 0.0f, rng);
    std::uniform_real_distribution<float> px(-20.0f, 90.0f);
    std::uniform_real_distribution<float> py(-20.0f, 75.0f);
    // Radii run from −2 up in steps of 0.7, about 38 of them. Half-widths go −2, 1, 4, …, 16,
    // seven values, each with 25 points.
    for (float radius = -2.0f; radius <= 24.0f; radius += 0.7f) {
        const std::vector<PixelOffset> ring = ring_offsets(radius);
        FastRingSearch fast(ink, ring);
        for (std::int32_t n = -2; n <= 16; n += 3) {
            for (int i = 0; i < 25; ++i) {
                const float x = px(rng);
                const float y = py(rng);
                ASSERT_EQ(fast.search(x, y, n), ring_search(ring, ink, x, y, n))
                    << "radius " << radius << " n " << n << " point (" << x << ", " << y << ")";
            }
        }
    }
}

// The runs cover any offset list, repeated offsets included, as the literal sum counts it.
TEST(RingSearchDifferentialSweep, ArbitraryOffsetLists) {
    std::mt19937 rng(5u);
    const ByteMap ink = random_ink(40, 40, Ink::Noise, 0.0f, rng);
    std::uniform_int_distribution<int> offset(-6, 6);
    std::uniform_int_distribution<int> count(0, 40);
    std::uniform_real_distribution<float> point(-10.0f, 50.0f);
    // Each of the 200 lists has 0–40 random offsets within ±6 and may hold accidental repeats.
    // Lists of three or more also repeat their first offset, which the sum must count twice.
    for (int list = 0; list < 200; ++list) {
        std::vector<PixelOffset> ring;
        const int size = count(rng);
        for (int k = 0; k < size; ++k) ring.push_back({offset(rng), offset(rng)});
        if (size > 2) ring.push_back(ring.front());  // a repeated offset
        FastRingSearch fast(ink, ring);
        for (int i = 0; i < 10; ++i) {
            const float x = point(rng);
            const float y = point(rng);
            ASSERT_EQ(fast.search(x, y, 4), ring_search(ring, ink, x, y, 4)) << "list " << list;
        }
    }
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
    // By these cases, each offset is read as dx, dy, and a run as row, first column and one past
    // its last column. Runs are ordered by row, and a gap in a row splits it. A repeated offset
    // starts a new run instead of being merged.
    for (const auto& c : cases) EXPECT_EQ(ring_runs(c.ring), c.runs) << c.name;
}

}  // namespace
}  // namespace kavrin::omr
