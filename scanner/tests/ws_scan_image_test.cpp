/*
 * Tests the helpers that turn a WS-Scan image reply into page bytes and keep pages within A4. They
 * cover locating JPEG data in a raw body, reading the multipart boundary, picking the image part
 * of an MTOM reply, and computing and applying the A4 pixel limits. Searching the whole body for
 * JPEG data is also extract_mtom_image's fallback, so the first and third tables belong together.
 * The fit_a4 tests build real JPEGs and decode the output: a page within the limit must pass
 * through byte for byte, and a larger one is cut down keeping its top-left area.
 */
#include "scanner/ws_scan_image.hpp"

#include <gtest/gtest.h>

#include "common/image_codec.hpp"
#include "fake_ws_scan_device.hpp"

namespace kavrin::scanner {
namespace {

// Turns bytes into text only to label a failing case.
std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(FindJpegData, FirstStartToLastEnd) {
    struct Case {
        const char* name;
        std::string body;
        std::optional<std::string> expected;
    };
    // The start is the three bytes FF D8 FF and the end is FF D9. The result runs from the first
    // start through the last end after it, so inner markers stay inside. The end is sought only
    // after the whole start, which is why FF D8 FF D9 gives nothing. The literals are split where
    // a hex escape meets a letter or digit; otherwise the escape would swallow those characters.
    const std::vector<Case> cases = {
        {"wrapped", "head\xFF\xD8\xFF\xE0 data \xFF\xD9 tail", "\xFF\xD8\xFF\xE0 data \xFF\xD9"},
        {"several end markers: the last", "\xFF\xD8\xFF" "a\xFF\xD9" "b\xFF\xD9" "c", "\xFF\xD8\xFF" "a\xFF\xD9" "b\xFF\xD9"},
        {"a second start stays inside", "x\xFF\xD8\xFF" "1\xFF\xD8\xFF" "2\xFF\xD9", "\xFF\xD8\xFF" "1\xFF\xD8\xFF" "2\xFF\xD9"},
        {"no start", "\xFF\xD8 only two bytes \xFF\xD9", std::nullopt},
        {"no end", "\xFF\xD8\xFF data", std::nullopt},
        {"end only before the start", "\xFF\xD9 x \xFF\xD8\xFF data", std::nullopt},
        {"end overlapping the start marker", "\xFF\xD8\xFF\xD9", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = find_jpeg_data(c.body);
        // The view is copied into a string so that absent and present results both compare against
        // the expected optional.
        EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.expected) << c.name;
    }
}

TEST(MultipartBoundary, FirstBoundaryParameter) {
    // The first boundary parameter in a spelling these rows accept wins. Surrounding quotes are
    // removed, even doubled ones. A space before the = sign, or no = at all, means no boundary. An
    // empty value gives an empty boundary rather than none.
    const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
        {"multipart/related; boundary=abc", "abc"},
        {"multipart/related;boundary=\"uuid:1-2\";type=x", "uuid:1-2"},
        {"multipart/related; type=\"a\";  Boundary=B; boundary=second", "B"},
        {"multipart/related; BOUNDARY=x", std::nullopt},
        {"multipart/related; boundary =x", std::nullopt},
        {"multipart/related; boundary", std::nullopt},
        {"multipart/related; boundary=", ""},
        {"multipart/related; boundary=\"\"q\"\"", "q"},
        {"multipart/related", std::nullopt},
    };
    for (const auto& [content_type, expected] : cases) EXPECT_EQ(multipart_boundary(content_type), expected) << content_type;
}

TEST(ExtractMtomImage, PartsAndFallback) {
    const std::string jpeg = "\xFF\xD8\xFF\xE0image-bytes\xFF\xD9";
    const auto part = [](std::string_view headers, std::string_view content) {
        // One part: the delimiter line, the headers, a blank line, the content, then the CR LF
        // that comes before the next delimiter.
        return "--B\r\n" + std::string(headers) + "\r\n\r\n" + std::string(content) + "\r\n";
    };
    const std::string xml_part = part("Content-Type: application/xop+xml", "<soap:Envelope/>");
    struct Case {
        const char* name;
        std::string content_type;
        std::string body;
        std::optional<std::string> expected;
    };
    // A part is taken when its Content-Type names an image, with header names and values matched
    // in any letter case, or when its content begins like a JPEG. One CR LF before the next
    // delimiter is removed. A base64 part is passed over, and so is a part whose headers do not
    // end before the next delimiter. Without a boundary parameter nothing is returned. With one,
    // when no part qualifies or the delimiter never occurs, the whole body is searched for JPEG
    // data.
    const std::vector<Case> cases = {
        {"labelled image part, closing CR LF removed", "multipart/related; boundary=\"B\"",
         "preamble\r\n" + xml_part + part("Content-Type: image/jpeg", jpeg) + "--B--\r\n", jpeg},
        {"header labels in any letter case", "multipart/related; boundary=B",
         xml_part + part("CONTENT-TYPE: IMAGE/JPEG", "not really a jpeg") + "--B--", "not really a jpeg"},
        {"unlabelled part that begins like a JPEG", "multipart/related; boundary=B",
         xml_part + part("Content-Type: application/octet-stream", jpeg) + "--B--", jpeg},
        {"only one CR LF is removed", "multipart/related; boundary=B",
         part("Content-Type: image/jpeg", jpeg + "\r\n") + "--B--", jpeg + "\r\n"},
        {"base64 part is skipped and the body holds no JPEG", "multipart/related; boundary=B",
         xml_part + part("Content-Type: image/jpeg\r\nContent-Transfer-Encoding: base64", "/9j/4AAQSkZJRg==") + "--B--",
         std::nullopt},
        {"part without a header end is skipped", "multipart/related; boundary=B",
         "--B\r\nContent-Type: image/jpeg no blank line--B\r\nContent-Type: image/png\r\n\r\npng\r\n--B--", "png"},
        {"no boundary: no image even with JPEG data", "multipart/related", part("Content-Type: image/jpeg", jpeg),
         std::nullopt},
        {"no part gives an image: the whole body is searched", "multipart/related; boundary=B",
         xml_part + part("Content-Type: text/plain", "x" + jpeg + "y") + "--B--", jpeg},
        {"boundary never occurs: the whole body is searched", "multipart/related; boundary=Q", "junk" + jpeg + "junk",
         jpeg},
    };
    for (const Case& c : cases) {
        const auto got = extract_mtom_image(c.content_type, c.body);
        EXPECT_EQ(got ? std::optional<std::string>(std::string(*got)) : std::nullopt, c.expected) << c.name;
    }
}

TEST(A4Limits, RoundedPixelsAndTwoPercent) {
    struct Case {
        std::uint32_t dpi;
        A4Limits expected;
    };
    // The sizes match A4 as 8.266 by 11.69 inches rounded to pixels: 2479.8 becomes 2480 at 300
    // dpi, and 1653.2 becomes 1653 at 200 dpi. The allowance is two percent, truncated: 49.6 gives
    // 49 and 46.76 gives 46. At the largest dpi the sizes saturate at the type's maximum, while
    // the allowances follow the unsaturated product, 4294967295 times 0.16532 giving 710043993.
    const std::vector<Case> cases = {
        {300, {2480, 3507, 49, 70}},
        {200, {1653, 2338, 33, 46}},
        {600, {4960, 7014, 99, 140}},
        {0, {0, 0, 0, 0}},
        {4294967295u, {4294967295u, 4294967295u, 710043993u, 1004163353u}},
    };
    for (const Case& c : cases) {
        const A4Limits got = a4_limits(c.dpi);
        EXPECT_EQ(got.width, c.expected.width) << c.dpi;
        EXPECT_EQ(got.height, c.expected.height) << c.dpi;
        EXPECT_EQ(got.width_allowance, c.expected.width_allowance) << c.dpi;
        EXPECT_EQ(got.height_allowance, c.expected.height_allowance) << c.dpi;
    }
}

TEST(FitA4, KeepsPagesWithinTheAllowanceAndCropsLargerOnes) {
    struct Case {
        const char* name;
        std::uint32_t width;
        std::uint32_t height;
        std::uint32_t dpi;
        bool unchanged;
        std::uint32_t out_width;
        std::uint32_t out_height;
    };
    // At 300 dpi the limits are 2480+49 by 3507+70, so 2529 by 3577 passes untouched. One more
    // pixel on either side crops that side back to exact A4, while the other side keeps its size.
    // At 24 dpi the width limit is 198+3, so a width of 210 is cropped to 198.
    const std::vector<Case> cases = {
        {"exactly A4", 2480, 3507, 300, true, 2480, 3507},
        {"slightly larger than A4, within the allowance", 2529, 3577, 300, true, 2529, 3577},
        {"one pixel too wide", 2530, 3000, 300, false, 2480, 3000},
        {"one pixel too tall", 2000, 3578, 300, false, 2000, 3507},
        {"both too large", 2600, 3600, 300, false, 2480, 3507},
        {"low resolution page", 210, 100, 24, false, 198, 100},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> page = testing::test_jpeg(c.width, c.height);
        ASSERT_FALSE(page.empty()) << c.name;
        const std::vector<std::uint8_t> out = fit_a4(page, c.dpi);
        // A kept page has to be the very same bytes, not a re-encoding of them.
        EXPECT_EQ(out == page, c.unchanged) << c.name;
        const auto decoded = decode_image(out);
        ASSERT_TRUE(decoded) << c.name;
        EXPECT_EQ(decoded->width, c.out_width) << c.name;
        EXPECT_EQ(decoded->height, c.out_height) << c.name;
    }
}

TEST(FitA4, KeepsTheTopLeftArea) {
    RgbImage image(300, 300, 255);
    // A dark block at the top left that must survive, and one at the bottom right that must go.
    for (std::uint32_t y = 0; y < 300; ++y) {
        for (std::uint32_t x = 0; x < 300; ++x) {
            const bool dark = (x < 40 && y < 40) || (x >= 260 && y >= 260);
            std::uint8_t* pixel = image.at(x, y);
            pixel[0] = pixel[1] = pixel[2] = dark ? 0 : 255;
        }
    }
    // At high quality the dark and white blocks stay clearly apart after the lossy round trip, so
    // the 64 and 192 thresholds below hold.
    const auto encoded = encode_jpeg(image.view(), 95);
    ASSERT_TRUE(encoded);
    const std::vector<std::uint8_t> page(encoded->begin(), encoded->end());
    // At 24 dpi A4 is 198 x 281 pixels.
    const auto out = decode_image(fit_a4(page, 24));
    ASSERT_TRUE(out);
    ASSERT_EQ(out->width, 198u);
    ASSERT_EQ(out->height, 281u);
    // (10,10) lies in the kept dark block, and (190,270) lies in white area; the bottom-right
    // block starting at 260 falls outside the 198 by 281 crop.
    EXPECT_LT(out->view().at(10, 10)[0], 64);
    EXPECT_GT(out->view().at(190, 270)[0], 192);
}

TEST(FitA4, UndecodableBytesPassUnchanged) {
    // Empty input, a start and end marker with nothing between them, and plain text all fail to
    // decode, and each must come back equal.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {}, {0xFF, 0xD8, 0xFF, 0xD9}, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}};
    for (const auto& bytes : cases) EXPECT_EQ(fit_a4(bytes, 300), bytes) << text_of(bytes);
}

}  // namespace
}  // namespace kavrin::scanner
