#pragma once
// The ink map of a page, the map that alignment and reading measure.

#include "common/image.hpp"

namespace kavrin::omr {

// 255 - gray of every pixel of the page (gray as to_gray computes it).
ByteMap ink_map(RgbView page);

}  // namespace kavrin::omr
