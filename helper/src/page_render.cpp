// The bitmap size is decided before poppler allocates anything: the page's
// displayed size (crop box, turned by Rotate) gives the width at 300 dpi and
// the height in proportion, and the caps refuse absurd pages first. poppler
// then draws exactly that slice at the matching resolution.

#include "page_render.hpp"

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include "common/f32.hpp"
#include "poppler_document.hpp"

namespace kavrin::pdf {

namespace {

// PDF user space units per inch.
constexpr float kPointsPerInch = 72.0f;
// Device-independent pixels per inch, the unit page sizes are measured in.
constexpr float kDipPerInch = 96.0f;
// Resolution of rendered pages, in dots per inch: what the reading core is tuned for.
constexpr float kRenderDpi = 300.0f;
// Largest JPEG side in pixels (the format's 16-bit size fields).
constexpr std::uint32_t kMaxJpegSide = 65535;
// Opaque white (alpha, red, green, blue): blank paper behind the page content.
constexpr poppler::argb kPaperWhite = 0xffffffffu;

std::string size_text(RenderSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::string reason_or(std::string fallback) {
    std::string reason = last_poppler_message();
    return reason.empty() ? fallback : reason;
}

Result<RgbImage> copy_pixels(const poppler::image& bitmap, RenderSize size) {
    RgbImage image;
    try {
        image = RgbImage(size.width, size.height);
    } catch (const std::bad_alloc&) {
        return Error("out of memory for a rendered page of " + size_text(size) + " pixels");
    }
    const std::size_t row_bytes = std::size_t{3} * size.width;
    const char* source = bitmap.const_data();
    const auto stride = static_cast<std::size_t>(bitmap.bytes_per_row());
    for (std::uint32_t y = 0; y < size.height; ++y) {
        std::memcpy(image.at(0, y), source + stride * y, row_bytes);
    }
    return image;
}

}  // namespace

std::uint32_t destination_width(float width_points) {
    const float width_dip = width_points / kPointsPerInch * kDipPerInch;
    return round_to<std::uint32_t>(width_dip / kDipPerInch * kRenderDpi);
}

Result<RenderSize> render_size(double width_points, double height_points) {
    RenderSize size;
    size.width = destination_width(static_cast<float>(width_points));
    if (size.width != 0) {
        size.height = round_to<std::uint32_t>(static_cast<float>(size.width * (height_points / width_points)));
    }
    if (size.width == 0 || size.height == 0) return Error("cannot encode an empty image as JPEG");
    if (size.width > kMaxJpegSide || size.height > kMaxJpegSide) {
        return Error("image too large for JPEG: " + size_text(size));
    }
    if (std::uint64_t{size.width} * size.height > kMaxRenderedPixels) {
        return Error("page too large to render: " + size_text(size) + " pixels");
    }
    return size;
}

Result<RgbImage> render_page(const poppler::document& document, std::size_t index) {
    try {
        clear_poppler_message();
        if (index > static_cast<std::size_t>(INT_MAX)) return Error("page index out of range");
        const std::unique_ptr<poppler::page> page(document.create_page(static_cast<int>(index)));
        if (!page) return Error(reason_or("page index out of range"));

        const poppler::rectf box = page->page_rect(poppler::crop_box);
        double width = std::fabs(box.width());
        double height = std::fabs(box.height());
        const poppler::page::orientation_enum turn = page->orientation();
        if (turn == poppler::page::landscape || turn == poppler::page::seascape) std::swap(width, height);
        const Result<RenderSize> size = render_size(width, height);
        if (!size) return size.error();

        // Pixels per inch that make the page exactly the destination width.
        const double resolution = size->width / width * kPointsPerInch;
        poppler::page_renderer renderer;
        renderer.set_image_format(poppler::image::format_rgb24);
        renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
        renderer.set_paper_color(kPaperWhite);
        const poppler::image bitmap = renderer.render_page(page.get(), resolution, resolution, 0, 0,
                                                           static_cast<int>(size->width),
                                                           static_cast<int>(size->height));
        if (!bitmap.is_valid() || bitmap.format() != poppler::image::format_rgb24 ||
            bitmap.width() != static_cast<int>(size->width) || bitmap.height() != static_cast<int>(size->height)) {
            return Error(reason_or("the page could not be rendered"));
        }
        return copy_pixels(bitmap, *size);
    } catch (const std::bad_alloc&) {
        return Error("out of memory while rendering the page");
    } catch (const std::exception& e) {
        return Error(e.what());
    } catch (...) {
        return Error("the PDF renderer failed");
    }
}

}  // namespace kavrin::pdf
