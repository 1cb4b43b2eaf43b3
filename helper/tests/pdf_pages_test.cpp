/*
 * Checks QpdfPages::parse_memory on PDFs built in memory: which one-page files count as a
 * whole-page scan, with bytes and a resolution, and which files it refuses outright. Each case
 * table is looped with its name streamed into every assertion, so a failing case names itself.
 */
#include "pdf_pages.hpp"

#include <gtest/gtest.h>

#include <string>

#include "test_pdf.hpp"

namespace kavrin::pdf {
namespace {

using test::TestPage;

const std::string& small_scan() {
    // Built once in a static and shared by every case; its 248 by 351 pixels are the size each
    // scan page below is given for the image.
    static const std::string jpeg = test::white_jpeg(248, 351, 40);
    return jpeg;
}

TestPage drawn_scan(std::string content) {
    TestPage page = test::scan_page(small_scan(), 248, 351);
    // Only the content stream is replaced and the image resource stays, so each case's content
    // draws the image by the name /Im0.
    page.content = std::move(content);
    return page;
}

TEST(PdfPages, AScanIsTakenOnlyWhenItIsUnmaskedAndDrawnOverTheWholePage) {
    // Nested matrices 2 × (297.638, 420.945) compose to 595.276 × 841.89 points, the whole page; a
    // q … Q pair restores the matrix before the later draw; a negative y scale flips the image,
    // and a bare Do draws it into a single point.
    const struct {
        std::string name;
        std::string pdf;
        bool scan;
    } cases[] = {
        {"drawn over the page", test::pdf_with_pages({test::scan_page(small_scan(), 248, 351)}), true},
        {"drawn through nested matrices",
         test::pdf_with_pages({drawn_scan("q 2 0 0 2 0 0 cm q 297.638 0 0 420.945 0 0 cm /Im0 Do Q Q")}), true},
        {"a matrix undone before the drawing",
         test::pdf_with_pages({drawn_scan("q 0.5 0 0 0.5 0 0 cm Q q 595.276 0 0 841.89 0 0 cm /Im0 Do Q")}), true},
        {"shown through a soft mask", test::masked_scan_pdf(), false},
        {"drawn over 40 % of the page", test::partly_drawn_scan_pdf(), false},
        {"drawn twice", test::pdf_with_pages({drawn_scan("q 595.276 0 0 841.89 0 0 cm /Im0 Do Q q 595.276 0 0 841.89 0 0 cm /Im0 Do Q")}), false},
        {"never drawn", test::pdf_with_pages({drawn_scan("0 0 0 rg 0 0 10 10 re f")}), false},
        {"drawn without a matrix: one point", test::pdf_with_pages({drawn_scan("/Im0 Do")}), false},
        {"drawn upside down",
         test::pdf_with_pages({drawn_scan("q 595.276 0 0 -841.89 0 841.89 cm /Im0 Do Q")}), false},
        {"content that does not parse", test::pdf_with_pages({drawn_scan("q 595.276 0 0 841.89 0 0 cm /Im0 Do Q (")}),
         true},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QpdfPages> pages = QpdfPages::parse_memory(c.pdf);
        ASSERT_NE(pages, nullptr) << c.name;
        ASSERT_EQ(pages->entries().size(), 1u) << c.name;
        EXPECT_EQ(pages->entries()[0].scan, c.scan) << c.name;
        EXPECT_EQ(pages->scan_bytes(0).has_value(), c.scan) << c.name;
        if (c.scan) {
            // An image 248 pixels wide over 595.276 points (8.27 inches) gives 248 / 8.27 ≈ 30
            // dpi.
            EXPECT_NEAR(pages->entries()[0].scan_dpi, 30.0, 0.01) << c.name;
        }
    }
}

TEST(PdfPages, EncryptedAndDamagedFilesAreLeftToPoppler) {
    const std::string three = test::pdf_with_pages({{}, {}, {}});
    const struct {
        std::string name;
        std::string bytes;
        bool read;
        std::size_t pages;
    } cases[] = {
        {"plain", three, true, 3},
        {"no page in the tree", test::pdf_with_pages({}), true, 0},
        {"encrypted without a user password", test::encrypt_pdf(three, ""), false, 0},
        {"not a PDF", "this is no PDF at all", false, 0},
        {"a page tree that loops", test::page_tree_loop_pdf(), false, 0},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QpdfPages> pages = QpdfPages::parse_memory(c.bytes);
        // A null result is a refusal, while an empty page tree still parses, with no entries.
        EXPECT_EQ(pages != nullptr, c.read) << c.name;
        if (pages) {
            EXPECT_EQ(pages->entries().size(), c.pages) << c.name;
        }
    }
}

}  // namespace
}  // namespace kavrin::pdf
