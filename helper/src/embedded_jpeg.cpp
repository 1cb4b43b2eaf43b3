// The tests run in a fixed order and the first failure decides, so that the
// reason a page was rendered is always the same one. All geometry is in f32.

#include "embedded_jpeg.hpp"

#include <algorithm>
#include <cmath>

namespace kavrin::pdf {

namespace {

// Degrees in a full turn of the page.
constexpr std::int64_t kFullTurn = 360;
// PDF user space units per inch.
constexpr float kPointsPerInch = 72.0f;
// Largest relative difference of image and page proportions still taken as
// filling the page: scanners crop or pad a few rows.
constexpr float kProportionTolerance = 0.02f;

// Within the tolerance of the side `side` (both in points).
bool near(float value, float target, float side) { return std::fabs(value - target) <= kProportionTolerance * side; }

// The image covers the box [x0, x1] x [y0, y1] (x0 < x1, y0 < y1), unturned
// and unmirrored, each edge within the tolerance. Written as "within" so that
// a NaN fails.
bool covers_box(const ImagePlacement& m, float x0, float y0, float x1, float y1) {
    const float w = x1 - x0;
    const float h = y1 - y0;
    return m.a > 0 && m.d > 0 && std::fabs(m.b) <= kProportionTolerance * h &&
           std::fabs(m.c) <= kProportionTolerance * w && near(m.e, x0, w) && near(m.e + m.a, x1, w) &&
           near(m.f, y0, h) && near(m.f + m.d, y1, h);
}

bool is_bilevel(const EmbeddedImage& image) {
    return image.bits_per_component == 1 || image.image_mask;
}

}  // namespace

bool images_bilevel(std::span<const EmbeddedImage> images) {
    return !images.empty() && std::all_of(images.begin(), images.end(), is_bilevel);
}

std::int64_t normalized_rotation(std::int64_t rotate) {
    const std::int64_t turn = rotate % kFullTurn;
    return turn < 0 ? turn + kFullTurn : turn;
}

JpegCheck check_embedded_jpeg(std::span<const EmbeddedImage> images, const PageFrame& frame) {
    if (images.size() != 1) return JpegCheck::ImageCount;
    const EmbeddedImage& image = images.front();
    if (image.filters.size() != 1 || image.filters.front() != "DCTDecode") return JpegCheck::Filter;
    if (image.bits_per_component != 8 || image.image_mask) return JpegCheck::SampleDepth;
    if (image.masked) return JpegCheck::Masked;
    if (image.color_space && *image.color_space != "DeviceRGB" && *image.color_space != "DeviceGray") {
        return JpegCheck::ColorSpace;
    }
    if (!frame.readable) return JpegCheck::PageUnreadable;
    if (frame.rotate && normalized_rotation(*frame.rotate) != 0) return JpegCheck::Rotated;
    if (!frame.media_box || frame.media_box->size() != 4) return JpegCheck::MediaBox;
    const std::vector<float>& box = *frame.media_box;
    const float w = box[2] - box[0];
    const float h = box[3] - box[1];
    if (w == 0.0f || h == 0.0f) return JpegCheck::EmptyMediaBox;
    if (image.width <= 0 || image.height <= 0) return JpegCheck::EmptyImage;
    const float image_ratio = static_cast<float>(image.height) / static_cast<float>(image.width);
    const float page_ratio = std::fabs(h / w);
    // Written as "not within" so that a NaN from absurd box numbers fails too.
    if (!(std::fabs(image_ratio / page_ratio - 1.0f) <= kProportionTolerance)) return JpegCheck::Proportions;
    if (!frame.placement || !covers_box(*frame.placement, std::min(box[0], box[2]), std::min(box[1], box[3]),
                                        std::max(box[0], box[2]), std::max(box[1], box[3]))) {
        return JpegCheck::Placement;
    }
    return JpegCheck::Taken;
}

float embedded_dpi(std::int64_t width, const PageFrame& frame) {
    const std::vector<float>& box = *frame.media_box;
    const float w = box[2] - box[0];
    return static_cast<float>(width) / (std::fabs(w) / kPointsPerInch);
}

}  // namespace kavrin::pdf
