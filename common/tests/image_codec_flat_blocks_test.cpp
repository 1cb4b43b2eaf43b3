// Decoding skips the transform of blocks that hold only their mean: the
// pixels must still be those libjpeg itself makes, for every mean (the
// darkest and lightest clamp), every component and quantisation, beside
// textured blocks, in baseline and progressive files, with full and halved
// colour.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

// After <cstdio>: jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "common/image_codec.hpp"
#include "image_codec_fixtures.hpp"

namespace kavrin {
namespace {

using fixtures::bytes_of;
using fixtures::JpegFixture;
using fixtures::JpegKind;

// Areas of one value as large as a block of halved colour, so that colour
// blocks are flat too.
constexpr std::uint32_t kBlock = 16;
constexpr std::uint32_t kBlocksAcross = 12;
constexpr std::uint32_t kBlocksDown = 10;

// RGB or gray, decoded by libjpeg alone, row by row, as RGB.
std::vector<std::uint8_t> library_rgb(const std::string& file) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(file.data()), file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    std::vector<std::uint8_t> pixels(std::size_t{3} * cinfo.output_width * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + std::size_t{3} * cinfo.output_width * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// Areas of one value each (0, 255 and values between), every third area
// textured, with `channels` samples a pixel that differ between channels.
std::vector<std::uint8_t> flat_and_textured(std::uint32_t width, std::uint32_t height, int channels) {
    std::vector<std::uint8_t> samples;
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t block = (y / kBlock) * kBlocksAcross + x / kBlock;
            for (int c = 0; c < channels; ++c) {
                seed = seed * 1103515245u + 12345u;
                const std::uint32_t flat = (block * 37u + static_cast<std::uint32_t>(c) * 101u) % 256u;
                const std::uint32_t value = block % 3 == 2 ? (seed >> 16) % 256u
                                            : block % 5 == 0 ? (c == 0 ? 0u : 255u)
                                                             : flat;
                samples.push_back(static_cast<std::uint8_t>(value));
            }
        }
    }
    return samples;
}

TEST(DecodeJpegFlatBlocks, PixelsAreTheLibrarysOwn) {
    struct Case {
        const char* name;
        JpegKind kind;
        bool progressive;
        int quality;
    };
    const Case cases[] = {
        {"colour, quality 100", JpegKind::Rgb, false, 100},
        {"colour, quality 85", JpegKind::Rgb, false, 85},
        {"colour, quality 10", JpegKind::Rgb, false, 10},
        {"colour, progressive", JpegKind::Rgb, true, 75},
        {"gray, quality 100", JpegKind::Gray, false, 100},
        {"gray, progressive", JpegKind::Gray, true, 50},
    };
    for (const Case& c : cases) {
        JpegFixture fixture;
        fixture.width = kBlock * kBlocksAcross;
        fixture.height = kBlock * kBlocksDown;
        fixture.kind = c.kind;
        fixture.progressive = c.progressive;
        fixture.quality = c.quality;
        fixture.samples = flat_and_textured(fixture.width, fixture.height, c.kind == JpegKind::Gray ? 1 : 3);
        const std::string file = fixtures::make_jpeg(fixture);
        const Result<RgbImage> decoded = decode_image(bytes_of(file));
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().full();
        EXPECT_EQ(fixtures::plain(decoded->pixels), library_rgb(file)) << c.name;
    }
}

}  // namespace
}  // namespace kavrin
