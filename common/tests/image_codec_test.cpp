/*
 * Tests the format-independent entry points: sniff_image_format on magic bytes, the wording built
 * by image_failure_text, decode_image's refusal of non-images and its choice of decoder by
 * content, and rotate_180. The pixel tests start from numbered_image, whose bytes count up so that
 * each position can be told apart. They compare pixels through RgbImage::view().at, which points
 * at a pixel's three bytes.
 */
#include "common/image_codec.hpp"

#include <gtest/gtest.h>

#include <png.h>

#include "image_codec_fixtures.hpp"

namespace kavrin {
namespace {

using fixtures::bytes_of;

// A format of nullopt means the bytes must not be recognised as any format.
struct SniffCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<ImageFormat> format;
};

// JPEG needs all three bytes FF D8 FF, so jpeg_cut fails. PNG needs the whole eight-byte
// signature, so one missing '\r' fails, and BMP matches only the upper-case "BM".
TEST(SniffImageFormat, NamesTheFormatByItsMagicBytes) {
    const std::vector<SniffCase> cases = {
        {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, ImageFormat::Jpeg},
        {"jpeg_only_magic", {0xFF, 0xD8, 0xFF}, ImageFormat::Jpeg},
        {"png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0}, ImageFormat::Png},
        {"bmp", {'B', 'M', 0x36, 0x00}, ImageFormat::Bmp},
        {"empty", {}, std::nullopt},
        {"one_byte", {0xFF}, std::nullopt},
        {"jpeg_cut", {0xFF, 0xD8}, std::nullopt},
        {"png_mangled_line_end", {0x89, 'P', 'N', 'G', '\n', 0x1A, '\n', 0}, std::nullopt},
        {"bmp_lower_case", {'b', 'm', 0, 0}, std::nullopt},
        {"gif", {'G', 'I', 'F', '8', '9', 'a'}, std::nullopt},
        {"pdf", {'%', 'P', 'D', 'F', '-'}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sniff_image_format(c.bytes), c.format) << c.name;
    }
}

// Decoder errors become a fixed sentence per format with the decoder's text in parentheses. The
// kImageTooLarge and kImageOutOfMemory markers instead map to their own sentences, with no format
// name and no parentheses.
TEST(ImageFailureText, TurkishFirstTheDecodersOwnTextOnlyInParentheses) {
    struct Case {
        ImageFormat format;
        std::string_view decoder_text;
        std::string expected;
    };
    const Case cases[] = {
        {ImageFormat::Jpeg, "Premature end of JPEG file", "JPEG görüntüsü bozuk ya da eksik (Premature end of JPEG file)"},
        {ImageFormat::Png, "IHDR: CRC error", "PNG görüntüsü bozuk ya da eksik (IHDR: CRC error)"},
        {ImageFormat::Bmp, "truncated BMP file", "BMP görüntüsü bozuk ya da eksik (truncated BMP file)"},
        {ImageFormat::Png, kImageTooLarge, "görüntü çok büyük (en çok 40 milyon piksel)"},
        {ImageFormat::Jpeg, kImageOutOfMemory, "görüntüyü açmaya bellek yetmedi"},
    };
    for (const Case& c : cases) EXPECT_EQ(image_failure_text(c.format, c.decoder_text), c.expected) << c.decoder_text;
}

// Empty input, single bytes and GIF or PDF headers must all give exactly kNotAnImage, not a
// decoder error.
TEST(DecodeImage, RefusesWhatIsNoImage) {
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {}, {0x00}, {0xFF}, {'B'}, {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}, {'%', 'P', 'D', 'F'}};
    for (const auto& input : inputs) {
        const Result<RgbImage> image = decode_image(input);
        ASSERT_FALSE(image) << input.size();
        EXPECT_EQ(image.error().message(), kNotAnImage);
    }
}

// bit_depth stays at PngFixture's default. The expected bytes equal the samples, as they can only
// for 8-bit samples.
TEST(DecodeImage, ChoosesThePngDecoderForPngBytesWhateverTheFileIsCalled) {
    // Imported pages keep their bytes under a .jpg name; the content decides.
    fixtures::PngFixture fixture;
    fixture.width = 2;
    fixture.height = 1;
    fixture.color_type = PNG_COLOR_TYPE_RGB;
    fixture.samples = {1, 2, 3, 250, 251, 252};
    const std::string file = fixtures::make_png(fixture);
    EXPECT_EQ(sniff_image_format(bytes_of(file)), ImageFormat::Png);
    const Result<RgbImage> image = decode_image(bytes_of(file));
    ASSERT_TRUE(image) << image.error().full();
    EXPECT_EQ(fixtures::plain(image->pixels), (std::vector<std::uint8_t>{1, 2, 3, 250, 251, 252}));
}

// Byte i holds i modulo 256, so every byte is distinct up to 85 pixels (255 bytes); the sizes used
// here stay below that.
RgbImage numbered_image(std::uint32_t width, std::uint32_t height) {
    RgbImage image(width, height, 0);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<std::uint8_t>(i);
    return image;
}

// Pixel (x,y) of the result must equal source pixel (w-1-x, h-1-y); in 3x2, (0,0) comes from
// (2,1). Single rows and single columns are included.
TEST(Rotate180, MovesEveryPixelToTheOppositeCorner) {
    struct Size {
        std::uint32_t width, height;
    };
    for (const Size size : {Size{1, 1}, Size{3, 1}, Size{1, 4}, Size{3, 2}, Size{4, 5}}) {
        const RgbImage image = numbered_image(size.width, size.height);
        const RgbImage turned = rotate_180(image.view());
        ASSERT_EQ(turned.width, size.width);
        ASSERT_EQ(turned.height, size.height);
        for (std::uint32_t y = 0; y < size.height; ++y) {
            for (std::uint32_t x = 0; x < size.width; ++x) {
                const std::uint8_t* expected = image.view().at(size.width - 1 - x, size.height - 1 - y);
                const std::uint8_t* got = turned.view().at(x, y);
                EXPECT_EQ(std::vector<std::uint8_t>(got, got + 3), std::vector<std::uint8_t>(expected, expected + 3))
                    << size.width << "x" << size.height << " at " << x << "," << y;
            }
        }
    }
}

// The two pixels swap places, but each keeps its R,G,B order, so reversing the raw bytes (60, 50,
// 40, ...) would fail.
TEST(Rotate180, KeepsChannelOrderWithinAPixel) {
    RgbImage image(2, 1, 0);
    image.pixels = {10, 20, 30, 40, 50, 60};
    EXPECT_EQ(rotate_180(image.view()).pixels, (PixelBytes{40, 50, 60, 10, 20, 30}));
}

TEST(Rotate180, TwiceGivesTheImageBack) {
    // 7x3 has odd sides, so its centre pixel (3,1) maps onto itself.
    const RgbImage image = numbered_image(7, 3);
    EXPECT_EQ(rotate_180(rotate_180(image.view()).view()).pixels, image.pixels);
}

TEST(Rotate180, EmptyImageStaysEmpty) {
    // A default RgbView gives a 0x0 result with no pixel bytes.
    const RgbImage turned = rotate_180(RgbView{});
    EXPECT_EQ(turned.width, 0u);
    EXPECT_EQ(turned.height, 0u);
    EXPECT_TRUE(turned.pixels.empty());
}

}  // namespace
}  // namespace kavrin
