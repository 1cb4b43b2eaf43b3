// The bitmap size is decided before poppler allocates anything: the page's
// displayed size (crop box, turned by Rotate) gives the width at 300 dpi and
// the height in proportion, scaled down first for pages too large to be
// read again. poppler then draws exactly that slice at the matching
// resolution.

#include "page_render.hpp"

#include <algorithm>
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
// Largest JPEG side in pixels: libjpeg's JPEG_MAX_DIMENSION, a little under the format's 16-bit size fields.
constexpr std::uint32_t kMaxJpegSide = 65500;
// Opaque white (alpha, red, green, blue): blank paper behind the page content.
constexpr poppler::argb kPaperWhite = 0xffffffffu;

constexpr std::string_view kOutOfMemory = "sayfayı çizmeye bellek yetmedi";
constexpr std::string_view kNotDrawn = "sayfa çizilemedi";

// `text`, with poppler's last message in parentheses when it gave one.
std::string with_poppler_reason(std::string_view text) {
    const std::string reason = last_poppler_message();
    return reason.empty() ? std::string(text) : std::string(text) + " (" + reason + ")";
}

// The height in pixels that keeps the page's proportions at `width` pixels.
std::uint32_t proportional_height(std::uint32_t width, double width_points, double height_points) {
    return round_to<std::uint32_t>(static_cast<float>(width * (height_points / width_points)));
}

Result<RgbImage> copy_pixels(const poppler::image& bitmap, RenderSize size) {
    RgbImage image;
    try {
        image = RgbImage(size.width, size.height);
    } catch (const std::bad_alloc&) {
        return Error(std::string(kOutOfMemory));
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
    if (size.width != 0) size.height = proportional_height(size.width, width_points, height_points);
    if (size.width == 0 || size.height == 0) return Error(std::string(kEmptyPage));
    const double pixels = static_cast<double>(size.width) * static_cast<double>(size.height);
    const double scale = std::min({1.0, std::sqrt(static_cast<double>(kMaxRenderedPixels) / pixels),
                                   static_cast<double>(kMaxJpegSide) / size.width, static_cast<double>(kMaxJpegSide) / size.height});
    if (scale < 1.0) {
        size.width = static_cast<std::uint32_t>(std::floor(static_cast<double>(size.width) * scale));
        size.height = size.width == 0 ? 0 : proportional_height(size.width, width_points, height_points);
        // Rounding may leave the page a row or a column over a cap: one pixel less of width each time.
        while (size.width > 0 && (std::uint64_t{size.width} * size.height > kMaxRenderedPixels ||
                                  size.height > kMaxJpegSide)) {
            --size.width;
            size.height = proportional_height(size.width, width_points, height_points);
        }
        if (size.width == 0 || size.height == 0) return Error(std::string(kEmptyPage));
        size.dpi = static_cast<float>(size.width / width_points * kPointsPerInch);
    }
    return size;
}

Result<RenderedPixels> render_page(const poppler::document& document, std::size_t index) {
    try {
        clear_poppler_message();
        if (index >= static_cast<std::size_t>(std::max(document.pages(), 0))) return Error(std::string(kNoSuchPage));
        const std::unique_ptr<poppler::page> page(document.create_page(static_cast<int>(index)));
        if (!page) return Error(with_poppler_reason(kNoSuchPage));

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
            return Error(with_poppler_reason(kNotDrawn));
        }
        Result<RgbImage> pixels = copy_pixels(bitmap, *size);
        if (!pixels) return std::move(pixels).error();
        return RenderedPixels{std::move(pixels).value(), size->dpi};
    } catch (const std::bad_alloc&) {
        return Error(std::string(kOutOfMemory));
    } catch (const std::exception& e) {
        return Error(std::string(kNotDrawn) + " (" + e.what() + ")");
    } catch (...) {
        return Error(std::string(kNotDrawn));
    }
}

}  // namespace kavrin::pdf
