#pragma once
// Following a page whose scale across the feed differs from its scale along
// it, or that has a slight keystone: every field of a form is moved across as
// a whole to where its printed rings lie, before any ring is searched alone.

#include <cstdint>
#include <span>
#include <vector>

#include "omr/alignment.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

// The move across (page pixels) of each field, whose bubbles the mark map puts
// at `fields[f]`, with rings of `radius` on `ink`. Fields nearest the mark
// column are settled first; the moves so far, per pixel of distance from the
// column, predict the next field's, and it is searched 12 reference pixels
// around that. A field takes another move than the predicted one only when
// the rings of a sample of 40 of its bubbles collect 5 % more ink there, and
// more than two thirds of them gain. A field without bubbles moves 0.
std::vector<std::int32_t> field_moves_across(std::span<const std::span<const PointF>> fields, const MarkMap& map,
                                             const ByteMap& ink, float radius);

}  // namespace kavrin::omr
