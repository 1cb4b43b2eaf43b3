// Encoding reuses the coefficients of blocks of one value: the file must
// still be byte for byte the one libjpeg writes with the same settings, for
// every value (0 and 255 included), every component, quantisation, colour
// sampling and transform, with textured blocks and blocks that differ in a
// single sample beside flat ones, and on sides that are not whole blocks
// (the library pads the edge blocks itself).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

// After <cstdio>: jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "common/image_codec.hpp"

namespace kavrin {
namespace {

// Areas as large as a block of halved colour, so that colour blocks are flat too.
constexpr std::uint32_t kArea = 16;

// The settings encode_jpeg documents, given to libjpeg alone.
std::string library_jpeg(const RgbImage& image, int quality, JpegChroma chroma, JpegDct dct) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_YCbCr);
    cinfo.write_JFIF_header = TRUE;
    cinfo.JFIF_major_version = 1;
    cinfo.JFIF_minor_version = 1;
    cinfo.density_unit = 0;
    cinfo.X_density = 1;
    cinfo.Y_density = 1;
    jpeg_set_quality(&cinfo, quality, TRUE);
    const int luma_sampling = chroma == JpegChroma::Halved ? 2 : 1;
    for (int i = 0; i < cinfo.num_components; ++i) {
        cinfo.comp_info[i].h_samp_factor = i == 0 ? luma_sampling : 1;
        cinfo.comp_info[i].v_samp_factor = i == 0 ? luma_sampling : 1;
    }
    cinfo.optimize_coding = FALSE;
    cinfo.arith_code = FALSE;
    cinfo.dct_method = dct == JpegDct::Fast ? JDCT_IFAST : JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(image.view().at(0, cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::string file(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return file;
}

// Areas of one colour, each channel a different value, so that every value
// 0..255 is flat in every channel (gray areas among them); every seventh
// area textured, every eleventh flat but for one sample.
RgbImage flat_and_textured(std::uint32_t width, std::uint32_t height) {
    RgbImage image(width, height, 0);
    const std::uint32_t areas_across = (width + kArea - 1) / kArea;
    std::uint32_t seed = 2024;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t area = (y / kArea) * areas_across + x / kArea;
            std::uint8_t* pixel = image.at(x, y);
            for (std::uint32_t c = 0; c < 3; ++c) {
                seed = seed * 1103515245u + 12345u;
                std::uint32_t value = area % 4 == 3 ? area % 256u : (area + c * 85u) % 256u;
                if (area % 7 == 6) value = (seed >> 16) % 256u;
                if (area % 11 == 10 && x % kArea == 5 && y % kArea == 3) value ^= 1u;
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
    };
    for (const Case& c : cases) {
        const RgbImage image = flat_and_textured(c.width, c.height);
        const Result<std::string> file = encode_jpeg(image.view(), c.quality, c.chroma, c.dct);
        ASSERT_TRUE(file) << c.name << ": " << file.error().full();
        EXPECT_TRUE(*file == library_jpeg(image, c.quality, c.chroma, c.dct)) << c.name;
    }
}

}  // namespace
}  // namespace kavrin
