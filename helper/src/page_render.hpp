#pragma once
// Drawing one PDF page with poppler at 300 dpi of its width, on white, or
// at the highest resolution below that which the page pipeline can decode
// again when the page is too large for 300 dpi.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/error.hpp"
#include "common/image.hpp"
#include "common/image_codec.hpp"

namespace poppler {
class document;
}

namespace kavrin::pdf {

// Rendered pixels of one page at most: the page pipeline decodes no more
// again, and a hostile MediaBox must not allocate gigabytes of bitmaps.
constexpr std::uint64_t kMaxRenderedPixels = kMaxDecodedPixels;
// Resolution of rendered pages, in dots per inch: what the reading core is tuned for.
constexpr float kRenderDpi = 300.0f;

// "sayfa yok": an index past the document's pages.
inline constexpr std::string_view kNoSuchPage = "sayfa yok";
// "sayfanın genişliği ya da yüksekliği sıfır": a page of no area.
inline constexpr std::string_view kEmptyPage = "sayfanın genişliği ya da yüksekliği sıfır";

struct RenderSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The resolution the page is drawn at: kRenderDpi, or less for a page too large for it.
    float dpi = kRenderDpi;

    bool operator==(const RenderSize&) const = default;
};

// A page drawn: its pixels and the resolution they were drawn at.
struct RenderedPixels {
    RgbImage image;
    float dpi = kRenderDpi;
};

// Width in pixels of a page `width_points` wide (PDF points, 72 per inch)
// rendered at 300 dpi: the width in device-independent pixels (96 per inch)
// scaled to 300 per inch, in f32, rounded half away from zero, saturated to
// 0..2^32-1 (not a number gives 0).
std::uint32_t destination_width(float width_points);

// The bitmap size of a page of the given displayed size in points: the
// destination width and the height that keeps the page's proportions. A page
// that would have more than kMaxRenderedPixels pixels, or a side above a
// JPEG's 65500 (libjpeg's), at 300 dpi is drawn at the resolution that brings it within
// both. Fails with kEmptyPage when a side comes to 0 pixels.
Result<RenderSize> render_size(double width_points, double height_points);

// Renders page `index` of `document` (zero-based) to 8-bit RGB, turned as
// the page's Rotate says, on an opaque white background. Fails with a
// Turkish text; poppler's own follows in parentheses.
Result<RenderedPixels> render_page(const poppler::document& document, std::size_t index);

}  // namespace kavrin::pdf
