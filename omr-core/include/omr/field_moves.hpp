#pragma once
// Following a page whose scale across the feed differs from its scale along
// it, or that has a slight keystone: every field of a form is moved across as
// a whole to where its own printed rings lie, before any ring is searched
// alone. A field whose rings cannot be seen (a light photocopy keeps only the
// timing marks and the pencil) stays where the timing marks put it.

#include <cstdint>
#include <span>
#include <vector>

#include "omr/alignment.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

// How each field of a form lies across the page, in the order of the fields.
struct FieldMoves {
    std::vector<std::int32_t> across;  // page pixels to the right
    // Most of the field's sampled rings show a printed ring at its move; the
    // bubbles of a field without are not searched one by one either.
    std::vector<bool> ringed;
    // The placement is not sure enough to read the field's marks as values:
    // its rings ask for a large move that too few of them confirm, or they
    // cannot be seen where the fields around it moved far or where its fills
    // lie clearly off its bubbles.
    std::vector<bool> unsure;
};

// The moves of the fields whose bubbles the mark map puts at `fields[f]`,
// with rings of `radius` on `ink`. Fields nearest the mark column are settled
// first; the moves of the fields before whose rings were seen, per pixel of
// distance from the column, predict the next field's, and it is searched 12
// reference pixels around that. A field moves
// only to where a sample of up to 40 of its rings show a printed ring (a
// sharp rise of ring ink against the ring beside it, which pencil and a fading
// print do not make): at least three of them (all but one of a field of four
// or fewer) and more than half, within a fifth of the bubble pitch of one
// place. A move of more than a quarter of the pitch needs two thirds of them.
// A field without bubbles moves 0 and is sure.
FieldMoves follow_fields(std::span<const std::span<const PointF>> fields, const MarkMap& map, const ByteMap& ink,
                         float radius);

// The moves alone (follow_fields(...).across), as identification scores a form.
std::vector<std::int32_t> field_moves_across(std::span<const std::span<const PointF>> fields, const MarkMap& map,
                                             const ByteMap& ink, float radius);

}  // namespace kavrin::omr
