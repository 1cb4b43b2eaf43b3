#pragma once
// The edge an eraser leaves across a fill. An eraser rubbed along a line takes
// the fill on one side of it and keeps the other: what remains is the fill cut
// by a straight edge. A fill put off its ring (or a placement that a skewed
// scan put off the fill) leaves one side of the bubble lighter as well, but
// what it keeps is still a disc: its edge across the bubble is round, of a
// fill's radius. Where the rubbed part keeps no grey shadow, only the bend of
// the edge tells the two apart.

#include <cstddef>
#include <optional>
#include <span>

namespace kavrin::omr {

// Where the ink ends along a line of samples running from the ink towards the
// lighter side, in samples from the first: the end of the longest run of
// samples of `least` ink at least, interpolated to where it falls below
// `least`; none where no run ends before the line does. The longest run is
// the fill kept, not a printed ring's spread of toner it passes first.
std::optional<float> ink_end(std::span<const float> ink, float least);

// The bend of an edge: the coefficient of the square in the parabola fitted
// (least squares) to the edge's positions `along` at the offsets `across`
// (both in shares of the radius), negative where the edge bends back towards
// the ink at its ends as a disc's does (a round fill of radius R bends by
// about -1/(2R)); 0 for fewer than three points.
float edge_bend(std::span<const float> across, std::span<const float> along);

// The least bend of the edge (see edge_bend) at the offsets `across` once
// any one of them is left out, while the rest still make an edge that
// straight_edge judges (of `tried` lines): a worn eraser's corner or a hand
// that shook notches the edge it leaves at one line, a letter printed under
// the fill joins it there, but a round fill's edge bends along all of them.
// The bend over all of them where none may be left out.
float bend_but_one(std::span<const float> across, std::span<const float> along, std::size_t tried);

// Whether an edge of this bend, found on `lines` of `tried` lines, is
// straight as an eraser leaves it: no round fill of a student's size bends
// so little.
bool straight_edge(float bend, std::size_t lines, std::size_t tried);

}  // namespace kavrin::omr
