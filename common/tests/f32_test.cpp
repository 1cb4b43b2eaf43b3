/*
 * Tests round_half_away against std::round on chosen hard values, on a stride through every 32-bit
 * pattern and on NaN. Also tests saturating_cast and round_to on out-of-range inputs, and
 * upper_median on odd and even counts.
 */
#include "common/f32.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace kavrin {

TEST(F32, RoundsHalfAwayFromZero) {
    // Halves go away from zero, so 2.5 becomes 3, not the even 2. 2.4999998 sits just below the
    // half.
    const struct { float in, out; } cases[] = {
        {0.5f, 1.0f}, {-0.5f, -1.0f}, {1.5f, 2.0f}, {2.5f, 3.0f}, {-2.5f, -3.0f}, {2.4999998f, 2.0f}, {0.0f, 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(round_half_away(c.in), c.out) << c.in;
}

// Values where adding a half and truncating goes wrong, where the remainder
// after truncation would not be exact, signed zeros and values past every
// fraction: each must come out as std::round gives it, bit for bit.
TEST(F32, RoundsAsTheLibraryRoundsBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    // 0.49999997f + 0.5f rounds to 1.0f in float arithmetic, so adding a half and truncating would
    // give 1 where std::round gives 0. 8388607.5 is the largest float with a half fraction.
    const float cases[] = {
        0.49999997f, -0.49999997f, 0.5f, -0.5f, 0.50000006f, 1.4999999f, -1.4999999f, -0.3f, -0.0f, 0.0f, 1e-40f,
        -1e-40f, 8388607.5f, -8388607.5f, 8388608.0f, 8388609.0f, -8388609.0f, 16777215.0f, 3e9f, -3e9f, 1e30f,
        -1e30f, inf, -inf, std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
        std::numeric_limits<float>::min(), std::numeric_limits<float>::denorm_min(),
    };
    for (const float c : cases) {
        const float rounded = round_half_away(c);
        EXPECT_EQ(rounded, std::round(c)) << c;
        // EXPECT_EQ treats -0 and +0 as equal, so the sign is compared separately. -0.3 must round
        // to -0.
        EXPECT_EQ(std::signbit(rounded), std::signbit(std::round(c))) << c;
    }
    EXPECT_TRUE(std::isnan(round_half_away(std::nanf(""))));
}

// Every 4093rd f32 bit pattern, which walks every exponent with fractions of
// every kind, against the library's rounding.
TEST(F32, RoundsSpreadOfAllFloatsAsTheLibrary) {
    constexpr std::uint64_t kStride = 4093;
    std::uint64_t differing = 0;
    // About 1.05 million patterns, NaNs and infinities among them. memcmp compares bits exactly,
    // while a NaN result only has to be some NaN.
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += kStride) {
        const auto pattern = static_cast<std::uint32_t>(bits);
        float value = 0.0f;
        std::memcpy(&value, &pattern, sizeof value);
        const float ours = round_half_away(value);
        const float library = std::round(value);
        if (std::isnan(library) ? !std::isnan(ours) : std::memcmp(&ours, &library, sizeof ours) != 0) ++differing;
    }
    EXPECT_EQ(differing, 0u);
}

TEST(F32, SaturatingCasts) {
    const float inf = std::numeric_limits<float>::infinity();
    // NaN becomes 0, and infinities and out-of-range values clamp to the type's limits. In-range
    // values truncate toward zero, so -2.7 gives -2.
    EXPECT_EQ(saturating_cast<std::int32_t>(std::nanf("")), 0);
    EXPECT_EQ(saturating_cast<std::int32_t>(inf), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturating_cast<std::int32_t>(-inf), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(saturating_cast<std::int32_t>(3e9f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(saturating_cast<std::int32_t>(-2.7f), -2);
    EXPECT_EQ(saturating_cast<std::uint32_t>(-1.0f), 0u);
    EXPECT_EQ(saturating_cast<std::uint32_t>(5e9f), std::numeric_limits<std::uint32_t>::max());
    EXPECT_EQ(saturating_cast<std::uint64_t>(1e30f), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturating_cast<std::int64_t>(-1e30f), std::numeric_limits<std::int64_t>::min());
    // round_to rounds half away first, so -0.5 gives -1 where a plain cast would give 0.
    EXPECT_EQ(round_to<std::int32_t>(-0.5f), -1);
    EXPECT_EQ(round_to<std::int32_t>(7.5f), 8);
}

// Takes index size/2 of the sorted values, so an even count gives the higher middle value.
// {9,2,7,1} sorts to {1,2,7,9}, and index 2 gives 7.
TEST(F32, UpperMedianTakesIndexHalfOfSorted) {
    EXPECT_EQ(upper_median(std::vector<float>{3.0f}), 3.0f);
    EXPECT_EQ(upper_median(std::vector<float>{4.0f, 1.0f}), 4.0f);
    EXPECT_EQ(upper_median(std::vector<float>{5.0f, 1.0f, 3.0f}), 3.0f);
    EXPECT_EQ(upper_median(std::vector<float>{9.0f, 2.0f, 7.0f, 1.0f}), 7.0f);
    EXPECT_EQ(upper_median(std::vector<std::uint32_t>{10, 30, 20, 40}), 30u);
}

TEST(F32, UpperMedianOfSignedIntegers) {
    const struct {
        std::vector<std::int32_t> values;
        std::int32_t median;
    } cases[] = {
        {{-3}, -3},
        {{2, -1}, 2},
        {{5, -7, 0}, 0},
        {{-1, -4, 3, -2}, -1},
        {{1, 1, -1, -1, 1}, 1},
        {{std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()},
         std::numeric_limits<std::int32_t>::max()},
    };
    // The int32 extremes show that no sum or average is formed: index 1 of the two sorted values
    // is simply the maximum.
    for (const auto& c : cases) EXPECT_EQ(upper_median(c.values), c.median);
}

}  // namespace kavrin
