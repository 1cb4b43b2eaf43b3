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

// One fill of a field: its placement and how far its own centre lies off it.
struct PlacedFill {
    PointF at;
    PointF offset;
};

// Whether the offset of `fill` is shared by enough other fills of its field
// near it (`fills`, its own among them): then the placement, not the mark,
// lies off, as it does over a few rows together where a field's placement
// bends. One half-erased mark's uneven ink moves its own centre towards the
// half it kept, a way the fills around it do not lie.
bool offset_shared(const PlacedFill& fill, std::span<const PlacedFill> fills, float radius);

}  // namespace kavrin::omr
