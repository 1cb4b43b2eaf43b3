#pragma once
// Where a field's fills lie against the bubbles' placements. A field placed
// a few pixels off its print leaves every fill off its placement by the same
// amount, which shows a crescent of paper on one side of each fill as an
// eraser's trace does. The fills' own centres, taken together over many of
// them, tell that offset apart from one mark's uneven ink.

#include <optional>
#include <span>

#include "common/image.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

// The centre of the fill placed at (x, y), as an offset from the placement
// (page pixels): the ink's centre within a disc of the bubble's radius,
// followed until it settles. Nothing where no ink stands out of the paper
// around the bubble, or where the ink's centre runs off farther than a fill
// put off its placement lies.
std::optional<PointF> fill_offset(RgbView page, float x, float y, float radius);

// Whether the offset `own` of one fill is shared by enough other fills of
// its field (`offsets`, its own among them): then the placement, not the
// mark, lies off. One half-erased mark's uneven ink moves its own centre
// towards the half kept, a way the fills around it do not lie.
bool offset_shared(PointF own, std::span<const PointF> offsets, float radius);

}  // namespace kavrin::omr
