/*
 * Exercises the PNG path of decode_image by building files with fixtures::make_png from PngFixture
 * descriptions and comparing the decoded pixels with hand-written 8-bit RGB expectations. The
 * table from layout_cases covers the bit depths and colour types, including palettes and tRNS
 * transparency, and the truncation test reuses it through case_named. Other tests patch the raw
 * bytes of generated files: they flip a header byte, rewrite IHDR's declared size with a
 * recomputed zlib CRC32, or splice extra chunks in after the header. Meanwhile
 * fixtures::AllocationWatch reports the largest allocation made during decoding, so a test can
 * show that memory was never requested for a claimed size.
 */
#include "common/image_codec.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string_view>

#include <png.h>
#include <zlib.h>

#include "image_codec_fixtures.hpp"

namespace kavrin {
namespace {

using fixtures::bytes_of;
using fixtures::PngFixture;

using Rgb = std::vector<std::uint8_t>;

// One table row: the name printed on failure, the fixture to encode, and the RGB bytes
// decode_image must yield, three per pixel.
struct PngCase {
    const char* name;
    PngFixture fixture;
    Rgb expected;  // the decoded pixels, row by row
};

// Samples go one per channel per pixel in row order. They are uint16 so that 16-bit depths fit,
// and for depths below 8 each entry still holds one value of that depth, as gray1's entries of 0
// and 1 show. Palette and transparency stay at their defaults until with_palette or
// with_transparent set them.
PngFixture png(std::uint32_t width, std::uint32_t height, int bit_depth, int color_type,
               std::vector<std::uint16_t> samples) {
    PngFixture f;
    f.width = width;
    f.height = height;
    f.bit_depth = bit_depth;
    f.color_type = color_type;
    f.samples = std::move(samples);
    return f;
}

// Takes the fixture by value and returns the changed copy, so calls nest around png(...).
// palette_trns passes alpha {0, 128}, which covers only the first two palette entries.
PngFixture with_palette(PngFixture f, std::vector<std::array<std::uint8_t, 3>> palette,
                        std::vector<std::uint8_t> alpha = {}) {
    f.palette = std::move(palette);
    f.palette_alpha = std::move(alpha);
    return f;
}

// Gray cases fill only the first slot, as in {40, 0, 0}, while RGB cases give all three channels.
PngFixture with_transparent(PngFixture f, std::array<std::uint16_t, 3> colour) {
    f.transparent = colour;
    return f;
}

// Shared by the palette cases and the interlace test; four entries let 2-bit indices reach every
// colour.
const std::vector<std::array<std::uint8_t, 3>> kFourColours = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {1, 2, 250}};

// Gray levels scale to v*255/(2^d-1): gray2 level 1 gives 85, and gray4 level 5 gives 5*17=85.
// Gray is repeated into all three channels, and alpha and tRNS never change the stored colour
// bytes.
std::vector<PngCase> layout_cases() {
    return {
        {"rgb8", png(2, 2, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252}),
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 250, 251, 252}},
        {"rgba8_alpha_dropped", png(2, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, {10, 20, 30, 0, 40, 50, 60, 128}),
         {10, 20, 30, 40, 50, 60}},
        {"gray8", png(3, 1, 8, PNG_COLOR_TYPE_GRAY, {0, 77, 255}), {0, 0, 0, 77, 77, 77, 255, 255, 255}},
        {"gray1", png(10, 1, 1, PNG_COLOR_TYPE_GRAY, {1, 0, 1, 1, 0, 0, 1, 1, 1, 0}),
         {255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255, 255, 0, 0, 0,
          0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0}},
        {"gray2", png(4, 1, 2, PNG_COLOR_TYPE_GRAY, {0, 1, 2, 3}),
         {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        {"gray4", png(3, 1, 4, PNG_COLOR_TYPE_GRAY, {0, 5, 15}), {0, 0, 0, 85, 85, 85, 255, 255, 255}},
        // 16-bit samples round to nearest: 0x01FF is 1.99 of 257, 0x8080 exactly 128.
        {"gray16", png(4, 1, 16, PNG_COLOR_TYPE_GRAY, {0x0000, 0xFFFF, 0x01FF, 0x8080}),
         {0, 0, 0, 255, 255, 255, 2, 2, 2, 128, 128, 128}},
        {"gray_alpha8", png(2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, {30, 0, 200, 255}), {30, 30, 30, 200, 200, 200}},
        {"gray_alpha16", png(1, 1, 16, PNG_COLOR_TYPE_GRAY_ALPHA, {0x1234, 0x0000}), {18, 18, 18}},
        {"rgb16", png(2, 1, 16, PNG_COLOR_TYPE_RGB, {0xFFFF, 0x0000, 0x01FF, 0x6464, 0x0101, 0xFEFF}),
         {255, 0, 2, 100, 1, 254}},
        {"rgba16", png(1, 1, 16, PNG_COLOR_TYPE_RGB_ALPHA, {0x0A0A, 0x1414, 0x1E1E, 0x0000}), {10, 20, 30}},
        {"palette1", with_palette(png(3, 1, 1, PNG_COLOR_TYPE_PALETTE, {1, 0, 1}), {{9, 8, 7}, {100, 110, 120}}),
         {100, 110, 120, 9, 8, 7, 100, 110, 120}},
        {"palette2", with_palette(png(4, 1, 2, PNG_COLOR_TYPE_PALETTE, {3, 2, 1, 0}), kFourColours),
         {1, 2, 250, 0, 200, 0, 200, 0, 0, 10, 20, 30}},
        {"palette4", with_palette(png(2, 2, 4, PNG_COLOR_TYPE_PALETTE, {2, 0, 1, 3}), kFourColours),
         {0, 200, 0, 10, 20, 30, 200, 0, 0, 1, 2, 250}},
        {"palette8", with_palette(png(2, 1, 8, PNG_COLOR_TYPE_PALETTE, {1, 3}), kFourColours),
         {200, 0, 0, 1, 2, 250}},
        // Transparency is dropped with the alpha: the stored colours remain.
        {"palette_trns",
         with_palette(png(4, 1, 8, PNG_COLOR_TYPE_PALETTE, {0, 1, 2, 3}), kFourColours, {0, 128}),
         {10, 20, 30, 200, 0, 0, 0, 200, 0, 1, 2, 250}},
        {"gray_trns", with_transparent(png(2, 1, 8, PNG_COLOR_TYPE_GRAY, {40, 41}), {40, 0, 0}),
         {40, 40, 40, 41, 41, 41}},
        {"gray2_trns", with_transparent(png(2, 1, 2, PNG_COLOR_TYPE_GRAY, {1, 3}), {1, 0, 0}),
         {85, 85, 85, 255, 255, 255}},
        {"rgb_trns", with_transparent(png(2, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}), {1, 2, 3}),
         {1, 2, 3, 4, 5, 6}},
        {"rgb16_trns", with_transparent(png(1, 1, 16, PNG_COLOR_TYPE_RGB, {0xFFFF, 0, 0}), {0xFFFF, 0, 0}),
         {255, 0, 0}},
    };
}

// fixtures::plain turns the pixel buffer into a vector comparable with expected; the width and
// height must also survive decoding unchanged.
TEST(DecodePng, GivesEightBitRgbForEveryLayout) {
    for (const auto& c : layout_cases()) {
        const Result<RgbImage> image = decode_image(bytes_of(fixtures::make_png(c.fixture)));
        ASSERT_TRUE(image) << c.name << ": " << image.error().full();
        EXPECT_EQ(image->width, c.fixture.width) << c.name;
        EXPECT_EQ(image->height, c.fixture.height) << c.name;
        EXPECT_EQ(fixtures::plain(image->pixels), c.expected) << c.name;
    }
}

// Interlaced images of sizes that leave some of the seven passes empty or short.
TEST(DecodePng, MergesTheInterlacePasses) {
    struct Size {
        std::uint32_t width, height;
    };
    // 1x1 puts its only pixel in the first Adam7 pass, while sizes that are not multiples of 8,
    // like 17x5, give partial blocks in several passes.
    for (const Size size : {Size{1, 1}, Size{3, 2}, Size{9, 9}, Size{17, 5}}) {
        PngFixture rgb = png(size.width, size.height, 8, PNG_COLOR_TYPE_RGB, {});
        PngFixture gray16 = png(size.width, size.height, 16, PNG_COLOR_TYPE_GRAY, {});
        PngFixture palette4 = with_palette(png(size.width, size.height, 4, PNG_COLOR_TYPE_PALETTE, {}), kFourColours);
        Rgb rgb_expected;
        Rgb gray_expected;
        Rgb palette_expected;
        for (std::uint32_t y = 0; y < size.height; ++y) {
            for (std::uint32_t x = 0; x < size.width; ++x) {
                // Each channel depends on x and y, so a pixel merged into the wrong place changes
                // the output. The casts wrap at 256: x=16, y=4 gives r=212, g=123, b=20.
                const auto r = static_cast<std::uint8_t>(x * 13 + y);
                const auto g = static_cast<std::uint8_t>(y * 29 + 7);
                const auto b = static_cast<std::uint8_t>(x ^ y);
                rgb.samples.insert(rgb.samples.end(), {r, g, b});
                rgb_expected.insert(rgb_expected.end(), {r, g, b});
                // Multiplying by 257 repeats the byte in both halves (212 becomes 0xD4D4), which
                // scales back to exactly r, so the gray expectation is r in all three channels.
                gray16.samples.push_back(static_cast<std::uint16_t>(257 * r));
                gray_expected.insert(gray_expected.end(), {r, r, r});
                // Adding 2y shifts the cycle by two per row, so neighbouring rows use different
                // colours.
                const std::size_t index = (x + 2 * y) % 4;
                palette4.samples.push_back(static_cast<std::uint16_t>(index));
                palette_expected.insert(palette_expected.end(), kFourColours[index].begin(), kFourColours[index].end());
            }
        }
        const std::vector<std::pair<PngFixture, Rgb>> cases = {
            {rgb, rgb_expected}, {gray16, gray_expected}, {palette4, palette_expected}};
        // The structured binding copies each pair, so setting interlaced leaves the cases vector
        // unchanged.
        for (auto [fixture, expected] : cases) {
            fixture.interlaced = true;
            const Result<RgbImage> image = decode_image(bytes_of(fixtures::make_png(fixture)));
            ASSERT_TRUE(image) << image.error().full();
            EXPECT_EQ(fixtures::plain(image->pixels), expected) << size.width << "x" << size.height << " depth " << fixture.bit_depth;
        }
    }
}

// Returns a reference into cases, so the vector must outlive its use. An unknown name throws,
// which stops the test instead of handing back a wrong fixture.
const PngFixture& case_named(const std::vector<PngCase>& cases, std::string_view name) {
    for (const auto& c : cases) {
        if (c.name == name) return c.fixture;
    }
    throw std::invalid_argument("no PNG case named " + std::string(name));
}

// Every strict prefix, from 0 bytes to one short of the whole file, must fail. The full file must
// then decode, which shows that the failures come from the cut and not from the fixture.
TEST(DecodePng, EveryTruncationIsAnError) {
    const std::vector<PngCase> cases = layout_cases();
    // 60 samples = 5*4 pixels * 3 channels, all set to 90.
    PngFixture interlaced = png(5, 4, 8, PNG_COLOR_TYPE_RGB, std::vector<std::uint16_t>(60, 90));
    interlaced.interlaced = true;
    for (const PngFixture& fixture : {case_named(cases, "rgb8"), case_named(cases, "palette_trns"), interlaced}) {
        const std::string file = fixtures::make_png(fixture);
        for (std::size_t length = 0; length < file.size(); ++length) {
            EXPECT_FALSE(decode_image(bytes_of(file).first(length))) << "prefix of " << length << " of " << file.size();
        }
        EXPECT_TRUE(decode_image(bytes_of(file)));
    }
}

TEST(DecodePng, ReportsTheLibrarysMessageForCorruptData) {
    std::string file = fixtures::make_png(png(2, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}));
    // Byte 20 is the first byte of the height (signature 8, length 4, type 4, width 16..19). XOR
    // with 0x55 changes the data under an unchanged CRC, and the expected text wraps the library's
    // own message with image_failure_text.
    file[20] = static_cast<char>(file[20] ^ 0x55);  // inside IHDR: its checksum no longer matches
    const Result<RgbImage> image = decode_image(bytes_of(file));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message(), image_failure_text(ImageFormat::Png, "IHDR: CRC error"));
}

// A small valid PNG whose header chunk declares another size, with a matching checksum.
std::string with_declared_size(std::uint32_t width, std::uint32_t height) {
    std::string file = fixtures::make_png(png(1, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3}));
    // Signature (8), length (4), "IHDR" (4), then width and height big-endian.
    for (int i = 0; i < 4; ++i) {
        // A shift of 24-8*i writes the most significant byte first: i=0 takes bits 24..31.
        file[16 + static_cast<std::size_t>(i)] = static_cast<char>(width >> (24 - 8 * i) & 0xFF);
        file[20 + static_cast<std::size_t>(i)] = static_cast<char>(height >> (24 - 8 * i) & 0xFF);
    }
    const auto* type_and_data = reinterpret_cast<const Bytef*>(file.data() + 12);
    // 17 bytes = the 4-byte type plus 13 IHDR data bytes, starting at offset 12. The CRC is
    // written at 29..32 so the chunk passes its check and decoding reaches the size limits.
    const uLong crc = crc32(crc32(0, Z_NULL, 0), type_and_data, 17);
    for (int i = 0; i < 4; ++i) file[29 + static_cast<std::size_t>(i)] = static_cast<char>(crc >> (24 - 8 * i) & 0xFF);
    return file;
}

// The first three sizes are 400M, 101M and about 100M pixels, and each must give kImageTooLarge.
// The 0x7FFFFFFF cases may fail with whatever text the library produces.
TEST(DecodePng, RefusesHugeDeclaredSizesBeforeAllocating) {
    struct Case {
        std::uint32_t width, height;
        const char* message;  // empty: libpng's own text
    };
    const std::vector<Case> cases = {
        {20000, 20000, kImageTooLarge.data()},
        {1'000'000, 101, kImageTooLarge.data()},
        {10001, 10000, kImageTooLarge.data()},
        {0x7FFFFFFF, 1, ""},
        {1, 0x7FFFFFFF, ""},
        {0x7FFFFFFF, 0x7FFFFFFF, ""},
    };
    for (const auto& c : cases) {
        const std::string file = with_declared_size(c.width, c.height);
        // The 1 MiB bound (1<<20) shows the size was refused before any buffer was sized from the
        // declared dimensions.
        const fixtures::AllocationWatch watch;
        const Result<RgbImage> image = decode_image(bytes_of(file));
        ASSERT_FALSE(image) << c.width << "x" << c.height;
        // An empty message skips the exact comparison, leaving only the non-empty check below.
        if (*c.message != '\0') {
            EXPECT_EQ(image.error().message(), image_failure_text(ImageFormat::Png, c.message));
        }
        EXPECT_FALSE(image.error().message().empty());
        EXPECT_LT(watch.largest(), std::size_t{1} << 20) << c.width << "x" << c.height;
    }
}

// One chunk: length, type, data, checksum over type and data.
std::string chunk(std::string_view type, std::string_view data, std::optional<std::uint32_t> declared_length = {}) {
    std::string out;
    // declared_length lets the length field disagree with the data actually written, while the CRC
    // is still computed over the type and the real data. chunk("tEXt", "", 0x7FFFFFF0) writes only
    // length, type and CRC.
    const std::uint32_t length = declared_length.value_or(static_cast<std::uint32_t>(data.size()));
    for (int i = 0; i < 4; ++i) out += static_cast<char>(length >> (24 - 8 * i) & 0xFF);
    out += type;
    out += data;
    const std::string checked = std::string(type) + std::string(data);
    const uLong crc = crc32(crc32(0, Z_NULL, 0), reinterpret_cast<const Bytef*>(checked.data()),
                            static_cast<uInt>(checked.size()));
    for (int i = 0; i < 4; ++i) out += static_cast<char>(crc >> (24 - 8 * i) & 0xFF);
    return out;
}

// `file` with `extra` put right after its header chunk (signature 8 + IHDR 25 bytes).
std::string with_chunks_after_header(const std::string& file, const std::string& extra) {
    // 33 = 8 signature bytes + 25 IHDR bytes (4 length, 4 type, 13 data, 4 CRC), so the inserted
    // chunks come before the image data.
    return file.substr(0, 33) + extra + file.substr(33);
}

// Each case must still decode and keep the blue of pixel (1,0) at 6, while no allocation reaches
// 256 KiB. That shows the chunk bodies were neither buffered nor inflated.
TEST(DecodePng, AncillaryChunksAreSkippedUnreadWhateverTheyClaim) {
    const std::string image = fixtures::make_png(png(2, 1, 8, PNG_COLOR_TYPE_RGB, {1, 2, 3, 4, 5, 6}));
    // zTXt: keyword, NUL, method 0, then 4 MB of zeros deflated to a few kilobytes.
    std::string inflated(4u << 20, '\0');
    // compressBound sizes a buffer that compress2 cannot overflow. On success, deflated_size
    // shrinks to the bytes actually produced.
    std::vector<Bytef> deflated(compressBound(static_cast<uLong>(inflated.size())));
    uLongf deflated_size = static_cast<uLongf>(deflated.size());
    ASSERT_EQ(compress2(deflated.data(), &deflated_size, reinterpret_cast<const Bytef*>(inflated.data()),
                        static_cast<uLong>(inflated.size()), 9),
              Z_OK);
    // "Comment", its NUL and compression method 0 make the 9 leading bytes. The same payload also
    // fits iCCP's layout of name, NUL, method and compressed profile.
    const std::string z_text = std::string("Comment\0\0", 9) + std::string(reinterpret_cast<const char*>(deflated.data()), deflated_size);
    std::string many_unknown;
    // 1000 chunks of 21 bytes each (4+4+9+4) test the per-chunk cost rather than the size of any
    // one chunk.
    for (int i = 0; i < 1000; ++i) many_unknown += chunk("vpAg", std::string(9, 'x'));

    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a 1 MB text", chunk("tEXt", "Comment" + std::string(1, '\0') + std::string(1u << 20, 'a'))},
        {"a compressed text of 4 MB", chunk("zTXt", z_text)},
        {"a colour profile of 4 MB", chunk("iCCP", z_text)},
        {"a thousand unknown chunks", many_unknown},
    };
    for (const auto& [name, extra] : cases) {
        const std::string file = with_chunks_after_header(image, extra);
        const fixtures::AllocationWatch watch;
        Result<RgbImage> decoded = decode_image(bytes_of(file));
        ASSERT_TRUE(decoded) << name << ": " << decoded.error().message();
        // The third byte of the second pixel is its blue sample, the sixth sample of the fixture,
        // so the data after the extra chunks was read correctly.
        EXPECT_EQ(decoded->at(1, 0)[2], 6) << name;
        EXPECT_LT(watch.largest(), std::size_t{256} << 10) << name;
    }

    // 48 bytes whose text chunk claims 2 GB: refused without asking for the memory.
    const std::string bomb =
        image.substr(0, 33) + chunk("tEXt", "", 0x7FFFFFF0u).substr(0, 8) + std::string("Comment\0abc", 7);
    // 33 bytes of signature and IHDR, 8 bytes of length and type, then 7 bytes, because the string
    // constructor given 7 keeps only "Comment". The file ends almost 2 GB short of the claimed
    // length.
    ASSERT_EQ(bomb.size(), 48u);
    const fixtures::AllocationWatch watch;
    EXPECT_FALSE(decode_image(bytes_of(bomb)));
    EXPECT_LT(watch.largest(), std::size_t{256} << 10);
}

TEST(DecodePng, DeclaredSizeCheckedWithAValidChecksumStillNeedsItsData) {
    // Within the cap: the header passes, and the missing rows make it fail.
    const Result<RgbImage> image = decode_image(bytes_of(with_declared_size(100, 100)));
    EXPECT_FALSE(image);
}

}  // namespace
}  // namespace kavrin
