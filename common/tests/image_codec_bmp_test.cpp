#include "common/image_codec.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <ostream>

#include "image_codec_fixtures.hpp"

namespace kavrin {
namespace {

using fixtures::BmpFixture;
using fixtures::bytes_of;
using Colour = std::array<std::uint8_t, 3>;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiJpeg = 4;
constexpr std::uint32_t kBiAlphaBitfields = 6;
// Stored row padding bytes; never part of a pixel.
constexpr std::uint8_t kPadding = 0xEE;
// The unused top byte of 32-bit pixels without bit fields.
constexpr std::uint8_t kFiller = 0xAB;

// The test picture is 5 x 3 pixels: its rows need padding at every depth but 32 bits.
constexpr std::uint32_t kWidth = 5;
constexpr std::uint32_t kHeight = 3;

using IndexPicture = std::array<std::array<std::uint8_t, kWidth>, kHeight>;  // top row first

const std::map<unsigned, IndexPicture> kIndexPictures = {
    {1, {{{1, 0, 0, 1, 1}, {0, 1, 0, 1, 0}, {1, 1, 1, 0, 0}}}},
    {4, {{{0, 1, 2, 3, 15}, {4, 5, 6, 7, 8}, {9, 10, 11, 12, 13}}}},
    {8, {{{0, 1, 2, 254, 255}, {17, 34, 51, 68, 85}, {100, 128, 200, 3, 4}}}},
};

Colour palette_colour(std::size_t i) {
    return {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7)};
}

std::vector<Colour> palette_of(std::size_t entries) {
    std::vector<Colour> palette;
    for (std::size_t i = 0; i < entries; ++i) palette.push_back(palette_colour(i));
    return palette;
}

Colour direct_colour(std::uint32_t x, std::uint32_t y) {
    return {static_cast<std::uint8_t>(x * 50 + 5), static_cast<std::uint8_t>(y * 80 + 7),
            static_cast<std::uint8_t>((x + y) * 30 + 11)};
}

// Packed pixels pick one of four levels per channel; these are their 8-bit
// values, by channel width: 0, 1, half and full scale, rounded to nearest.
const std::map<int, std::array<std::uint8_t, 4>> kLevelValues = {
    {4, {0, 17, 136, 255}}, {5, {0, 8, 132, 255}}, {6, {0, 4, 130, 255}}, {8, {0, 1, 128, 255}}, {10, {0, 0, 128, 255}},
};

unsigned level_choice(std::uint32_t x, std::uint32_t y, std::size_t channel) { return (x + 2 * y + channel) % 4; }

std::uint32_t level(int width, unsigned choice) {
    const std::uint32_t full = (1u << width) - 1;
    const std::uint32_t levels[4] = {0, 1, 1u << (width - 1), full};
    return levels[choice];
}

struct BmpCase {
    const char* name;
    std::uint32_t header_size;
    std::uint16_t bit_count;
    std::uint32_t compression = kBiRgb;
    std::vector<std::uint32_t> masks = {};  // red, green, blue (, alpha); empty: the defaults
    bool top_down = false;
};

// Test names in CTest show the case name instead of the struct's bytes.
void PrintTo(const BmpCase& c, std::ostream* out) { *out << c.name; }

std::vector<std::uint32_t> effective_masks(const BmpCase& c) {
    if (!c.masks.empty()) return c.masks;
    if (c.bit_count == 16) return {0x7C00, 0x03E0, 0x001F};
    return {0x00FF0000, 0x0000FF00, 0x000000FF};
}

// Builds the file of one case and the image it must decode to.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> build(const BmpCase& c) {
    BmpFixture f;
    f.header_size = c.header_size;
    f.width = kWidth;
    f.height = c.top_down ? -std::int64_t{kHeight} : std::int64_t{kHeight};
    f.bit_count = c.bit_count;
    f.compression = c.compression;
    if (c.compression == kBiBitfields || c.compression == kBiAlphaBitfields) f.masks = c.masks;
    if (c.bit_count <= 8) f.palette = palette_of(std::size_t{1} << c.bit_count);
    const std::vector<std::uint32_t> masks = effective_masks(c);

    std::vector<std::uint8_t> expected(std::size_t{3} * kWidth * kHeight);
    for (std::uint32_t stored = 0; stored < kHeight; ++stored) {
        const std::uint32_t y = c.top_down ? stored : kHeight - 1 - stored;
        std::vector<std::uint8_t> row;
        std::vector<std::uint16_t> indexes;
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            Colour colour{};
            if (c.bit_count <= 8) {
                const std::uint8_t index = kIndexPictures.at(c.bit_count)[y][x];
                indexes.push_back(index);
                colour = palette_colour(index);
            } else if (c.bit_count == 24) {
                colour = direct_colour(x, y);
                row.insert(row.end(), {colour[2], colour[1], colour[0]});
            } else {
                std::uint32_t pixel = c.masks.empty() && c.bit_count == 32 ? std::uint32_t{kFiller} << 24 : 0;
                if (masks.size() == 4) pixel |= masks[3];  // opaque
                for (std::size_t ch = 0; ch < 3; ++ch) {
                    const int width = std::popcount(masks[ch]);
                    const unsigned choice = level_choice(x, y, ch);
                    pixel |= level(width, choice) << std::countr_zero(masks[ch]);
                    colour[ch] = kLevelValues.at(width)[choice];
                }
                for (unsigned b = 0; b < c.bit_count / 8u; ++b) row.push_back(static_cast<std::uint8_t>(pixel >> (8 * b)));
            }
            std::copy(colour.begin(), colour.end(), expected.begin() + 3 * (y * kWidth + x));
        }
        if (c.bit_count <= 8) row = fixtures::pack_row(indexes, c.bit_count);
        while (row.size() % 4 != 0) row.push_back(kPadding);
        f.pixels.insert(f.pixels.end(), row.begin(), row.end());
    }
    return {fixtures::make_bmp(f), expected};
}

const std::vector<std::uint32_t> k565 = {0xF800, 0x07E0, 0x001F};

std::vector<BmpCase> header_and_depth_cases() {
    return {
        {"core_1", 12, 1},
        {"core_4", 12, 4},
        {"core_8", 12, 8},
        {"core_24", 12, 24},
        {"os2_16_8", 16, 8},
        {"os2_16_24", 16, 24},
        {"os2_36_1", 36, 1},
        {"os2_64_4", 64, 4},
        {"os2_64_24", 64, 24},
        {"info_1", 40, 1},
        {"info_4", 40, 4},
        {"info_8", 40, 8},
        {"info_16_555", 40, 16},
        {"info_16_565", 40, 16, kBiBitfields, k565},
        {"info_16_444", 40, 16, kBiBitfields, {0x0F00, 0x00F0, 0x000F}},
        {"info_24", 40, 24},
        {"info_32", 40, 32},
        {"info_32_bitfields_reversed", 40, 32, kBiBitfields, {0x000000FF, 0x0000FF00, 0x00FF0000}},
        {"info_32_alphabitfields", 40, 32, kBiAlphaBitfields, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
        {"info_32_ten_bits", 40, 32, kBiBitfields, {0x3FF00000, 0x000FFC00, 0x000003FF}},
        {"info_1_top_down", 40, 1, kBiRgb, {}, true},
        {"info_8_top_down", 40, 8, kBiRgb, {}, true},
        {"info_24_top_down", 40, 24, kBiRgb, {}, true},
        {"info_16_565_top_down", 40, 16, kBiBitfields, k565, true},
        {"v2_16_565", 52, 16, kBiBitfields, k565},
        {"v2_24", 52, 24},
        {"v3_32_alpha", 56, 32, kBiBitfields, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}},
        {"v3_16_alphabitfields", 56, 16, kBiAlphaBitfields, {0x7C00, 0x03E0, 0x001F, 0x8000}},
        {"v4_8", 108, 8},
        {"v4_24", 108, 24},
        {"v4_32_bitfields", 108, 32, kBiBitfields, {0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF}},
        {"v5_4", 124, 4},
        {"v5_8", 124, 8},
        {"v5_16_565", 124, 16, kBiBitfields, k565},
        {"v5_24", 124, 24},
        {"v5_32_top_down", 124, 32, kBiRgb, {}, true},
    };
}

class BmpHeaderAndDepth : public ::testing::TestWithParam<BmpCase> {};

TEST_P(BmpHeaderAndDepth, DecodesEveryPixelExactly) {
    const auto [file, expected] = build(GetParam());
    const Result<RgbImage> image = decode_image(bytes_of(file));
    ASSERT_TRUE(image) << image.error().full();
    EXPECT_EQ(image->width, kWidth);
    EXPECT_EQ(image->height, kHeight);
    EXPECT_EQ(fixtures::plain(image->pixels), expected);
}

TEST_P(BmpHeaderAndDepth, EveryTruncationIsAnError) {
    const std::vector<std::uint8_t> file = build(GetParam()).first;
    for (std::size_t length = 0; length < file.size(); ++length) {
        EXPECT_FALSE(decode_image(bytes_of(file).first(length))) << "prefix of " << length << " of " << file.size();
    }
}

INSTANTIATE_TEST_SUITE_P(AllVersions, BmpHeaderAndDepth, ::testing::ValuesIn(header_and_depth_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

// Run-length coded cases: the data, and the palette indexes the image must hold (top row first).
struct RleCase {
    const char* name;
    std::uint16_t bit_count;
    std::int64_t width;
    std::int64_t height;  // negative: stored from the top
    std::vector<std::uint8_t> data;
    std::vector<std::vector<std::uint8_t>> indexes;
};

std::vector<RleCase> rle_cases() {
    return {
        {"rle8_runs_and_end_of_line", 8, 4, 2,
         {0x04, 0x01, 0x00, 0x00, 0x02, 0x02, 0x02, 0x03, 0x00, 0x01},
         {{2, 2, 3, 3}, {1, 1, 1, 1}}},
        {"rle8_absolute_odd_length_padded", 8, 5, 1,
         {0x00, 0x03, 0x05, 0x06, 0x07, 0x00, 0x02, 0x08, 0x00, 0x01},
         {{5, 6, 7, 8, 8}}},
        {"rle8_absolute_even_length", 8, 4, 1, {0x00, 0x04, 0x09, 0x0A, 0x0B, 0x0C, 0x00, 0x01}, {{9, 10, 11, 12}}},
        {"rle8_delta_leaves_palette_zero", 8, 4, 3,
         {0x01, 0x05, 0x00, 0x02, 0x02, 0x01, 0x01, 0x06, 0x00, 0x01},
         {{0, 0, 0, 0}, {0, 0, 0, 6}, {5, 0, 0, 0}}},
        {"rle8_run_past_row_end_is_clipped", 8, 3, 2,
         {0x05, 0x09, 0x00, 0x00, 0x01, 0x04, 0x00, 0x01},
         {{4, 0, 0}, {9, 9, 9}}},
        {"rle8_absolute_past_row_end_is_clipped", 8, 2, 2,
         {0x00, 0x03, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00, 0x01, 0x07, 0x00, 0x01},
         {{7, 0}, {1, 2}}},
        {"rle8_top_down", 8, 2, -2, {0x02, 0x07, 0x00, 0x00, 0x02, 0x08, 0x00, 0x01}, {{7, 7}, {8, 8}}},
        {"rle8_codes_past_last_row_dropped", 8, 1, 1,
         {0x01, 0x03, 0x00, 0x00, 0x05, 0x04, 0x00, 0x02, 0xFF, 0xFF, 0x01, 0x01, 0x00, 0x01},
         {{3}}},
        {"rle8_early_end_of_bitmap", 8, 3, 2, {0x01, 0x02, 0x00, 0x01}, {{0, 0, 0}, {2, 0, 0}}},
        {"rle4_alternating_run", 4, 5, 1, {0x05, 0x12, 0x00, 0x01}, {{1, 2, 1, 2, 1}}},
        {"rle4_absolute_five_nibbles", 4, 5, 1, {0x00, 0x05, 0x34, 0x56, 0x70, 0x00, 0x00, 0x01}, {{3, 4, 5, 6, 7}}},
        {"rle4_absolute_three_nibbles_then_run", 4, 4, 1,
         {0x00, 0x03, 0xAB, 0xC0, 0x01, 0xD0, 0x00, 0x01},
         {{10, 11, 12, 13}}},
        {"rle4_delta_and_end_of_line", 4, 3, 3,
         {0x03, 0x11, 0x00, 0x00, 0x00, 0x02, 0x01, 0x01, 0x02, 0xF0, 0x00, 0x01},
         {{0, 15, 0}, {0, 0, 0}, {1, 1, 1}}},
    };
}

void PrintTo(const RleCase& c, std::ostream* out) { *out << c.name; }

class BmpRunLength : public ::testing::TestWithParam<RleCase> {};

std::vector<std::uint8_t> rle_file(const RleCase& c) {
    BmpFixture f;
    f.width = c.width;
    f.height = c.height;
    f.bit_count = c.bit_count;
    f.compression = c.bit_count == 8 ? kBiRle8 : kBiRle4;
    f.palette = palette_of(std::size_t{1} << c.bit_count);
    f.pixels = c.data;
    return fixtures::make_bmp(f);
}

TEST_P(BmpRunLength, DecodesEveryPixelExactly) {
    const RleCase& c = GetParam();
    const Result<RgbImage> image = decode_image(bytes_of(rle_file(c)));
    ASSERT_TRUE(image) << image.error().full();
    ASSERT_EQ(image->width, static_cast<std::uint32_t>(c.width));
    ASSERT_EQ(image->height, c.indexes.size());
    std::vector<std::uint8_t> expected;
    for (const auto& row : c.indexes) {
        for (std::uint8_t index : row) {
            const Colour colour = palette_colour(index);
            expected.insert(expected.end(), colour.begin(), colour.end());
        }
    }
    EXPECT_EQ(fixtures::plain(image->pixels), expected);
}

TEST_P(BmpRunLength, EveryTruncationIsAnError) {
    const std::vector<std::uint8_t> file = rle_file(GetParam());
    for (std::size_t length = 0; length < file.size(); ++length) {
        EXPECT_FALSE(decode_image(bytes_of(file).first(length))) << "prefix of " << length << " of " << file.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Codes, BmpRunLength, ::testing::ValuesIn(rle_cases()),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(DecodeBmp, RunLengthDataWithoutEndOfBitmapIsTruncated) {
    RleCase c{"", 8, 2, 1, {0x02, 0x01, 0x00, 0x00}, {}};
    const Result<RgbImage> image = decode_image(bytes_of(rle_file(c)));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message(), image_failure_text(ImageFormat::Bmp, "truncated BMP pixel data"));
}

TEST(DecodeBmp, RunLengthDeltaFarOutsideTheImageIsHarmless) {
    RleCase c{"", 8, 2, 2, {0x00, 0x02, 0xFF, 0xFF, 0x05, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0x00, 0x01}, {}};
    const Result<RgbImage> image = decode_image(bytes_of(rle_file(c)));
    ASSERT_TRUE(image) << image.error().full();
    const Colour background = palette_colour(0);
    for (std::size_t i = 0; i < image->pixels.size(); ++i) EXPECT_EQ(image->pixels[i], background[i % 3]);
}

TEST(DecodeBmp, IndexesPastTheDeclaredPaletteAreBlack) {
    BmpFixture f;
    f.width = 4;
    f.height = 1;
    f.bit_count = 8;
    f.colors_used = 2;
    f.palette = palette_of(2);
    f.pixels = {0, 1, 2, 255};
    const Result<RgbImage> image = decode_image(bytes_of(fixtures::make_bmp(f)));
    ASSERT_TRUE(image) << image.error().full();
    const Colour first = palette_colour(0);
    const Colour second = palette_colour(1);
    EXPECT_EQ(fixtures::plain(image->pixels), (std::vector<std::uint8_t>{first[0], first[1], first[2], second[0], second[1], second[2],
                                                         0, 0, 0, 0, 0, 0}));
}

TEST(DecodeBmp, ColourCountAboveTheDepthReadsOnlyTheIndexableEntries) {
    BmpFixture f;
    f.width = 2;
    f.height = 1;
    f.bit_count = 1;
    f.colors_used = 0xFFFFFFFF;
    f.palette = palette_of(2);
    f.pixels = {0x40, 0, 0, 0};
    const Result<RgbImage> image = decode_image(bytes_of(fixtures::make_bmp(f)));
    ASSERT_TRUE(image) << image.error().full();
    const Colour first = palette_colour(0);
    const Colour second = palette_colour(1);
    EXPECT_EQ(fixtures::plain(image->pixels), (std::vector<std::uint8_t>{first[0], first[1], first[2], second[0], second[1], second[2]}));
}

TEST(DecodeBmp, PixelDataIsReadFromTheDeclaredOffset) {
    BmpFixture f;
    f.width = 1;
    f.height = 1;
    f.pixels = {0x99, 0x99, 0x99, 0x99, 3, 2, 1, 0};
    f.pixel_offset = 14 + 40 + 4;
    const Result<RgbImage> image = decode_image(bytes_of(fixtures::make_bmp(f)));
    ASSERT_TRUE(image) << image.error().full();
    EXPECT_EQ(fixtures::plain(image->pixels), (std::vector<std::uint8_t>{1, 2, 3}));
}

struct HostileCase {
    const char* name;
    BmpFixture fixture;
    const char* message;
};

BmpFixture bmp(std::uint32_t header_size, std::int64_t width, std::int64_t height, std::uint16_t bit_count,
               std::uint32_t compression = kBiRgb, std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64, 0)) {
    BmpFixture f;
    f.header_size = header_size;
    f.width = width;
    f.height = height;
    f.bit_count = bit_count;
    f.compression = compression;
    f.pixels = std::move(pixels);
    if (bit_count <= 8) f.palette = palette_of(std::size_t{1} << bit_count);
    return f;
}

BmpFixture with_masks(BmpFixture f, std::vector<std::uint32_t> masks) {
    f.masks = std::move(masks);
    return f;
}

BmpFixture with_offset(BmpFixture f, std::uint32_t offset) {
    f.pixel_offset = offset;
    return f;
}

BmpFixture with_short_palette(BmpFixture f) {
    f.palette.resize(10);
    f.pixels.clear();
    return f;
}

std::vector<HostileCase> hostile_cases() {
    return {
        {"huge_sides", bmp(40, 100000, 100000, 24), kImageTooLarge.data()},
        {"huge_top_down", bmp(40, 100000, -100000, 24), kImageTooLarge.data()},
        {"lowest_height", bmp(40, 1, -2147483648LL, 24), kImageTooLarge.data()},
        {"huge_os2", bmp(64, 0xFFFFFFFF, 0xFFFFFFFF, 24), kImageTooLarge.data()},
        {"just_over_the_cap", bmp(40, 10001, 10000, 1), kImageTooLarge.data()},
        {"huge_rle", bmp(40, 20000, 20000, 8, kBiRle8, {0, 1}), kImageTooLarge.data()},
        {"negative_width", bmp(40, -5, 5, 24), "invalid BMP dimensions"},
        {"zero_width", bmp(40, 0, 5, 24), "empty BMP image"},
        {"zero_height", bmp(40, 5, 0, 24), "empty BMP image"},
        {"zero_core_side", bmp(12, 5, 0, 24), "empty BMP image"},
        {"header_size_11", bmp(11, 1, 1, 24), "unsupported BMP header size 11"},
        {"header_size_65", bmp(65, 1, 1, 24), "unsupported BMP header size 65"},
        {"header_size_huge", bmp(0xFFFFFFF0, 1, 1, 24), "unsupported BMP header size 4294967280"},
        {"two_bits", bmp(40, 1, 1, 2), "unsupported BMP bit depth 2"},
        {"zero_bits", bmp(40, 1, 1, 0, kBiJpeg), "unsupported BMP bit depth 0"},
        {"sixty_four_bits", bmp(40, 1, 1, 64), "unsupported BMP bit depth 64"},
        {"core_sixteen_bits", bmp(12, 1, 1, 16), "unsupported BMP bit depth 16"},
        {"embedded_jpeg", bmp(40, 1, 1, 24, kBiJpeg), "unsupported BMP compression 4 at 24 bits per pixel"},
        {"rle8_at_24_bits", bmp(40, 1, 1, 24, kBiRle8), "unsupported BMP compression 1 at 24 bits per pixel"},
        {"rle4_at_8_bits", bmp(40, 1, 1, 8, kBiRle4), "unsupported BMP compression 2 at 8 bits per pixel"},
        {"bitfields_at_24_bits", with_masks(bmp(40, 1, 1, 24, kBiBitfields), {0xFF0000, 0xFF00, 0xFF}),
         "unsupported BMP compression 3 at 24 bits per pixel"},
        {"os2_huffman", bmp(64, 8, 1, 1, kBiBitfields), "unsupported BMP compression 3 at 1 bits per pixel"},
        {"os2_rle24", bmp(64, 8, 1, 24, 4), "unsupported BMP compression 4 at 24 bits per pixel"},
        {"gappy_mask", with_masks(bmp(40, 1, 1, 16, kBiBitfields), {0x0F0F, 0x00F0, 0}), "invalid BMP bit fields"},
        {"mask_wider_than_pixel", with_masks(bmp(40, 1, 1, 16, kBiBitfields), {0x1F0000, 0x07E0, 0x001F}),
         "invalid BMP bit fields"},
        {"masks_cut_off", bmp(40, 1, 1, 16, kBiBitfields, {}), "truncated BMP file"},
        {"palette_cut_off", with_short_palette(bmp(40, 1, 1, 8)), "truncated BMP file"},
        {"offset_past_end", with_offset(bmp(40, 1, 1, 24), 100000), "truncated BMP pixel data"},
        {"offset_inside_header", with_offset(bmp(40, 1, 1, 24), 20), "invalid BMP pixel data offset"},
        {"rows_cut_off", bmp(40, 4, 4, 24, kBiRgb, std::vector<std::uint8_t>(47, 0)), "truncated BMP pixel data"},
    };
}

TEST(DecodeBmp, RefusesBrokenAndHostileHeadersBeforeAllocating) {
    for (const auto& c : hostile_cases()) {
        const std::vector<std::uint8_t> file = fixtures::make_bmp(c.fixture);
        const fixtures::AllocationWatch watch;
        const Result<RgbImage> image = decode_image(bytes_of(file));
        ASSERT_FALSE(image) << c.name;
        EXPECT_EQ(image.error().message(), image_failure_text(ImageFormat::Bmp, c.message)) << c.name;
        EXPECT_LT(watch.largest(), std::size_t{1} << 20) << c.name;
    }
}

TEST(DecodeBmp, ShortFilesAreTruncated) {
    for (const std::vector<std::uint8_t>& file : {std::vector<std::uint8_t>{'B', 'M'},
                                                  std::vector<std::uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                                                  std::vector<std::uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0}}) {
        const Result<RgbImage> image = decode_image(bytes_of(file));
        ASSERT_FALSE(image) << file.size();
        EXPECT_EQ(image.error().message(), image_failure_text(ImageFormat::Bmp, "truncated BMP file")) << file.size();
    }
}

}  // namespace
}  // namespace kavrin
