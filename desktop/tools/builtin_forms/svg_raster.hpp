#pragma once
// Rasterising an SVG document with librsvg's command-line renderer
// (rsvg-convert), the way a printer driver would draw the printable sheets.

#include <cstdint>
#include <string_view>

#include "common/error.hpp"
#include "common/image.hpp"

namespace kavrin::builtin_forms {

struct PixelSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The pixel size of an A4 page at `dpi` dots per inch, rounded.
PixelSize a4_pixels(double dpi);

// Renders `svg` stretched to exactly `size` pixels on white, into an RGB page.
// Fails when rsvg-convert cannot be started, fails, or writes no PNG.
Result<RgbImage> rasterise_svg(std::string_view svg, PixelSize size);

}  // namespace kavrin::builtin_forms
