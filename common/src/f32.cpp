/*
 * Gives the upper median of a span of numbers, the element at index size/2 in sorted order, for
 * four element types through one template.
 */
#include "common/f32.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kavrin {

namespace {
template <class T>
T upper_median_of(std::span<const T> values) {
    std::vector<T> sorted(values.begin(), values.end());
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    // nth_element only partly orders a copy, so the caller's span is untouched; with four values,
    // the third smallest is returned. The span must be non-empty.
    std::nth_element(sorted.begin(), middle, sorted.end(), [](T a, T b) { return a < b; });
    return *middle;
}
}  // namespace

float upper_median(std::span<const float> values) { return upper_median_of(values); }
std::uint32_t upper_median(std::span<const std::uint32_t> values) { return upper_median_of(values); }
std::int32_t upper_median(std::span<const std::int32_t> values) { return upper_median_of(values); }
std::int64_t upper_median(std::span<const std::int64_t> values) { return upper_median_of(values); }

}  // namespace kavrin
