// Printed bubbles of a blank page.
//
// Two passes. The ring pass thresholds the gray page lightly, so that the
// pale outlines of printed bubbles count as dark, and keeps the components of
// bubble size and round proportions that cover little of their box and whose
// dark pixels all lie on or inside a circle of the box's radius (a letter or
// a corner of a frame does not). Their radii give the bubble radius. The
// solid pass then looks, right of the timing-mark band, for dark filled blobs
// of that radius on a slightly smoothed page; a blob that sits on a ring is
// the filling of that ring and is not counted again. No ring, no bubbles: a
// page of solid blobs alone is not a form the tool can use.
//
// All lengths are single precision; ring sizes are judged in the size unit of
// timing-mark detection (the page width over that of A4 at 300 dpi), solid
// sizes against the bubble radius found.

#include "omr/printed_bubbles.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "common/f32.hpp"
#include "omr/timing_marks.hpp"

namespace kavrin::omr {

namespace {

// Gray below this is ring print: printed outlines are often a pale drop-out colour.
constexpr std::uint8_t kRingDarkBelow = 200;
// Ring box sides (scaled pixels), both ends inclusive.
constexpr float kMinRingSide = 28.0f;
constexpr float kMaxRingSide = 52.0f;
// A ring's box is nearly square: sides differ by less than this (scaled pixels).
constexpr float kMaxRingSideDifference = 9.0f;
// A ring covers less than this share of its box; a filled blob covers more.
constexpr float kMaxRingFill = 0.6f;
// Dark pixels farther than the radius plus this (pixels) lie off the ring ...
constexpr float kSpreadSlack = 1.5f;
// ... and a ring has less than this share of its dark pixels there.
constexpr float kMaxOffRingShare = 0.08f;

// Half-size of the mean filter (3 x 3) that closes pencil grain in solid blobs.
constexpr std::uint32_t kSolidBlurHalfSize = 1;
// Smoothed gray below this is a solid mark.
constexpr std::uint8_t kSolidDarkBelow = 150;
// Solid box sides as shares of the bubble diameter, both ends inclusive.
constexpr float kMinSolidSide = 0.7f;
constexpr float kMaxSolidSide = 1.3f;
// Solid box sides differ by less than this share of the diameter.
constexpr float kMaxSolidSideDifference = 0.3f;
// Share of its box that a solid blob covers, both ends inclusive (a disc covers about 0.79).
constexpr float kMinSolidFill = 0.6f;
constexpr float kMaxSolidFill = 0.95f;

struct CentreF {
    float x;
    float y;
};

// The box centre in single precision throughout.
CentreF box_centre(const MarkBox& box) {
    return {(static_cast<float>(box.x0) + static_cast<float>(box.x1)) / 2.0f,
            (static_cast<float>(box.y0) + static_cast<float>(box.y1)) / 2.0f};
}

float box_fill(const MarkBox& box, float w, float h) { return static_cast<float>(box.area) / (w * h); }

ByteMap dark_mask(const ByteMap& gray, std::uint8_t below) {
    ByteMap mask = ByteMap::unfilled(gray.width, gray.height);
    for (std::size_t i = 0; i < gray.bytes.size(); ++i) mask.bytes[i] = gray.bytes[i] < below ? 1 : 0;
    return mask;
}

}  // namespace

// Ring sizes are stated for the page on which timing marks are measured too.
float bubble_scale(std::uint32_t page_width) { return timing_unit(page_width); }

bool is_ring_shape(const MarkBox& box, float scale) {
    const float w = static_cast<float>(box.width());
    const float h = static_cast<float>(box.height());
    const float ws = w / scale;
    const float hs = h / scale;
    if (!(kMinRingSide <= ws && ws <= kMaxRingSide)) return false;
    if (!(kMinRingSide <= hs && hs <= kMaxRingSide)) return false;
    if (!(std::abs(ws - hs) < kMaxRingSideDifference)) return false;
    return box_fill(box, w, h) < kMaxRingFill;
}

bool is_ring_spread(const ByteMap& mask, const MarkBox& box) {
    if (mask.width == 0 || mask.height == 0 || box.x0 >= mask.width || box.y0 >= mask.height) return false;
    const std::uint32_t x1 = std::min(box.x1, mask.width - 1);
    const std::uint32_t y1 = std::min(box.y1, mask.height - 1);
    const CentreF centre = box_centre(box);
    const float limit = ring_radius(box) + kSpreadSlack;
    std::uint32_t dark = 0;
    std::uint32_t off_ring = 0;
    for (std::uint32_t y = box.y0; y <= y1; ++y) {
        const float dy = static_cast<float>(y) - centre.y;
        for (std::uint32_t x = box.x0; x <= x1; ++x) {
            if (mask.at(x, y) != 1) continue;
            ++dark;
            const float dx = static_cast<float>(x) - centre.x;
            if (std::sqrt(dx * dx + dy * dy) > limit) ++off_ring;
        }
    }
    if (dark == 0) return false;
    return static_cast<float>(off_ring) / static_cast<float>(dark) < kMaxOffRingShare;
}

float ring_radius(const MarkBox& box) {
    return (static_cast<float>(box.width()) + static_cast<float>(box.height())) / 4.0f;
}

// The timing marks live in the band that their detection searches.
std::uint32_t solid_start_column(std::uint32_t page_width) { return timing_band_end(page_width); }

bool is_solid_bubble(const MarkBox& box, float radius) {
    const float diameter = 2.0f * radius;
    const float w = static_cast<float>(box.width());
    const float h = static_cast<float>(box.height());
    if (!(kMinSolidSide * diameter <= w && w <= kMaxSolidSide * diameter)) return false;
    if (!(kMinSolidSide * diameter <= h && h <= kMaxSolidSide * diameter)) return false;
    if (!(std::abs(w - h) < kMaxSolidSideDifference * diameter)) return false;
    const float fill = box_fill(box, w, h);
    return kMinSolidFill <= fill && fill <= kMaxSolidFill;
}

bool covered_by_ring(const MarkBox& solid, std::span<const MarkBox> rings, float radius) {
    const CentreF centre = box_centre(solid);
    for (const MarkBox& ring : rings) {
        const CentreF ring_centre = box_centre(ring);
        if (std::abs(ring_centre.x - centre.x) < radius && std::abs(ring_centre.y - centre.y) < radius) return true;
    }
    return false;
}

namespace {

std::vector<MarkBox> rings_of_gray(const ByteMap& gray, std::uint32_t page_width) {
    const ByteMap ring_mask = dark_mask(gray, kRingDarkBelow);
    const float scale = bubble_scale(page_width);
    std::vector<MarkBox> rings;
    for (const MarkBox& box : find_components(ring_mask, 0, page_width))
        if (is_ring_shape(box, scale) && is_ring_spread(ring_mask, box)) rings.push_back(box);
    return rings;
}

}  // namespace

std::vector<MarkBox> find_printed_rings(RgbView page) { return rings_of_gray(to_gray(page), page.width); }

Result<PrintedBubbles> detect_printed_bubbles(RgbView page) {
    const ByteMap gray = to_gray(page);

    const std::vector<MarkBox> rings = rings_of_gray(gray, page.width);
    if (rings.empty()) return Error("baskılı baloncuk bulunamadı");

    std::vector<float> radii;
    radii.reserve(rings.size());
    for (const MarkBox& ring : rings) radii.push_back(ring_radius(ring));
    const float radius = upper_median(radii);

    const ByteMap solid_mask = dark_mask(box_blur(gray, kSolidBlurHalfSize), kSolidDarkBelow);
    PrintedBubbles bubbles{rings, radius};
    for (const MarkBox& box : find_components(solid_mask, solid_start_column(page.width), page.width))
        if (is_solid_bubble(box, radius) && !covered_by_ring(box, rings, radius)) bubbles.boxes.push_back(box);
    return bubbles;
}

}  // namespace kavrin::omr
