/*
 * Tests opening PDFs: which files open_pdf refuses, and the error chain it gives; how many pages
 * each kind of file lists; the order in which pages come out of a nested page tree; how
 * open_pdf_renderer opens once and retries after a failure; relative paths; and how
 * display_file_name takes the last path component. Every test builds its files with the test_pdf
 * writers inside a TempDir.
 */
#include "pdf/pdf_source.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pdf/pdf_file.hpp"
#include "test_pdf.hpp"

namespace kavrin::pdf {
namespace {

namespace fs = std::filesystem;

// One page that fills a black square, so the page has drawn content.
std::string vector_page_pdf() {
    test::TestPage page;
    page.content = "0 0 0 rg 100 100 200 200 re f";
    return test::pdf_with_pages({page});
}

// Each case must fail. The chain's first link is the user message naming the file, the second is
// the cause, and all cases but the empty path have a third link carrying the system's reason.
TEST(PdfOpen, FilesThatNeitherViewReadsFailNamingTheFile) {
    test::TempDir dir;
    const std::string pdf = vector_page_pdf();
    dir.write("gizli.pdf", test::encrypt_pdf(pdf, "parola"));
    dir.write("x.pdf", "this is no PDF at all\n");
    // The first nine bytes keep little more than the header and no objects.
    dir.write("kesik.pdf", pdf.substr(0, 9));
    dir.write("bos.pdf", "");
    fs::create_directory(dir.path() / "klasor.pdf");
    // A FIFO with no writer: if opening it blocked, this test would hang instead of failing.
    ASSERT_EQ(::mkfifo((dir.path() / "boru.pdf").c_str(), 0600), 0);
    const struct {
        std::string name;
        fs::path path;
        std::string message;
        std::string cause;
    } cases[] = {
        {"needs a password", dir.path() / "gizli.pdf", "gizli.pdf açılamadı (bozuk ya da parola korumalı PDF)",
         "PDF okunamadı"},
        {"not a PDF", dir.path() / "x.pdf", "x.pdf açılamadı (bozuk ya da parola korumalı PDF)", "PDF okunamadı"},
        {"cut after its header", dir.path() / "kesik.pdf", "kesik.pdf açılamadı (bozuk ya da parola korumalı PDF)",
         "PDF okunamadı"},
        {"empty file", dir.path() / "bos.pdf", "bos.pdf açılamadı (bozuk ya da parola korumalı PDF)", "PDF okunamadı"},
        {"missing", dir.path() / "yok.pdf", "yok.pdf açılamadı (bozuk ya da parola korumalı PDF)", "dosya açılamadı"},
        {"a folder", dir.path() / "klasor.pdf", "klasor.pdf açılamadı (bozuk ya da parola korumalı PDF)",
         "dosya açılamadı"},
        {"a named pipe does not block", dir.path() / "boru.pdf", "boru.pdf açılamadı (bozuk ya da parola korumalı PDF)",
         "dosya açılamadı"},
        {"empty path", fs::path(), " açılamadı (bozuk ya da parola korumalı PDF)", "dosya adı boş"},
        {"name that is not UTF-8", dir.path() / "k\xfft.pdf", "k\xef\xbf\xbdt.pdf açılamadı (bozuk ya da parola korumalı PDF)",
         "dosya açılamadı"},
    };
    // The non-UTF-8 case expects the 0xFF byte to appear as U+FFFD (EF BF BD) in the message.
    for (const auto& c : cases) {
        const Result<PdfSource> source = open_pdf(c.path);
        ASSERT_FALSE(source.ok()) << c.name;
        const std::vector<std::string>& chain = source.error().chain();
        EXPECT_EQ(chain.front(), c.message) << c.name;
        // An ASSERT here, before chain[1] is indexed, so a short chain ends the test instead of
        // reading out of range.
        ASSERT_GE(chain.size(), 2u) << c.name;
        EXPECT_EQ(chain[1], c.cause) << c.name;
        // The system's own reason stands behind the messages.
        if (c.cause != "dosya adı boş") {
            // The empty-path case fails before any system call, so it has only two links.
            EXPECT_EQ(chain.size(), 3u) << c.name << ": " << source.error().full();
        }
    }
}

// Every case must open with a renderer. A file encrypted with an empty user password still opens,
// and a tree with no pages gives a count of 0 rather than an error.
TEST(PdfOpen, EveryKindOfFileIsListedByItsHelper) {
    test::TempDir dir;
    const std::string pdf = vector_page_pdf();
    const std::string three = test::pdf_with_pages({{}, {}, {}});
    const struct {
        std::string name;
        std::string bytes;
        std::size_t pages;
    } cases[] = {
        {"plain", pdf, 1},
        {"three pages", three, 3},
        {"encrypted without a user password", test::encrypt_pdf(three, ""), 3},
        {"no page in the tree", test::pdf_with_pages({}), 0},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same a.pdf.
        const fs::path path = dir.write("a.pdf", c.bytes);
        Result<PdfSource> source = open_pdf(path);
        ASSERT_TRUE(source.ok()) << c.name << ": " << source.error().full();
        EXPECT_EQ(source->path, path) << c.name;
        ASSERT_NE(source->renderer, nullptr) << c.name;
        const Result<std::size_t> count = source->page_count();
        ASSERT_TRUE(count.ok()) << c.name;
        EXPECT_EQ(*count, c.pages) << c.name;
    }
}

// Root Kids are [page_b, inner] and inner's Kids are [page_c, page_a]. A depth-first walk
// therefore gives widths 20, 30, 10, although the object numbers run a, b, c.
TEST(PdfOpen, PagesAreListedInPageOrder) {
    // The page tree's Kids list the page objects in an order unlike their numbers.
    test::PdfWriter pdf;
    // The page dictionaries below refer to the root tree and the inner node as objects 2 and 3, so
    // these three reservations must come first.
    const int catalog = pdf.reserve();
    const int tree = pdf.reserve();
    const int inner = pdf.reserve();
    const int page_a = pdf.add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] >>");
    const int page_b = pdf.add("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 20 20] >>");
    // Only page_c has a CropBox and a rotation. page_a has neither, and its crop_box comes out
    // equal to its MediaBox.
    const int page_c = pdf.add("<< /Type /Page /Parent 3 0 R /MediaBox [0 0 30 30] /CropBox [1 2 29 28] /Rotate 90 >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    pdf.set(tree, "<< /Type /Pages /Kids [" + test::ref(page_b) + " " + test::ref(inner) + "] /Count 3 >>");
    pdf.set(inner, "<< /Type /Pages /Parent 2 0 R /Kids [" + test::ref(page_c) + " " + test::ref(page_a) + "] /Count 2 >>");
    test::TempDir dir;
    Result<PdfSource> source = open_pdf(dir.write("a.pdf", pdf.bytes(catalog)));
    ASSERT_TRUE(source.ok());
    // Widths are the MediaBox widths in points.
    const std::vector<helper::PdfPageEntry>& pages = source->renderer->pages();
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].width, 20.0);
    EXPECT_EQ(pages[1].width, 30.0);
    EXPECT_EQ(pages[2].width, 10.0);
    EXPECT_EQ(pages[1].rotation, 90);
    EXPECT_EQ(pages[1].crop_box, (std::array<double, 4>{1, 2, 29, 28}));
    EXPECT_EQ(pages[2].crop_box, (std::array<double, 4>{0, 0, 10, 10}));
}

// Starts from a bare PdfSource holding only a path. A failed open leaves the renderer null, a
// later call opens it, and further calls keep the same renderer.
TEST(PdfOpen, RendererOpensOnceAndRetriesAfterAFailure) {
    test::TempDir dir;
    const fs::path path = dir.write("a.pdf", vector_page_pdf());
    auto source = std::make_unique<PdfSource>();
    source->path = path;
    // The file is gone at first: opening fails and stays closed.
    fs::rename(path, dir.path() / "b.pdf");
    // The file has been renamed away, so this attempt must fail.
    const Status missing = open_pdf_renderer(*source);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "dosya açılamadı");
    EXPECT_EQ(source->renderer, nullptr);
    // Back again: the next call opens it, and later calls keep that document.
    fs::rename(dir.path() / "b.pdf", path);
    ASSERT_TRUE(open_pdf_renderer(*source).ok());
    const PdfRenderer* opened = source->renderer.get();
    ASSERT_NE(opened, nullptr);
    fs::remove(path);
    // The file is deleted before this call, so success with the same pointer shows the document
    // was not reopened.
    ASSERT_TRUE(open_pdf_renderer(*source).ok());
    EXPECT_EQ(source->renderer.get(), opened);
}

// The current folder is restored before any ASSERT, so a failure cannot leave the process inside
// the temporary folder.
TEST(PdfOpen, RelativePathsAreOpenedFromTheCurrentFolder) {
    test::TempDir dir;
    test::TestPage page;
    // Encrypted with an empty user password, the kind of file the page tests describe as opening
    // only in the renderer.
    const std::string encrypted = test::encrypt_pdf(test::pdf_with_pages({page}), "");
    dir.write("a.pdf", encrypted);
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    Result<PdfSource> source = open_pdf("a.pdf");
    fs::current_path(before);
    ASSERT_TRUE(source.ok()) << source.error().full();
    EXPECT_NE(source->renderer, nullptr);
}

// A trailing slash gives an empty name, and the stray 0xC3 byte before ".pdf" becomes U+FFFD.
TEST(PdfOpen, DisplayNameIsTheLastComponent) {
    const struct {
        fs::path path;
        std::string name;
    } cases[] = {
        {"/tmp/sınav/x.pdf", "x.pdf"},
        {"x.pdf", "x.pdf"},
        {"/tmp/klasor/", ""},
        {"", ""},
        {"/tmp/a\xc3.pdf", "a\xef\xbf\xbd.pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_file_name(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace kavrin::pdf
