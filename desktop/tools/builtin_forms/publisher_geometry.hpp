#pragma once
// Template geometry of a publisher's form from its few measurements.
//
// The sheets were measured on slightly turned scans: their mark columns and
// bubble columns lean right going down, their bubble rows lean up going
// right. The lean of the mark column (its x range over its height) is taken
// as the lean of the whole sheet, so that the interpolated grids turn with the
// marks that align them. Between the measured first and last centre of a
// field, bubbles lie on a regular grid turned by that lean; a field of one row
// or one column lies on the straight line between its two centres.
//
// The measurements also place every bubble within kMaxGridDeviation of the
// straight (unturned) grid between its field's first and last centre, which
// bounds the lean: where the mark column leans more than a field allows, the
// field's lean is cut to that bound.

#include <vector>

#include "form_tables.hpp"
#include "omr/form_package.hpp"

namespace kavrin::builtin_forms {

// Evenly spaced marks from the first to the last, x moving with y across the
// measured range.
std::vector<omr::Mark> interpolated_marks(const MarkColumn& marks);

// Largest distance of a measured bubble from the straight grid between its
// field's first and last centre, reference pixels (a bound with a margin for
// the rounding of coordinates).
inline constexpr double kMaxGridDeviation = 5.9;

// x change per unit of y down the mark column.
double column_lean(const MarkColumn& marks);

// The field's rows x cols bubbles, row by row, each with `baseline`, on the
// grid turned by `lean` (bounded as above).
std::vector<omr::Bubble> interpolated_bubbles(const PublisherField& field, double lean, float baseline);

// How far the bubbles of the grid turned by `lean` lie from the straight grid
// (the largest distance along x or y), reference pixels.
double grid_deviation(const PublisherField& field, double lean);

}  // namespace kavrin::builtin_forms
