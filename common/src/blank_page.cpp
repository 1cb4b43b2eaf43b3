// Sampling one pixel in nine keeps the test cheap on 300 dpi pages while a
// pencil mark or a printed line still hits many samples. Margins are skipped
// because scanner edges and punch holes are dark without being content.

#include "common/blank_page.hpp"

#include <cstdint>

namespace kavrin {

namespace {

// Each margin is this fraction (1/n) of the side: scanner edges and shadows live there.
constexpr std::uint32_t kMarginDivisor = 33;
// Distance between samples, in pixels, both across and down.
constexpr std::uint32_t kSampleStep = 3;
// A sample is dark below this weighted sum (299 R + 587 G + 114 B), i.e. gray 160 of 255.
constexpr std::uint32_t kDarkWeightedSum = 160'000;
// Share of dark samples from which a page has content: specks and dust stay below it.
constexpr double kContentShare = 0.003;

// Number of sample positions start, start + step, ... below end.
std::uint64_t sample_count(std::uint32_t start, std::uint32_t end) {
    if (start >= end) return 0;
    return (std::uint64_t{end} - start + kSampleStep - 1) / kSampleStep;
}

bool is_dark(const std::uint8_t* pixel) {
    const std::uint32_t sum = 299u * pixel[0] + 587u * pixel[1] + 114u * pixel[2];
    return sum < kDarkWeightedSum;
}

}  // namespace

bool is_blank_page(RgbView image) {
    const std::uint32_t mx = image.width / kMarginDivisor;
    const std::uint32_t my = image.height / kMarginDivisor;
    const std::uint32_t x_end = image.width - mx;
    const std::uint32_t y_end = image.height - my;
    const std::uint64_t samples = sample_count(mx, x_end) * sample_count(my, y_end);
    if (samples == 0) return false;

    std::uint64_t dark = 0;
    // 64-bit positions: stepping past a side near 2^32 must not wrap around.
    for (std::uint64_t y = my; y < y_end; y += kSampleStep) {
        for (std::uint64_t x = mx; x < x_end; x += kSampleStep) {
            if (is_dark(image.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)))) ++dark;
        }
    }
    return static_cast<double>(dark) / static_cast<double>(samples) < kContentShare;
}

}  // namespace kavrin
