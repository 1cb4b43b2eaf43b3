#pragma once
// Single-precision helpers of the reading core: rounding half away from zero,
// conversions to integers that saturate at the bounds (NaN gives 0) and the
// upper median.

#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>

namespace kavrin {

// Rounds half away from zero, in f32.
float round_half_away(float value);

// Converts an f32 to an integer type, truncating toward zero, saturating at the
// type's bounds; NaN gives 0.
template <class Int>
Int saturating_cast(float value) {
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

// round_half_away followed by a saturating conversion.
template <class Int>
Int round_to(float value) {
    return saturating_cast<Int>(round_half_away(value));
}

// The element at index floor(n/2) of the values in ascending order (the upper of
// the two middle values for an even count). `values` must not be empty.
float upper_median(std::span<const float> values);
std::uint32_t upper_median(std::span<const std::uint32_t> values);
std::int32_t upper_median(std::span<const std::int32_t> values);
std::int64_t upper_median(std::span<const std::int64_t> values);

}  // namespace kavrin
