// Encoding reuses the coefficients of blocks of one value: the file must
// still be byte for byte the one libjpeg writes with the same settings, for
// every value (0 and 255 included), every component, quantisation, colour
// sampling and transform, with textured blocks and blocks that differ in a
// single sample beside flat ones, and on sides that are not whole blocks
// (the library pads the edge blocks itself).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/image_codec.hpp"
#include "image_codec_fixtures.hpp"

namespace kavrin {
namespace {

// Areas as large as a block of halved colour, so that colour blocks are flat too.
constexpr std::uint32_t kArea = 16;
// Areas one block wide: the two brightness blocks the library hands over
// together then hold different values, one of them perhaps met first there.
constexpr std::uint32_t kBlockArea = 8;

// The file libjpeg writes alone with encode_jpeg's settings: its defaults
// (a JFIF header of no density unit, standard tables, no optimised coding)
// but for the colour sampling and the transform.
std::string library_jpeg(const RgbImage& image, int quality, JpegChroma chroma, JpegDct dct) {
    fixtures::JpegFixture fixture;
    fixture.width = image.width;
    fixture.height = image.height;
    fixture.kind = fixtures::JpegKind::Rgb;
    fixture.quality = quality;
    fixture.luma_sampling = chroma == JpegChroma::Halved ? 2 : 1;
    fixture.fast_dct = dct == JpegDct::Fast;
    fixture.samples = fixtures::plain(image.pixels);
    return fixtures::make_jpeg(fixture);
}

// Areas of one colour, each channel a different value, so that every value
// 0..255 is flat in every channel (gray areas among them); every seventh
// area textured, every eleventh flat but for one sample.
RgbImage flat_and_textured(std::uint32_t width, std::uint32_t height, std::uint32_t side = kArea) {
    RgbImage image(width, height, 0);
    const std::uint32_t areas_across = (width + side - 1) / side;
    std::uint32_t seed = 2024;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t area = (y / side) * areas_across + x / side;
            std::uint8_t* pixel = image.at(x, y);
            for (std::uint32_t c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                std::uint32_t value = area % 4 == 3 ? area % 256u : (area + c * 85u) % 256u;
                if (area % 7 == 6) value = (seed >> 16) % 256u;
                if (area % 11 == 10 && x % side == 5 && y % side == 3) value ^= 1u;
                pixel[c] = static_cast<std::uint8_t>(value);
            }
        }
    }
    return image;
}

TEST(EncodeJpegFlatBlocks, FileIsTheLibrarysOwn) {
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        int quality;
        JpegChroma chroma;
        JpegDct dct;
        std::uint32_t area = kArea;
    };
    // 64 areas across and 8 down hold 512 areas: each value twice.
    const Case cases[] = {
        {"halved colour, fast transform (review image)", 64 * kArea, 8 * kArea, 75, JpegChroma::Halved, JpegDct::Fast},
        {"halved colour, exact transform", 64 * kArea, 8 * kArea, 75, JpegChroma::Halved, JpegDct::Exact},
        {"full colour, exact transform, quality 100", 64 * kArea, 8 * kArea, 100, JpegChroma::Full, JpegDct::Exact},
        {"full colour, fast transform, quality 10", 64 * kArea, 8 * kArea, 10, JpegChroma::Full, JpegDct::Fast},
        {"sides not whole blocks, halved colour", 64 * kArea - 5, 8 * kArea - 11, 75, JpegChroma::Halved,
         JpegDct::Fast},
        {"sides not whole blocks, full colour", 64 * kArea - 3, 8 * kArea - 1, 90, JpegChroma::Full, JpegDct::Exact},
        {"areas a block wide, halved colour", 64 * kArea, 8 * kArea, 75, JpegChroma::Halved, JpegDct::Fast,
         kBlockArea},
        {"areas a block wide, halved colour, sides not whole blocks", 64 * kArea - 5, 8 * kArea - 11, 75,
         JpegChroma::Halved, JpegDct::Fast, kBlockArea},
    };
    for (const Case& c : cases) {
        const RgbImage image = flat_and_textured(c.width, c.height, c.area);
        const Result<std::string> file = encode_jpeg(image.view(), c.quality, c.chroma, c.dct);
        ASSERT_TRUE(file) << c.name << ": " << file.error().full();
        EXPECT_TRUE(*file == library_jpeg(image, c.quality, c.chroma, c.dct)) << c.name;
    }
}

}  // namespace
}  // namespace kavrin
