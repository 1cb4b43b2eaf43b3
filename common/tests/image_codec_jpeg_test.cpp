/*
 * Tests encode_jpeg and the JPEG path of decode_image. Encoding tests build synthetic images and
 * encode them. They then either decode the result within a tolerance or read the header segments
 * that fixtures::jpeg_segments finds, comparing the JFIF, SOF0, DQT and DHT contents with the
 * example tables of Annex K. Decoding tests use files written directly by libjpeg through
 * make_jpeg, including CMYK, YCCK and progressive ones. They also use files edited afterwards:
 * prefixes, repeated scans, garbage and frame sizes rewritten to huge values. Failure cases check
 * the exact user-facing message, built with image_failure_text where the library's own text is
 * embedded.
 */
#include "common/image_codec.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "image_codec_fixtures.hpp"

namespace kavrin {
namespace {

using fixtures::bytes_of;
using fixtures::JpegFixture;
using fixtures::JpegKind;

// Example quantization tables of ITU-T T.81 Annex K (K.1 luminance, K.2
// chrominance), in natural (row by row) order.
constexpr std::array<int, 64> kLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24, 40, 57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55, 64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr std::array<int, 64> kChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Position in natural order of the n-th coefficient in zigzag order, the order DQT stores.
constexpr std::array<int, 64> kZigzag = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                         12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                         35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                         58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
// Code-length counts (BITS) of the example Huffman tables of Annex K.3, by table class and id.
const std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> kStandardHuffmanBits = {
    {0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}},
    {0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
    {0x10, {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}},
    {0x11, {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}},
};

// The marker bytes that follow 0xFF: APP0, baseline SOF0, DHT and DQT.
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kSof0 = 0xC0;
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kDqt = 0xDB;

// A smooth test picture: red rises across, green rises down, and blue follows the diagonal between
// 64 and 191. Smooth content keeps lossy error small, which the tolerances below rely on.
RgbImage gradient(std::uint32_t width, std::uint32_t height) {
    RgbImage image(width, height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* p = image.at(x, y);
            // max(1, ...) avoids dividing by zero on a one-pixel-wide image. The last column gets
            // 255: at width 37, 36 * 255 / 36.
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1u, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1u, height - 1));
            // Parsed as ((x + y) / 2) % 128, so blue stays within 64..191 and repeats every 256
            // steps along the diagonal.
            p[2] = static_cast<std::uint8_t>(64 + (x + y) / 2 % 128);
        }
    }
    return image;
}

// Noise from a fixed-seed linear congruential generator, taking the top byte of each state. The
// same bytes come on every run, and the noise resists compression, so file size follows quality.
RgbImage noise(std::uint32_t width, std::uint32_t height) {
    RgbImage image(width, height, 0);
    std::uint32_t state = 12345;
    for (auto& v : image.pixels) {
        state = state * 1103515245u + 12345u;
        v = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

// Largest absolute per-element difference; b must have at least a.size() elements. Elements are
// promoted to int before subtracting, so uint8_t values do not wrap.
template <class A, class B>
int largest_difference(const A& a, const B& b) {
    int largest = 0;
    for (std::size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

// Integer brightness with the weights 0.299, 0.587 and 0.114. Pure red (255, 0, 0) gives 76245 /
// 1000 = 76.
std::vector<std::uint8_t> luma_of(const RgbImage& image) {
    std::vector<std::uint8_t> luma;
    for (std::size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
        const unsigned r = image.pixels[i], g = image.pixels[i + 1], b = image.pixels[i + 2];
        luma.push_back(static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b) / 1000));
    }
    return luma;
}

// On failure this records a non-fatal failure and returns an empty string, so the calling test
// goes on and fails at its own checks of the file.
std::string encoded(const RgbImage& image, int quality) {
    Result<std::string> file = encode_jpeg(image.view(), quality);
    EXPECT_TRUE(file) << file.error().full();
    return file ? *file : std::string();
}

// Payloads of every segment with this marker before the first SOS; segments after it are not seen.
std::vector<std::vector<std::uint8_t>> payloads(const std::string& file, std::uint8_t marker) {
    std::vector<std::vector<std::uint8_t>> found;
    for (const auto& segment : fixtures::jpeg_segments(file)) {
        if (segment.marker == marker) found.push_back(segment.payload);
    }
    return found;
}

// Sides of 37, 23, 129 and 3 are not multiples of the 8-pixel block, and 1x1 is a single partial
// block. The decoded size must match exactly, and the tolerance grows as quality falls.
TEST(EncodeJpeg, RoundTripKeepsSizeAndValuesClose) {
    struct Case {
        std::uint32_t width, height;
        int quality;
        int tolerance;
    };
    for (const Case c : {Case{37, 23, 90, 6}, Case{8, 8, 75, 10}, Case{1, 1, 75, 4}, Case{129, 3, 92, 10}}) {
        const RgbImage image = gradient(c.width, c.height);
        const std::string file = encoded(image, c.quality);
        const Result<RgbImage> decoded = decode_image(bytes_of(file));
        ASSERT_TRUE(decoded) << decoded.error().full();
        ASSERT_EQ(decoded->width, c.width);
        ASSERT_EQ(decoded->height, c.height);
        EXPECT_LE(largest_difference(decoded->pixels, image.pixels), c.tolerance) << c.width << "x" << c.height;
    }
}

// Columns alternate pure red and pure blue. At quality 100 the result stays within 8 only if
// encode_jpeg's default keeps colour at full resolution.
TEST(EncodeJpeg, KeepsColourOfOnePixelWideStripes) {
    // Chroma subsampling would blend neighbouring red and blue columns into purple.
    RgbImage image(16, 8, 0);
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 16; ++x) {
            image.at(x, y)[x % 2 == 0 ? 0 : 2] = 255;
        }
    }
    const Result<RgbImage> decoded = decode_image(bytes_of(encoded(image, 100)));
    ASSERT_TRUE(decoded);
    EXPECT_LE(largest_difference(decoded->pixels, image.pixels), 8);
}

// The file must open with SOI and carry exactly one APP0 among the segments before the first scan.
TEST(EncodeJpeg, WritesJfifWithSquarePixelsAndNoUnit) {
    const std::string file = encoded(gradient(20, 10), 75);
    ASSERT_GE(file.size(), 4u);
    EXPECT_EQ(static_cast<std::uint8_t>(file[0]), 0xFF);
    EXPECT_EQ(static_cast<std::uint8_t>(file[1]), 0xD8);
    const auto app0 = payloads(file, kApp0);
    ASSERT_EQ(app0.size(), 1u);
    // "JFIF\0", version 1.01, units 0, X density 1, Y density 1, no thumbnail.
    EXPECT_EQ(app0[0], (std::vector<std::uint8_t>{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
}

// Width 300 is 0x012C, and height 2 is less than one block. Each component is an id, a sampling
// byte and a table: Y gets 0x11 or 0x22 by choice, while Cb and Cr always get 0x11.
TEST(EncodeJpeg, WritesBaselineFrameWithTheChosenColourResolution) {
    struct Case {
        JpegChroma chroma;
        std::uint8_t luma_sampling;  // horizontal factor in the high nibble, vertical in the low one
    };
    for (const Case c : {Case{JpegChroma::Full, 0x11}, Case{JpegChroma::Halved, 0x22}}) {
        const Result<std::string> file = encode_jpeg(gradient(300, 2).view(), 75, c.chroma);
        ASSERT_TRUE(file) << file.error().full();
        const auto sof0 = payloads(*file, kSof0);
        ASSERT_EQ(sof0.size(), 1u);
        // 8 bits, height 2, width 300, three components; Y uses table 0, Cb and Cr table 1 and are sampled 1x1.
        EXPECT_EQ(sof0[0], (std::vector<std::uint8_t>{8, 0, 2, 0x01, 0x2C, 3, 1, c.luma_sampling, 0, 2, 0x11, 1, 3,
                                                      0x11, 1}));
        // The extended, progressive, lossless and arithmetic frame types must all be absent,
        // leaving only baseline SOF0.
        for (const std::uint8_t other : std::vector<std::uint8_t>{0xC1, 0xC2, 0xC3, 0xC9, 0xCA}) {
            EXPECT_TRUE(payloads(*file, other).empty()) << "frame marker " << int{other};
        }
    }
}

// Odd sides make the halved colour blocks cover pixels past the image edge, yet the decoded image
// must keep the original size.
TEST(EncodeJpeg, HalvedColourKeepsSizeAndBrightnessOfOddSizedImages) {
    for (const auto& [width, height] : {std::pair{1u, 1u}, std::pair{17u, 9u}, std::pair{37u, 23u}}) {
        const RgbImage image = gradient(width, height);
        const Result<std::string> file = encode_jpeg(image.view(), 90, JpegChroma::Halved);
        ASSERT_TRUE(file) << file.error().full();
        const Result<RgbImage> decoded = decode_image(bytes_of(*file));
        ASSERT_TRUE(decoded) << decoded.error().full();
        ASSERT_EQ(decoded->width, width);
        ASSERT_EQ(decoded->height, height);
        // Brightness keeps its full resolution; colour may blend with neighbours.
        EXPECT_LE(largest_difference(luma_of(*decoded), luma_of(image)), 6) << width << "x" << height;
        EXPECT_LE(largest_difference(decoded->pixels, image.pixels), 24) << width << "x" << height;
    }
}

// The fast transform stays as close to the picture as the exact one, at the
// quality of the review images.
TEST(EncodeJpeg, TheFastTransformStaysAsCloseAsTheExactOne) {
    // Both runs encode the same 64x48 gradient at quality 75 with halved colour.
    const RgbImage image = gradient(64, 48);
    int differences[2] = {0, 0};
    for (const JpegDct dct : {JpegDct::Exact, JpegDct::Fast}) {
        const Result<std::string> file = encode_jpeg(image.view(), 75, JpegChroma::Halved, dct);
        ASSERT_TRUE(file) << file.error().full();
        const Result<RgbImage> decoded = decode_image(bytes_of(*file));
        ASSERT_TRUE(decoded) << decoded.error().full();
        // The bool indexes the array: 0 holds the exact transform's brightness error and 1 the
        // fast one's. Fast may exceed exact by at most 2.
        differences[dct == JpegDct::Fast] = largest_difference(luma_of(*decoded), luma_of(image));
    }
    EXPECT_LE(differences[1], differences[0] + 2);
}

// The expected scaling is libjpeg's: below 50 the percentage is 5000 / quality, otherwise 200 - 2
// * quality. So 30 gives 166 and 75 gives 50.
TEST(EncodeJpeg, UsesTheStandardTablesScaledByQuality) {
    struct Case {
        int quality;
        int scale;  // percent applied to the example tables
    };
    for (const Case c : {Case{75, 50}, Case{92, 16}, Case{90, 20}, Case{50, 100}, Case{30, 166}, Case{100, 0},
                         Case{1, 5000}}) {
        const std::string file = encoded(gradient(16, 16), c.quality);
        std::vector<std::vector<std::uint8_t>> tables;
        for (const auto& payload : payloads(file, kDqt)) {
            // Each 8-bit table takes 65 bytes: a byte holding precision 0 in its high nibble and
            // the table id in its low one, then 64 entries. Requiring that byte to equal the count
            // so far means ids 0 and 1, in order, whether they come in one DQT or two.
            for (std::size_t at = 0; at + 65 <= payload.size(); at += 65) {
                ASSERT_EQ(payload[at], tables.size()) << "8-bit table " << tables.size();
                tables.emplace_back(payload.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                    payload.begin() + static_cast<std::ptrdiff_t>(at + 65));
            }
        }
        ASSERT_EQ(tables.size(), 2u) << c.quality;
        for (std::size_t t = 0; t < 2; ++t) {
            const auto& example = t == 0 ? kLuminance : kChrominance;
            for (std::size_t i = 0; i < 64; ++i) {
                // DQT stores entries in zigzag order, so entry i is checked against the example at
                // natural position kZigzag[i]. At quality 75 the first luminance value 16 becomes
                // (800 + 50) / 100 = 8. Quality 100 gives 0, clamped to 1, and quality 1 gives
                // 800, clamped to 255.
                const int expected = std::clamp((example[static_cast<std::size_t>(kZigzag[i])] * c.scale + 50) / 100, 1, 255);
                EXPECT_EQ(tables[t][i], expected) << "quality " << c.quality << " table " << t << " entry " << i;
            }
        }
    }
}

TEST(EncodeJpeg, UsesTheStandardHuffmanTables) {
    const std::string file = encoded(noise(32, 32), 75);
    std::size_t seen = 0;
    for (const auto& payload : payloads(file, kDht)) {
        std::size_t at = 0;
        // Each table is a class-and-id byte, 16 code-length counts, then as many symbol bytes as
        // the counts add up to. The luminance DC counts sum to 12, so that table takes 29 bytes.
        while (at + 17 <= payload.size()) {
            const std::uint8_t id = payload[at];
            const std::vector<std::uint8_t> bits(payload.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                                 payload.begin() + static_cast<std::ptrdiff_t>(at + 17));
            const auto standard = std::find_if(kStandardHuffmanBits.begin(), kStandardHuffmanBits.end(),
                                               [id](const auto& entry) { return entry.first == id; });
            ASSERT_NE(standard, kStandardHuffmanBits.end()) << int{id};
            EXPECT_EQ(bits, standard->second) << "table " << int{id};
            std::size_t values = 0;
            for (std::uint8_t count : bits) values += count;
            at += 17 + values;
            ++seen;
        }
    }
    // Exactly four tables are expected: DC and AC for luminance and for chrominance.
    EXPECT_EQ(seen, 4u);
}

// On noise, each higher quality must give a strictly larger file.
TEST(EncodeJpeg, HigherQualityGivesLargerFiles) {
    const RgbImage image = noise(64, 64);
    std::size_t previous = 0;
    for (int quality : {10, 30, 50, 75, 90, 100}) {
        const std::size_t size = encoded(image, quality).size();
        EXPECT_GT(size, previous) << "quality " << quality;
        previous = size;
    }
}

// Out-of-range qualities must give files byte-identical to those of the nearest bound.
TEST(EncodeJpeg, ClampsQualityIntoOneToHundred) {
    const RgbImage image = gradient(16, 16);
    EXPECT_EQ(encoded(image, 0), encoded(image, 1));
    EXPECT_EQ(encoded(image, -20), encoded(image, 1));
    EXPECT_EQ(encoded(image, 150), encoded(image, 100));
}

TEST(EncodeJpeg, RefusesSizesTheFormatCannotHold) {
    // Three bytes hold a single pixel, so each declared size must be refused from the size alone.
    const std::vector<std::uint8_t> pixels(3, 0);
    struct Case {
        std::uint32_t width, height;
    };
    // Zero sides count as empty, and 65536 exceeds the 16-bit side fields of the frame header.
    for (const Case c : {Case{0, 0}, Case{0, 5}, Case{5, 0}, Case{65536, 1}, Case{1, 65536}, Case{70000, 70000}}) {
        const Result<std::string> file = encode_jpeg(RgbView{pixels.data(), c.width, c.height}, 75);
        ASSERT_FALSE(file) << c.width << "x" << c.height;
        // The text reaches the user inside a Turkish sentence.
        const bool empty = c.width == 0 || c.height == 0;
        EXPECT_TRUE(file.error().message().starts_with(empty ? "boş görüntü" : "görüntü JPEG için çok büyük"))
            << file.error().message();
    }
}

TEST(EncodeJpeg, EncodesLibjpegsWidestRow) {
    // libjpeg's own limit is 65500 pixels per side, a little under the format's 65535.
    const RgbImage row(65500, 1, 200);
    const Result<std::string> file = encode_jpeg(row.view(), 75);
    ASSERT_TRUE(file) << file.error().full();
    const Result<RgbImage> decoded = decode_image(bytes_of(*file));
    ASSERT_TRUE(decoded);
    // The decoded width confirms that the whole row was kept.
    EXPECT_EQ(decoded->width, 65500u);
}

// Concatenates count copies of one pixel's samples: 3 copies of {1, 2} give {1, 2, 1, 2, 1, 2}.
std::vector<std::uint8_t> repeated(std::uint32_t count, std::vector<std::uint8_t> pixel) {
    std::vector<std::uint8_t> samples;
    for (std::uint32_t i = 0; i < count; ++i) samples.insert(samples.end(), pixel.begin(), pixel.end());
    return samples;
}

// sample holds the bytes libjpeg receives for each pixel of that kind; rgb is the colour the
// decoder must give every pixel.
struct ColourCase {
    const char* name;
    JpegKind kind;
    std::vector<std::uint8_t> sample;
    std::array<int, 3> rgb;
};

TEST(DecodeJpeg, ConvertsEveryColourSpaceToRgb) {
    const std::vector<ColourCase> cases = {
        {"gray", JpegKind::Gray, {100}, {100, 100, 100}},
        {"rgb", JpegKind::Rgb, {200, 40, 90}, {200, 40, 90}},
        // An Adobe marker means inverted CMYK: 255 is no ink. 200 of black keeps 200/255 of the light.
        {"cmyk_adobe_inverted", JpegKind::CmykAdobe, {255, 128, 0, 200}, {200, 100, 0}},
        // Without it the values are ink amounts: cyan 255 removes red, black 200 leaves 55/255.
        {"cmyk_plain", JpegKind::CmykPlain, {255, 128, 0, 200}, {0, 27, 55}},
        {"ycck", JpegKind::Ycck, {255, 128, 0, 200}, {200, 100, 0}},
    };
    // Each case is a uniform 16x8 image at quality 100, so every output byte must lie within 3 of
    // its channel's expected value. YCCK stores the same CMYK input in transformed form, so it
    // expects the Adobe case's colour.
    for (const auto& c : cases) {
        JpegFixture fixture;
        fixture.width = 16;
        fixture.height = 8;
        fixture.kind = c.kind;
        fixture.quality = 100;
        fixture.samples = repeated(16 * 8, c.sample);
        const Result<RgbImage> image = decode_image(bytes_of(fixtures::make_jpeg(fixture)));
        ASSERT_TRUE(image) << c.name << ": " << image.error().full();
        ASSERT_EQ(image->width, 16u);
        ASSERT_EQ(image->height, 8u);
        for (std::size_t i = 0; i < image->pixels.size(); ++i) {
            ASSERT_NEAR(image->pixels[i], c.rgb[i % 3], 3) << c.name << " byte " << i;
        }
    }
}

TEST(DecodeJpeg, ReadsProgressiveFiles) {
    const RgbImage image = gradient(40, 24);
    JpegFixture fixture;
    fixture.width = image.width;
    fixture.height = image.height;
    fixture.progressive = true;
    fixture.quality = 95;
    fixture.samples.assign(image.pixels.begin(), image.pixels.end());
    const std::string file = fixtures::make_jpeg(fixture);
    // An SOF2 before the first scan shows that the fixture really is progressive.
    ASSERT_FALSE(payloads(file, 0xC2).empty());
    const Result<RgbImage> decoded = decode_image(bytes_of(file));
    ASSERT_TRUE(decoded) << decoded.error().full();
    EXPECT_EQ(decoded->width, 40u);
    EXPECT_EQ(decoded->height, 24u);
    EXPECT_LE(largest_difference(decoded->pixels, image.pixels), 12);
}

// A progressive file whose last scan is repeated `copies` more times before its end.
std::string with_repeated_last_scan(std::size_t copies) {
    // The brace initialisation follows JpegFixture's field order: width, height, kind,
    // progressive, quality, samples.
    const RgbImage image = gradient(16, 16);
    const std::string file =
        fixtures::make_jpeg({16, 16, JpegKind::Rgb, true, 75, {image.pixels.begin(), image.pixels.end()}});
    // Entropy-coded data never holds 0xFF 0xDA: it stuffs a zero after every 0xFF.
    const std::size_t last_scan = file.rfind(std::string{'\xFF', '\xDA'});
    // The last two bytes are EOI. The copied scan runs from the last SOS marker up to them, header
    // and data together.
    const std::size_t end = file.size() - 2;  // EOI
    const std::string scan = file.substr(last_scan, end - last_scan);
    // The copies go between the final scan and EOI: with copies 20 that scan appears 21 times.
    std::string repeated = file.substr(0, end);
    for (std::size_t i = 0; i < copies; ++i) repeated += scan;
    return repeated + file.substr(end);
}

TEST(DecodeJpeg, ToleratesRedundantScans) {
    // libjpeg only warns about a scan that repeats an earlier one.
    const Result<RgbImage> image = decode_image(bytes_of(with_repeated_last_scan(20)));
    ASSERT_TRUE(image) << image.error().full();
    EXPECT_EQ(image->width, 16u);
}

TEST(DecodeJpeg, StopsFilesFloodedWithScans) {
    // 600 extra copies must reach the decoder's scan limit, which 20 extra stayed under, and
    // report the library-style text through image_failure_text.
    const Result<RgbImage> image = decode_image(bytes_of(with_repeated_last_scan(600)));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message(), image_failure_text(ImageFormat::Jpeg, "JPEG file has too many scans"));
}

TEST(DecodeJpeg, EveryTruncationIsAnError) {
    // Two files are tried: a baseline one from encode_jpeg and a progressive one written by
    // libjpeg.
    const RgbImage speckled = noise(24, 8);
    for (const std::string& file :
         {encoded(noise(16, 16), 75),
          fixtures::make_jpeg({24, 8, JpegKind::Rgb, true, 80, {speckled.pixels.begin(), speckled.pixels.end()}})}) {
        // Every prefix, down to the empty one, must fail, and first() views each prefix without
        // copying. The full file must decode, so each failure comes from the cut alone.
        for (std::size_t length = 0; length < file.size(); ++length) {
            const Result<RgbImage> image = decode_image(bytes_of(file).first(length));
            EXPECT_FALSE(image) << "prefix of " << length << " of " << file.size() << " bytes";
        }
        EXPECT_TRUE(decode_image(bytes_of(file)));
    }
}

TEST(DecodeJpeg, ReportsTheLibrarysMessageForCorruptData) {
    // A valid SOI followed by bytes that do not form a valid segment.
    const std::vector<std::uint8_t> garbage = {0xFF, 0xD8, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05};
    const Result<RgbImage> image = decode_image(garbage);
    ASSERT_FALSE(image);
    EXPECT_FALSE(image.error().message().empty());
    EXPECT_NE(image.error().message(), kImageTooLarge);
    // The library's own text must appear in parentheses inside the Turkish sentence, not be
    // replaced by the size refusal.
    EXPECT_TRUE(image.error().message().starts_with("JPEG görüntüsü bozuk ya da eksik (")) << image.error().message();
}

TEST(DecodeJpeg, ReportsTruncationAsThePrematureEnd) {
    const std::string file = encoded(noise(16, 16), 75);
    // Cutting the file in half must surface libjpeg's premature-end warning as the error.
    const Result<RgbImage> image = decode_image(bytes_of(file).first(file.size() / 2));
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error().message(), image_failure_text(ImageFormat::Jpeg, "Premature end of JPEG file"));
}

// The file with its frame header's height and width replaced.
std::string with_frame_size(std::string file, std::uint16_t width, std::uint16_t height) {
    // Finds the first 0xFF 0xC0. The frame header holds its length at +2, precision at +4, height
    // at +5 and width at +7, both big-endian. The bound keeps at + 8 inside the file.
    for (std::size_t at = 2; at + 9 < file.size(); ++at) {
        if (static_cast<std::uint8_t>(file[at]) == 0xFF && static_cast<std::uint8_t>(file[at + 1]) == kSof0) {
            file[at + 5] = static_cast<char>(height >> 8);
            file[at + 6] = static_cast<char>(height & 0xFF);
            file[at + 7] = static_cast<char>(width >> 8);
            file[at + 8] = static_cast<char>(width & 0xFF);
            return file;
        }
    }
    // A non-fatal failure: the unchanged file is returned and the caller's checks carry on.
    ADD_FAILURE() << "no SOF0";
    return file;
}

TEST(DecodeJpeg, RefusesHugeDeclaredSizesBeforeAllocating) {
    const std::string small = encoded(gradient(16, 16), 75);
    struct Case {
        std::uint16_t width, height;
        const char* message;
    };
    // For scale, 10001 x 10000 is 100,010,000 pixels and 65500 x 1527 is 100,018,500.
    const std::vector<Case> cases = {
        {65500, 65500, kImageTooLarge.data()},
        {10001, 10000, kImageTooLarge.data()},
        {65500, 1527, kImageTooLarge.data()},
        // libjpeg itself refuses sides above 65500 pixels.
        {65535, 65535, "Maximum supported image dimension is 65500 pixels"},
    };
    for (const Case& c : cases) {
        const std::string file = with_frame_size(small, c.width, c.height);
        // The watch is made after the file is built, so only decode_image's allocations count.
        const fixtures::AllocationWatch watch;
        const Result<RgbImage> image = decode_image(bytes_of(file));
        ASSERT_FALSE(image) << c.width << "x" << c.height;
        EXPECT_EQ(image.error().message(), image_failure_text(ImageFormat::Jpeg, c.message));
        // The bound is 1 MiB, while a 65500 x 65500 RGB buffer would need about 12.9 GB, so the
        // refusal must come before any pixel buffer is requested.
        EXPECT_LT(watch.largest(), std::size_t{1} << 20);
    }
}

}  // namespace
}  // namespace kavrin
