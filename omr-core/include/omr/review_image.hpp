#pragma once
// The control image of a read page: a copy of the page with one coloured ring
// around every measured bubble. The colour tells whether the bubble was
// marked, nearly marked or left empty and, for a marked bubble, whether its
// cell was decided cleanly, as doubtful or as multiply marked.

#include <array>
#include <cstdint>

#include "common/image.hpp"
#include "omr/form_package.hpp"
#include "omr/sheet_read.hpp"

namespace kavrin::omr {

// Draws the rings of `sheet` over a copy of `page`, the page that `sheet` was
// read from with `tmpl`. Rings are solid colour, clipped at the page border;
// where rings overlap the later one wins.
RgbImage render_review(RgbView page, const SheetRead& sheet, const Template& tmpl);

// The same rings drawn onto `page` itself, for a caller that has no further
// use for the page without them: a page's worth of copying is saved.
void draw_review_rings(RgbImage& page, const SheetRead& sheet, const Template& tmpl);

// Colour and line width (pixels) of one bubble's ring.
struct ReviewRingStyle {
    std::array<std::uint8_t, 3> colour{};  // red, green, blue
    float width = 0.0f;

    bool operator==(const ReviewRingStyle&) const = default;
};

// A marked bubble of a cleanly decided cell.
constexpr ReviewRingStyle kReviewMarked{{0, 190, 0}, 4.0f};
// A marked bubble of a multiply marked cell.
constexpr ReviewRingStyle kReviewMulti{{230, 0, 0}, 4.0f};
// A marked bubble of a doubtful cell, and any nearly marked bubble.
constexpr ReviewRingStyle kReviewDoubtful{{255, 140, 0}, 4.0f};
// An empty bubble: a thin light ring that does not hide the print.
constexpr ReviewRingStyle kReviewEmpty{{120, 170, 255}, 1.5f};

// The style of a bubble with fill score `score` (unrounded) on a sheet of
// threshold `threshold`, in a cell of status `status`.
ReviewRingStyle review_ring_style(float score, float threshold, CellStatus status);

// Radius of every ring: the printed bubble radius scaled by the page width
// over the template's reference width.
float review_ring_radius(std::uint32_t page_width, const Template& tmpl);

}  // namespace kavrin::omr
