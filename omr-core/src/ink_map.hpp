#pragma once
// The ink map of a page, the map that alignment and reading measure, and the
// gray conversion it shares with the other passes over pixels.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "common/image.hpp"

namespace kavrin::omr {

// 255 - gray of every pixel of the page (gray as to_gray computes it).
ByteMap ink_map(RgbView page);

// gray_of of `count` RGB pixels from `rgb` on, written to `gray` (the two do not overlap).
void gray_of_pixels(const std::uint8_t* rgb, std::uint8_t* gray, std::size_t count);

// Mean ink of the pixels of columns [left, right) and rows [top, bottom)
// (whole numbers, which may reach beyond the map's edges) that lie on the
// map; none when none does.
std::optional<float> mean_ink(const ByteMap& ink, float left, float top, float right, float bottom);

}  // namespace kavrin::omr
