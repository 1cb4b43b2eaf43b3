#pragma once
// Drawing one PDF page with poppler at 300 dpi of its width, on white.

#include <cstddef>
#include <cstdint>

#include "common/error.hpp"
#include "common/image.hpp"

namespace poppler {
class document;
}

namespace kavrin::pdf {

// Rendered pixels accepted for one page. A bigger page could not be decoded
// again by the page pipeline (same cap as image decoding), and its bitmaps
// alone would take gigabytes: a hostile MediaBox must not allocate them.
constexpr std::uint64_t kMaxRenderedPixels = 100'000'000;

struct RenderSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const RenderSize&) const = default;
};

// Width in pixels of a page `width_points` wide (PDF points, 72 per inch)
// rendered at 300 dpi: the width in device-independent pixels (96 per inch)
// scaled to 300 per inch, in f32, rounded half away from zero, saturated to
// 0..2^32-1 (not a number gives 0).
std::uint32_t destination_width(float width_points);

// The bitmap size of a page of the given displayed size in points: the
// destination width and the height that keeps the page's proportions. Fails
// with the JPEG encoder's error when a side is 0 or above 65535 pixels, and
// when the page has more than kMaxRenderedPixels pixels.
Result<RenderSize> render_size(double width_points, double height_points);

// Renders page `index` of `document` (zero-based) to 8-bit RGB, turned as
// the page's Rotate says, on an opaque white background.
Result<RgbImage> render_page(const poppler::document& document, std::size_t index);

}  // namespace kavrin::pdf
