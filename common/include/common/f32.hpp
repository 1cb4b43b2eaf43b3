#pragma once
// Single-precision helpers of the reading core: rounding half away from zero,
// conversions to integers that saturate at the bounds (NaN gives 0) and the
// upper median.

#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

namespace kavrin {

// Rounds half away from zero, in f32: exactly std::round, sign of zero
// included. Inline and without the library call, because the reading rounds
// a position for nearly every disc and ring sum it takes; and without a
// branch on the fraction, which is as good as random there.
inline float round_half_away(float value) {
    // From 2^23 on every f32 is a whole number; NaN and the infinities fail
    // the comparison and pass through as std::round passes them.
    constexpr float kWholeFrom = 8388608.0f;
    if (!(std::fabs(value) < kWholeFrom)) return value;
    // The largest f32 below a half: added to a fraction of a half or more it
    // carries into the next whole number (the sum rounds up in f32), added to
    // less it does not, so that truncation then rounds half away from zero.
    constexpr float kJustBelowHalf = 0.49999997f;
    const float away = value + std::copysign(kJustBelowHalf, value);
    return std::copysign(static_cast<float>(static_cast<std::int32_t>(away)), value);
}

// Converts an f32 to an integer type, truncating toward zero, saturating at the
// type's bounds; NaN gives 0.
template <class Int>
inline Int saturating_cast(float value) {
    static_assert(std::is_integral_v<Int>);
    if (value != value) return 0;
    constexpr auto lo = std::numeric_limits<Int>::min();
    constexpr auto hi = std::numeric_limits<Int>::max();
    // Compare in double, where every bound of a 32-bit type is exact and the
    // 64-bit bounds round to a value that no in-range f32 reaches.
    const double wide = static_cast<double>(value);
    if (wide <= static_cast<double>(lo)) return lo;
    if (wide >= static_cast<double>(hi)) return hi;
    return static_cast<Int>(value);
}

// round_half_away followed by a saturating conversion. Inline for the same
// reason: the compiler left it a call in the reading's inner loops.
template <class Int>
inline Int round_to(float value) {
    return saturating_cast<Int>(round_half_away(value));
}

// The element at index floor(n/2) of the values in ascending order (the upper of
// the two middle values for an even count). `values` must not be empty.
float upper_median(std::span<const float> values);
std::uint32_t upper_median(std::span<const std::uint32_t> values);
std::int32_t upper_median(std::span<const std::int32_t> values);
std::int64_t upper_median(std::span<const std::int64_t> values);

}  // namespace kavrin
