#pragma once
// The printed bubbles of a blank answer sheet: the hollow rings printed for
// every option, and solid blobs of bubble size (bubbles filled in on the blank
// copy) that no ring accounts for. Lengths are judged against the page width,
// so a sheet scanned at 150, 200 or 300 dpi is treated alike.

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "common/image.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

// The bubbles found on a blank page: the rings in the order in which a scan
// row by row from the top first meets them, then the solid bubbles in the
// same order; and the bubble radius (the upper median of the rings' radii).
struct PrintedBubbles {
    std::vector<MarkBox> boxes;
    float radius = 0.0f;  // pixels of the page

    bool operator==(const PrintedBubbles&) const = default;
};

// Finds the printed bubbles of a blank page. Fails with "baskılı baloncuk
// bulunamadı" when the page holds no hollow ring (solid blobs alone are not
// bubbles). The page is only read.
Result<PrintedBubbles> detect_printed_bubbles(RgbView page);

// The hollow rings of bubble size on any page, blank or filled in: the ring
// pass of detect_printed_bubbles alone.
std::vector<MarkBox> find_printed_rings(RgbView page);

// The steps of detection, each a pure decision that can be checked alone.

// The page's scale against a page 2480 pixels wide (A4 at 300 dpi).
float bubble_scale(std::uint32_t page_width);

// Size, proportions and fill of a printed ring (the first four ring tests),
// with the box measured in units of `scale`.
bool is_ring_shape(const MarkBox& box, float scale);

// Whether the dark pixels (mask value 1) inside the box lie on a ring: fewer
// than 8 % of them farther from the box centre than its radius plus 1.5 pixels.
// Only the part of the box inside the mask is read.
bool is_ring_spread(const ByteMap& mask, const MarkBox& box);

// The radius of a ring from its box: (w + h) / 4.
float ring_radius(const MarkBox& box);

// First column searched for solid bubbles (9 % of the width): the timing marks
// live left of it.
std::uint32_t solid_start_column(std::uint32_t page_width);

// Size, proportions and fill of a solid bubble of radius `radius`.
bool is_solid_bubble(const MarkBox& box, float radius);

// Whether a ring's centre lies within `radius` of the solid box's centre in
// both directions: the blob is then the filled-in inside of that ring.
bool covered_by_ring(const MarkBox& solid, std::span<const MarkBox> rings, float radius);

}  // namespace kavrin::omr
