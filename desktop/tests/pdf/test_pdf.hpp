#pragma once
// Fixtures for the PDF tests: a writer of small PDF files from object texts,
// whole-page scan and drawing pages, encryption through qpdf, small JPEGs and
// a temporary folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/image.hpp"
#include "test_files.hpp"

namespace kavrin::pdf::test {

// "n 0 R"
std::string ref(int number);

// Writes a PDF file object by object: header, the objects in number order,
// a cross-reference table and a trailer naming the catalog.
class PdfWriter {
public:
    // A new object number, to be filled with set or set_stream.
    int reserve();
    void set(int number, std::string object);
    // A stream whose dictionary holds `entries` and /Length.
    void set_stream(int number, std::string_view entries, std::string_view data);
    int add(std::string object);
    int add_stream(std::string_view entries, std::string_view data);
    std::string bytes(int root) const;

private:
    std::vector<std::optional<std::string>> objects_;
};

struct TestImage {
    std::string entries;  // the stream dictionary after /Type /XObject /Subtype /Image
    std::string data;
};

struct TestPage {
    std::string entries = "/MediaBox [0 0 595.276 841.89]";  // page dictionary entries
    std::vector<TestImage> images;                            // named /Im0, /Im1, ...
    std::string content;  // drawing operators; empty draws each image over the A4 page
};

// A file whose pages share one page-tree root with `root_entries`.
std::string pdf_with_pages(const std::vector<TestPage>& pages, std::string_view root_entries = "");

// The dictionary entries of a plain RGB JPEG scan of the given size.
std::string jpeg_entries(int width, int height);

// A page of one JPEG scan drawn over an A4 page.
TestPage scan_page(const std::string& jpeg, int width = 2480, int height = 3508);

// A JPEG of a white image with a black square of `square` pixels in the middle.
std::string white_jpeg(std::uint32_t width, std::uint32_t height, std::uint32_t square = 0);

// A page whose content draws one image a hundred thousand times over the
// whole page: rendering it takes the best part of an hour.
std::string many_draws_pdf();

// `count` drawn pages that are all blank.
std::string blank_pages_pdf(std::size_t count);

// Hostile and misleading files, each of one page unless said otherwise.
// A black JPEG scan over the whole A4 page that shows only through its soft
// mask: the page looks white with a black square in the middle.
std::string masked_scan_pdf();
// A white scan with a black square, drawn over 40 % of an A4 page.
std::string partly_drawn_scan_pdf();
// The page under a chain of `levels` page-tree nodes.
std::string deep_page_tree_pdf(int levels);
// A page tree whose inner node lists the root among its Kids.
std::string page_tree_loop_pdf();
// A drawn page among `objects` loose objects, without a cross-reference
// table or trailer: a reader must find every object by scanning the file.
std::string no_xref_pdf(int objects);
// A page whose content stream inflates from a few kilobytes per megabyte
// to `inflated_mib` MiB of spaces.
std::string flate_bomb_pdf(std::size_t inflated_mib);
// A page of `width` x `height` points with a black square drawn on it.
std::string sized_page_pdf(double width, double height);

// `pdf` rewritten by qpdf with 256-bit AES encryption.
std::string encrypt_pdf(const std::string& pdf, const std::string& user_password);

using kavrin::test::TempDir;

}  // namespace kavrin::pdf::test
