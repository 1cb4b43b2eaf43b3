#pragma once
// The blank-page test of imported PDF pages: a page counts as empty when
// almost none of a regular grid of samples inside its margins is dark.

#include "common/image.hpp"

namespace kavrin {

// True when fewer than 0.3 % of the samples (every third pixel of every third
// row, inside margins of 1/33 of each side) are dark. An image without
// samples is not blank.
bool is_blank_page(RgbView image);

}  // namespace kavrin
