#pragma once
// Whether a page's pencil fills lie on one form's bubble grid rather than
// another's. Where a light copy's rings are gone and two installed columns
// could both be the page's (one of them with marks lost beyond an open end),
// the fills still lie on the printed form's bubbles. Each candidate's bubbles
// are looked at once where its mark map puts them, nothing is read.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "omr/alignment.hpp"
#include "omr/form_package.hpp"

namespace kavrin::omr {

// The mean ink of a small square at the centre of each of the template's
// bubbles as the map places them, scaled across by `scale_across` about the
// template's column (bubbles off the page are left out).
std::vector<float> centre_inks(const ByteMap& ink, const Template& tmpl, const MarkMap& map, float scale_across);

// How many of the values rise above their own median by `fill_rise` at least.
std::size_t filled_count(std::span<const float> centre_inks, float fill_rise);

// The rise above its grid's median that counts a bubble filled, from the
// centre inks of every candidate grid: half of a typical fill's rise (the
// upper median of the rises that only fills reach), none when too few
// bubbles rise so far.
std::optional<float> fill_rise_of(std::span<const std::vector<float>> grids);

// A bubble grid placed on the page: a template and its map.
struct PlacedGrid {
    const Template* tmpl;
    MarkMap map;
};

// How many fills lie on each grid, at its best scale across among `scales`
// (each grid is looked at at every scale across a copier and a scanner
// allow, as faint rings are, so that the far fields' fills are not lost to
// the map's scale along the column); none when the page holds too few fills
// to tell grids by (fill_rise_of over the grids as mapped).
std::optional<std::vector<std::size_t>> fills_on_grids(const ByteMap& ink, std::span<const PlacedGrid> placed,
                                                       std::span<const float> scales);

// Whether the fills favour grid `one` over `other` (filled_count of each):
// `one` holds some fills more than `other`, and `other` misses a share of
// them that no grid of the printed form misses.
bool fills_favour(std::size_t one, std::size_t other);

}  // namespace kavrin::omr
