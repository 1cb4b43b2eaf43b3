/*
 * Pins down how a page is sized for rendering at 300 dpi. destination_width turns points into
 * pixels. render_size picks a width and height that keep the page's proportions, lowering the
 * resolution when the pixel count or a side would grow too large. It fails with kEmptyPage when a
 * side comes out as zero pixels.
 */
#include "page_render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kavrin::pdf {
namespace {

// The width is points / 72 × 300, rounded to nearest: 841.89 gives 3507.9 → 3508, and 0.1 gives
// 0.42 → 0. Negative and NaN inputs give 0, and infinity saturates at the largest uint32.
TEST(PdfPageRender, DestinationWidthIs300DpiOfThePageWidth) {
    const struct {
        std::string name;
        float points;
        std::uint32_t pixels;
    } cases[] = {
        {"A4", 595.276f, 2480},
        {"US Letter", 612.0f, 2550},
        {"A3", 841.89f, 3508},
        {"one pixel", 0.24f, 1},
        {"under half a pixel", 0.1f, 0},
        {"zero", 0.0f, 0},
        {"negative", -595.0f, 0},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0},
        {"infinite", std::numeric_limits<float>::infinity(), 4294967295u},
    };
    for (const auto& c : cases) EXPECT_EQ(destination_width(c.points), c.pixels) << c.name;
}

// The height follows from the rounded width, which is why A4 portrait is 2480 × 841.89/595.276 ≈
// 3507.4 → 3507 rows high. At 1200.24 points the height would round to 5001 rows and pass the cap,
// so the width drops to 7999 at 7999/(1920/72) ≈ 299.96 dpi. In the tall case the width falls to
// 32 and the height becomes 32 × 2000 = 64000.
TEST(PdfPageRender, RenderSizeKeepsProportionsAndFitsTheDecodersLimit) {
    // Failures must carry exactly this text.
    const std::string empty(kEmptyPage);
    const struct {
        std::string name;
        double width, height;
        std::optional<RenderSize> size;
        std::string error;
    } cases[] = {
        {"A4 portrait", 595.276, 841.89, RenderSize{2480, 3507, 300.0f}, ""},
        {"A4 landscape", 841.89, 595.276, RenderSize{3508, 2480, 300.0f}, ""},
        {"US Letter", 612, 792, RenderSize{2550, 3300, 300.0f}, ""},
        {"no width", 0, 792, std::nullopt, empty},
        {"no height", 612, 0, std::nullopt, empty},
        {"a hair of height", 612, 0.01, std::nullopt, empty},
        {"exactly the pixel cap", 1920, 1200, RenderSize{8000, 5000, 300.0f}, ""},
        // Drawn a little below 300 dpi: 7999 x 5000 pixels.
        {"one pixel row over the cap", 1920, 1200.24, RenderSize{7999, 5000, 299.9625f}, ""},
        {"the largest PDF page", 14400, 14400, RenderSize{6324, 6324, 31.62f}, ""},
        {"wider than a JPEG", 20000, 10, RenderSize{65500, 33, 235.8f}, ""},
        {"higher than a JPEG", 10, 20000, RenderSize{32, 64000, 230.4f}, ""},
        {"a strip too thin for any row", 1e9, 1, std::nullopt, empty},
    };
    for (const auto& c : cases) {
        const Result<RenderSize> size = render_size(c.width, c.height);
        if (c.size) {
            ASSERT_TRUE(size.ok()) << c.name << ": " << size.error().full();
            EXPECT_EQ(size->width, c.size->width) << c.name;
            EXPECT_EQ(size->height, c.size->height) << c.name;
            EXPECT_NEAR(size->dpi, c.size->dpi, 0.01f) << c.name;
            // Any accepted size must stay within the decoder's pixel cap.
            EXPECT_LE(std::uint64_t{size->width} * size->height, kMaxDecodedPixels) << c.name;
        } else {
            ASSERT_FALSE(size.ok()) << c.name;
            EXPECT_EQ(size.error().full(), c.error) << c.name;
        }
    }
}

}  // namespace
}  // namespace kavrin::pdf
