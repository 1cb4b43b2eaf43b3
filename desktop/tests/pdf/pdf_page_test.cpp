/*
 * Tests pdf_page_image, which turns one page of an opened PdfSource into a PdfPageImage. A JPEG
 * scan that fits its page is returned byte for byte together with its dpi. Any other page is
 * rendered into a baseline JFIF JPEG at 300 dpi, or at a lower reduced_dpi when it is too large,
 * and flags mark black-and-white and blank pages. Pages are built with the test_pdf helpers and
 * written to a TempDir by first_page. Results are decoded, or their headers are read with
 * read_jpeg_layout, to check sizes, pixels and encoding. Further tests cover encrypted, missing,
 * oversized, zero-area, deleted and damaged files.
 */
#include "pdf/pdf_page.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/image_codec.hpp"
#include "jpeg_layout.hpp"
#include "test_pdf.hpp"

namespace kavrin::pdf {
namespace {

namespace fs = std::filesystem;
using test::TestImage;
using test::TestPage;

// EXPECT rather than ASSERT: a JPEG that fails to decode records a failure and yields an empty
// image, whose zero size then fails the caller's own checks.
RgbImage decode(const std::string& jpeg) {
    const Result<RgbImage> image =
        decode_image({reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()});
    EXPECT_TRUE(image.ok()) << image.error().full();
    return image ? image.value() : RgbImage();
}

// Overwrites a.pdf in dir on every call; an open failure becomes the page's error.
Result<PdfPageImage> first_page(const test::TempDir& dir, const std::string& pdf) {
    Result<PdfSource> source = open_pdf(dir.write("a.pdf", pdf));
    if (!source) return source.error();
    return pdf_page_image(*source, 0);
}

// A 1-bit image of 8 x 8 pixels, stored unfiltered.
TestImage bilevel_image() { return {"/Width 8 /Height 8 /ColorSpace /DeviceGray /BitsPerComponent 1", std::string(8, '\x55')}; }

// Scans of A4 at 30 dpi, so that coding them is quick. A page that is taken
// unchanged may claim any size in its dictionary, since the decoded size is
// not compared; a page that is rendered must give the true size.
const std::string& white_scan() {
    // Encoded once and shared by all tests; 248 x 351 is A4 (8.27 x 11.69 in) at 30 dpi.
    static const std::string jpeg = test::white_jpeg(248, 351);
    return jpeg;
}
const std::string& marked_scan() {
    // Same size as the white scan, but pages built from it are expected to be non-blank.
    static const std::string jpeg = test::white_jpeg(248, 351, 40);
    return jpeg;
}
// Declares the scan's true pixel size, which rendered pages need.
TestPage small_scan_page(const std::string& jpeg) { return test::scan_page(jpeg, 248, 351); }

// Every case expects the stream bytes returned unchanged, with a dpi given by the declared width
// over the page width: 2480 px / (595.276 / 72 in) ≈ 299.96, and 827 px gives ≈ 100.03. Declaring
// 2480 x 3438 on A4 is 1.98 % off the page's proportions (3438/2480 = 1.386 against 1.414), which
// is still taken.
TEST(PdfPage, FittingJpegScansAreTakenUnchanged) {
    const struct {
        std::string name;
        TestPage page;
        std::string root_entries;
        float dpi;
        bool blank;
    } cases[] = {
        {"A4 at 300 dpi", test::scan_page(white_scan()), "", 299.96f, true},
        {"with marks", test::scan_page(marked_scan()), "", 299.96f, false},
        {"100 dpi", test::scan_page(white_scan(), 827, 1170), "", 100.02f, true},
        {"within 2 % of the page's proportions", test::scan_page(white_scan(), 2480, 3438), "", 299.96f, true},
        {"MediaBox only on the root",
         [] {
             TestPage p = test::scan_page(white_scan());
             // Clears the page's entries, so its MediaBox must be inherited from the tree root.
             p.entries = "";
             return p;
         }(),
         "/MediaBox [0 0 595.276 841.89]", 299.96f, true},
        {"Rotate 360", [] {
             TestPage p = test::scan_page(white_scan());
             p.entries += " /Rotate 360";
             return p;
         }(), "", 299.96f, true},
        {"Rotate -360", [] {
             TestPage p = test::scan_page(white_scan());
             p.entries += " /Rotate -360";
             return p;
         }(), "", 299.96f, true},
        {"gray colour space", [] {
             TestPage p = test::scan_page(white_scan());
             // A gray colour space, or none at all, does not stop a scan from being taken
             // unchanged.
             p.images[0].entries = "/Width 2480 /Height 3508 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode";
             return p;
         }(), "", 299.96f, true},
        {"no colour space", [] {
             TestPage p = test::scan_page(white_scan());
             p.images[0].entries = "/Width 2480 /Height 3508 /BitsPerComponent 8 /Filter /DCTDecode";
             return p;
         }(), "", 299.96f, true},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const Result<PdfPageImage> page = first_page(dir, test::pdf_with_pages({c.page}, c.root_entries));
        ASSERT_TRUE(page.ok()) << c.name << ": " << page.error().full();
        // Byte-for-byte equality with the page's image stream proves the scan was taken, not
        // re-encoded.
        EXPECT_EQ(page->jpeg, c.page.images[0].data) << c.name;
        ASSERT_TRUE(page->dpi.has_value()) << c.name;
        EXPECT_NEAR(*page->dpi, c.dpi, 0.01f) << c.name;
        EXPECT_FALSE(page->bilevel) << c.name;
        EXPECT_EQ(page->blank, c.blank) << c.name;
    }
}

// Every case is rendered, so no dpi is returned; A4 comes out 2480 x 3507 px and US Letter (612 x
// 792 pt) 2550 x 3300 px. The "proportions 2 % off" case declares 3437 rows, 2.007 % off A4, one
// row past the fitting case above. Filter chains, ICC, CMYK, 4-bit and undecodable data also force
// rendering.
TEST(PdfPage, OtherPagesAreRenderedAt300Dpi) {
    const std::string& small_scan = white_scan();
    const auto scan = [&small_scan](std::string extra_page_entries, std::string image_entries = "") {
        // Declares the true 248 x 351 size, unless a case overrides the image dictionary.
        TestPage p = test::scan_page(small_scan, 248, 351);
        p.entries += " " + extra_page_entries;
        if (!image_entries.empty()) p.images[0].entries = image_entries;
        return p;
    };
    // A page with no images, only the given dictionary entries and content stream.
    const auto vector_page = [](std::string entries, std::string content) {
        TestPage p;
        p.entries = entries;
        p.content = content;
        return p;
    };
    // At 300 dpi the rule cases below run 495 pt, about 2062 px, at 2 pt ≈ 8 px or 4 pt ≈ 17 px
    // thick: roughly 0.2 % and 0.4 % of the 8.7 million samples.
    const std::string a4 = "/MediaBox [0 0 595.276 841.89]";
    // Fills the lower 420 of A4's 842 points black.
    const std::string black_half = "0 0 0 rg 0 0 595 420 re f";
    const struct {
        std::string name;
        TestPage page;
        std::string root_entries;
        std::uint32_t width, height;
        bool bilevel, blank;
    } cases[] = {
        {"Rotate 90", scan("/Rotate 90"), "", 3508, 2480, false, true},
        {"Rotate 90 on the page-tree root", scan(""), "/Rotate 90", 3508, 2480, false, true},
        {"Rotate -90", scan("/Rotate -90"), "", 3508, 2480, false, true},
        {"Rotate 180", scan("/Rotate 180"), "", 2480, 3507, false, true},
        {"proportions 2 % off", scan("", "/Width 2480 /Height 3437 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"),
         "", 2480, 3507, false, true},
        {"a square scan on a tall page", scan("", "/Width 248 /Height 248 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode"),
         "", 2480, 3507, false, true},
        {"Flate and DCT filters", scan("", "/Width 248 /Height 351 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter [/FlateDecode /DCTDecode]"),
         "", 2480, 3507, false, true},
        {"ICC colour space", scan("", "/Width 248 /Height 351 /ColorSpace [/ICCBased 999 0 R] /BitsPerComponent 8 /Filter /DCTDecode"),
         "", 2480, 3507, false, true},
        // Three samples per pixel read as four inks come out dark.
        {"CMYK colour space", scan("", "/Width 248 /Height 351 /ColorSpace /DeviceCMYK /BitsPerComponent 8 /Filter /DCTDecode"),
         "", 2480, 3507, false, false},
        {"4 bits per component", scan("", "/Width 248 /Height 351 /ColorSpace /DeviceRGB /BitsPerComponent 4 /Filter /DCTDecode"),
         "", 2480, 3507, false, true},
        {"bytes that do not decode",
         [] {
             TestPage p = test::scan_page("no JPEG here", 248, 351);
             return p;
         }(),
         "", 2480, 3507, false, true},
        {"a 1-bit image", [] {
             TestPage p;
             p.images = {bilevel_image()};
             return p;
         }(), "", 2480, 3507, true, false},
        {"two 1-bit images", [] {
             TestPage p;
             p.images = {bilevel_image(), bilevel_image()};
             return p;
         }(), "", 2480, 3507, true, false},
        {"an image mask and an 8-bit scan", [&small_scan] {
             TestPage p;
             p.images = {{test::jpeg_entries(248, 351), small_scan},
                         {"/Width 8 /Height 8 /ImageMask true", std::string(8, '\x55')}};
             return p;
         }(), "", 2480, 3507, false, false},
        {"a drawn page", vector_page(a4, black_half), "", 2480, 3507, false, false},
        {"an empty page", vector_page(a4, ""), "", 2480, 3507, false, true},
        // A rule across the page: 2 points thick it darkens under 0.3 % of the samples, 4 points over.
        {"a thin rule alone is blank", vector_page(a4, "0 0 0 RG 2 w 50 400 m 545 400 l S"), "", 2480, 3507, false, true},
        {"a thicker rule is content", vector_page(a4, "0 0 0 RG 4 w 50 400 m 545 400 l S"), "", 2480, 3507, false, false},
        {"US Letter", vector_page("/MediaBox [0 0 612 792]", black_half), "", 2550, 3300, false, false},
        {"crop box decides the size", vector_page("/MediaBox [0 0 1224 792] /CropBox [0 0 612 792]", ""), "", 2550, 3300, false, true},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const Result<PdfPageImage> page = first_page(dir, test::pdf_with_pages({c.page}, c.root_entries));
        ASSERT_TRUE(page.ok()) << c.name << ": " << page.error().full();
        // Rendered pages never carry a dpi.
        EXPECT_FALSE(page->dpi.has_value()) << c.name;
        EXPECT_EQ(page->bilevel, c.bilevel) << c.name;
        EXPECT_EQ(page->blank, c.blank) << c.name;
        // Sizes are checked on the decoded JPEG, not on what the page declares.
        const RgbImage image = decode(page->jpeg);
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_EQ(image.height, c.height) << c.name;
    }
}

// PDF y runs upward, so the band at 0 to 396 pt must land in image rows 1650 to 3300. The probes
// at rows 1000 and 2500 fall on either side of that boundary.
TEST(PdfPage, RenderedPageKeepsItsDrawingInPlace) {
    // A black band over the lower half of a US Letter page.
    TestPage page;
    page.entries = "/MediaBox [0 0 612 792]";
    page.content = "0 0 0 rg 0 0 612 396 re f";
    test::TempDir dir;
    const Result<PdfPageImage> result = first_page(dir, test::pdf_with_pages({page}));
    ASSERT_TRUE(result.ok());
    RgbImage image = decode(result->jpeg);
    ASSERT_EQ(image.height, 3300u);
    const struct {
        std::uint32_t x, y;
        bool dark;
    } probes[] = {{10, 10, false}, {1275, 1000, false}, {1275, 2500, true}, {2540, 3290, true}};
    for (const auto& p : probes) {
        // A first channel below 128 counts as dark.
        EXPECT_EQ(image.at(p.x, p.y)[0] < 128, p.dark) << p.x << "," << p.y;
    }
}

// Example tables of ITU-T T.81 Annex K, in row order.
constexpr int kLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int kChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                  24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                  99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Scales a table by 200 - 2 x 92 = 16 %, rounded and clamped to 1..255; luminance 16 gives (256 +
// 50) / 100 = 3.
std::array<int, 64> quality_92(const int (&table)[64]) {
    std::array<int, 64> scaled{};
    for (std::size_t i = 0; i < 64; ++i) scaled[i] = std::clamp((16 * table[i] + 50) / 100, 1, 255);
    return scaled;
}

// Header checks: JFIF with unit 0 and a 1:1 ratio, so no dpi is recorded; a baseline 8-bit frame;
// three components each at 1x1 sampling; component 1 uses table 0 and the others table 1.
TEST(PdfPage, RenderedPagesAreBaselineJfifAtQuality92WithoutSubsampling) {
    TestPage page;
    page.content = "1 0 0 rg 100 100 300 300 re f";
    test::TempDir dir;
    const Result<PdfPageImage> result = first_page(dir, test::pdf_with_pages({page}));
    ASSERT_TRUE(result.ok());
    const test::JpegLayout layout = test::read_jpeg_layout(result->jpeg);
    EXPECT_TRUE(layout.jfif);
    EXPECT_EQ(layout.density_unit, 0);
    EXPECT_EQ(layout.x_density, 1);
    EXPECT_EQ(layout.y_density, 1);
    EXPECT_EQ(layout.frame_marker, 0xC0);
    EXPECT_EQ(layout.precision, 8);
    EXPECT_EQ(layout.width, 2480);
    ASSERT_EQ(layout.components.size(), 3u);
    for (const test::JpegComponent& component : layout.components) {
        EXPECT_EQ(component.h_sampling, 1) << component.id;
        EXPECT_EQ(component.v_sampling, 1) << component.id;
        EXPECT_EQ(component.table, component.id == 1 ? 0 : 1) << component.id;
    }
    ASSERT_EQ(layout.quant_tables.size(), 2u);
    EXPECT_EQ(layout.quant_tables.at(0), quality_92(kLuminance));
    EXPECT_EQ(layout.quant_tables.at(1), quality_92(kChrominance));
    // Annex K's luminance DC table: code lengths and the categories 0 to 11.
    EXPECT_EQ(layout.huffman_counts.at(0x00), (std::vector<int>{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(layout.huffman_values.at(0x00), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    // Annex K's luminance AC table has 162 codes.
    EXPECT_EQ(layout.huffman_values.at(0x10).size(), 162u);
    // Colours are kept: the red square is red.
    RgbImage image = decode(result->jpeg);
    // The square spans 100 to 400 pt, about 417 to 1667 px at 300 dpi, and row height - 1000 lies
    // 1000 px above the bottom, inside it.
    const std::uint8_t* red = image.at(1000, image.height - 1000);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[1], 60);
    EXPECT_LT(red[2], 60);
}

TEST(PdfPage, EncryptedFilesAreRenderedWholly) {
    // Without a user password the file opens, but only in the renderer: even
    // a fitting scan is rendered, and no page is taken as black-and-white.
    TestPage one_bit;
    one_bit.images = {bilevel_image()};
    // Page 0 is a fitting scan that a plain file would return unchanged; page 1 is a 1-bit image.
    const std::string pdf = test::encrypt_pdf(test::pdf_with_pages({small_scan_page(marked_scan()), one_bit}), "");
    test::TempDir dir;
    Result<PdfSource> source = open_pdf(dir.write("a.pdf", pdf));
    ASSERT_TRUE(source.ok()) << source.error().full();
    for (std::size_t index = 0; index < 2; ++index) {
        const Result<PdfPageImage> page = pdf_page_image(*source, index);
        ASSERT_TRUE(page.ok()) << index << ": " << page.error().full();
        EXPECT_FALSE(page->dpi.has_value()) << index;
        EXPECT_FALSE(page->bilevel) << index;
        EXPECT_FALSE(page->blank) << index;
        // A width of 2480, not the scan's 248, shows the page was rendered at 300 dpi.
        EXPECT_EQ(decode(page->jpeg).width, 2480u) << index;
    }
}

// Both the parsed path and the renderer-only path must fail only the page that does not exist.
TEST(PdfPage, AMissingPageFailsAndTheOthersStillConvert) {
    const std::vector<TestPage> pages = {small_scan_page(white_scan()), TestPage{}, small_scan_page(marked_scan())};
    const std::string plain = test::pdf_with_pages(pages);
    const struct {
        std::string name;
        std::string bytes;
    } cases[] = {
        {"parsed", plain},
        {"renderer only", test::encrypt_pdf(plain, "")},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        Result<PdfSource> source = open_pdf(dir.write("a.pdf", c.bytes));
        ASSERT_TRUE(source.ok()) << c.name;
        // Index 3 is one past the last of the three pages.
        const Result<PdfPageImage> missing = pdf_page_image(*source, 3);
        ASSERT_FALSE(missing.ok()) << c.name;
        EXPECT_EQ(missing.error().full(), "sayfa yok") << c.name;
        for (std::size_t index = 0; index < 3; ++index) {
            const Result<PdfPageImage> page = pdf_page_image(*source, index);
            ASSERT_TRUE(page.ok()) << c.name << " " << index;
            // Only index 2, the marked scan, has content; the white scan and the empty page are
            // blank.
            EXPECT_EQ(page->blank, index != 2) << c.name << " " << index;
        }
        // An index far beyond any page count fails as well.
        EXPECT_FALSE(pdf_page_image(*source, 1'000'000'000'000).ok()) << c.name;
    }
}

// The decoded size must stay within kMaxDecodedPixels by lowering the dpi, which reduced_dpi
// reports. 14400 pt is 200 in, so 6324 px means 31.62 dpi; 100000 pt is about 1389 in, and 65499
// px means 47.16 dpi, leaving a 10 pt height at 7 px; A0's 2384 pt is 33.1 in, so 5319 px means
// 160.64 dpi.
TEST(PdfPage, OversizedPagesAreDrawnWithinTheDecodersLimit) {
    const struct {
        std::string name;
        std::string entries;
        std::uint32_t width, height;
        float dpi;
    } cases[] = {
        {"the largest page PDF allows", "/MediaBox [0 0 14400 14400]", 6324, 6324, 31.62f},
        {"a very long strip", "/MediaBox [0 0 100000 10]", 65499, 7, 47.16f},
        {"A0 at 300 dpi is 140 Mpx", "/MediaBox [0 0 2384 3370]", 5319, 7519, 160.64f},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        TestPage page;
        page.entries = c.entries;
        page.content = "0 0 0 rg 0 0 100 100 re f";
        const Result<PdfPageImage> result = first_page(dir, test::pdf_with_pages({page}));
        ASSERT_TRUE(result.ok()) << c.name << ": " << result.error().full();
        const RgbImage image = decode(result->jpeg);
        EXPECT_EQ(image.width, c.width) << c.name;
        EXPECT_EQ(image.height, c.height) << c.name;
        EXPECT_LE(std::uint64_t{image.width} * image.height, kMaxDecodedPixels) << c.name;
        ASSERT_TRUE(result->reduced_dpi.has_value()) << c.name;
        EXPECT_NEAR(*result->reduced_dpi, c.dpi, 0.05f) << c.name;
    }
}

// 0.05 pt at 300 dpi is about 0.2 px, so the page would have no whole pixel of width.
TEST(PdfPage, PagesOfNoAreaAreRefusedInTurkish) {
    TestPage page;
    page.entries = "/MediaBox [0 0 0.05 800]";
    page.content = "0 0 0 rg 0 0 100 100 re f";
    test::TempDir dir;
    const Result<PdfPageImage> result = first_page(dir, test::pdf_with_pages({page}));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().full(), "sayfanın genişliği ya da yüksekliği sıfır");
}

TEST(PdfPage, RendererFailureOnAParsedFileIsThePagesErrorOnly) {
    // The helper's qpdf keeps the file open; once the path is gone only the
    // pages that need poppler fail, and without the file-name message.
    test::TempDir dir;
    // Page 0 is a fitting scan taken from the parsed file; page 1 is empty and must go to the
    // renderer.
    const fs::path path = dir.write("a.pdf", test::pdf_with_pages({test::scan_page(white_scan()), TestPage{}}));
    Result<PdfSource> source = open_pdf(path);
    ASSERT_TRUE(source.ok());
    fs::remove(path);
    const Result<PdfPageImage> taken = pdf_page_image(*source, 0);
    ASSERT_TRUE(taken.ok()) << taken.error().full();
    EXPECT_TRUE(taken->dpi.has_value());
    const Result<PdfPageImage> drawn = pdf_page_image(*source, 1);
    ASSERT_FALSE(drawn.ok());
    // rfind at position 0 tests that the message starts with this prefix.
    EXPECT_EQ(drawn.error().full().rfind("PDF okunamadı: ", 0), 0u) << drawn.error().full();
}

// Taken means the scan is returned unchanged with a dpi; Rendered means it was drawn, with no dpi.
TEST(PdfPage, DamagedFiles) {
    enum class Outcome { OpenFails, Taken, Rendered };
    const std::string pdf = test::pdf_with_pages({small_scan_page(marked_scan()), TestPage{}});
    // Offsets into the built file: the last cross-reference table, the trailer, and the data of
    // the first stream, which the cases treat as the scan's.
    const std::size_t xref = pdf.rfind("xref\n0 ");
    const std::size_t trailer = pdf.rfind("trailer");
    const std::size_t image_data = pdf.find("stream\n") + 7;
    // Keeps the leading share of the bytes; 0.5 keeps half.
    const auto cut_at = [&pdf](double share) {
        return pdf.substr(0, static_cast<std::size_t>(static_cast<double>(pdf.size()) * share));
    };
    const struct {
        std::string name;
        std::string bytes;
        Outcome first_page;
    } cases[] = {
        // A download cut short has no trailer: neither library finds the objects.
        {"cut at 10 %", cut_at(0.1), Outcome::OpenFails},
        {"cut at 50 %", cut_at(0.5), Outcome::OpenFails},
        {"cut at 97 %", cut_at(0.97), Outcome::OpenFails},
        // Broken cross-references are rebuilt by scanning the objects.
        {"wrong startxref", pdf.substr(0, pdf.rfind("startxref")) + "startxref\n12345\n%%EOF\n", Outcome::Taken},
        {"no cross-reference table", pdf.substr(0, xref) + pdf.substr(trailer), Outcome::Taken},
        // A scan whose data ends early is no JPEG to take: the page is drawn.
        {"scan data cut short", pdf.substr(0, image_data + 2000) + pdf.substr(pdf.find("\nendstream", image_data)),
         Outcome::Rendered},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        Result<PdfSource> source = open_pdf(dir.write("kesik.pdf", c.bytes));
        // Cases that fail to open check only the message and skip the page checks.
        if (c.first_page == Outcome::OpenFails) {
            ASSERT_FALSE(source.ok()) << c.name;
            EXPECT_EQ(source.error().message(), "kesik.pdf açılamadı (bozuk ya da parola korumalı PDF)") << c.name;
            continue;
        }
        ASSERT_TRUE(source.ok()) << c.name << ": " << source.error().full();
        const Result<std::size_t> count = source->page_count();
        ASSERT_TRUE(count.ok()) << c.name;
        // Repaired files must still list both pages.
        EXPECT_EQ(*count, 2u) << c.name;
        const Result<PdfPageImage> first = pdf_page_image(*source, 0);
        ASSERT_TRUE(first.ok()) << c.name << ": " << first.error().full();
        // A dpi is present exactly when the scan was taken rather than drawn.
        EXPECT_EQ(first->dpi.has_value(), c.first_page == Outcome::Taken) << c.name;
        EXPECT_GT(decode(first->jpeg).width, 0u) << c.name;
        const Result<PdfPageImage> second = pdf_page_image(*source, 1);
        ASSERT_TRUE(second.ok()) << c.name;
        // The empty second page stays blank in every case that opens.
        EXPECT_TRUE(second->blank) << c.name;
    }
}

}  // namespace
}  // namespace kavrin::pdf
