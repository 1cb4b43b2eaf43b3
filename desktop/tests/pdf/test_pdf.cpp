/*
 * Builds small PDF files for tests, by hand or through the JPEG encoder, zlib and qpdf. PdfWriter
 * keeps each object's text in a numbered slot: reserve hands out the next number, set or
 * set_stream fills it, and bytes lays out the header, the objects, a cross-reference table of byte
 * offsets and a trailer. Each builder reserves the catalog and page-tree root first, so page
 * objects can refer to them before they are filled. The builders go from ordinary scan pages to
 * files made to strain a reader: deep or looping page trees, no cross-reference table, a
 * decompression bomb and encryption.
 */
#include "test_pdf.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>
#include <zlib.h>

#include "common/image_codec.hpp"

namespace kavrin::pdf::test {

std::string ref(int number) { return std::to_string(number) + " 0 R"; }

// Numbers start at 1, so the first reserve returns 1 for index 0; the slot stays empty until set.
int PdfWriter::reserve() {
    objects_.emplace_back();
    return static_cast<int>(objects_.size());
}

// Number n lives at index n - 1; `at` throws std::out_of_range for 0 or any number never reserved.
void PdfWriter::set(int number, std::string object) { objects_.at(static_cast<std::size_t>(number - 1)) = std::move(object); }

void PdfWriter::set_stream(int number, std::string_view entries, std::string_view data) {
    std::string object = "<< ";
    object += entries;
    // /Length counts only `data`, not the newline before endstream; five bytes of data give
    // /Length 5.
    object += " /Length " + std::to_string(data.size()) + " >>\nstream\n";
    object += data;
    object += "\nendstream";
    set(number, std::move(object));
}

int PdfWriter::add(std::string object) {
    const int number = reserve();
    set(number, std::move(object));
    return number;
}

int PdfWriter::add_stream(std::string_view entries, std::string_view data) {
    const int number = reserve();
    set_stream(number, entries, data);
    return number;
}

// Each offset is taken just before its "n 0 obj" line, so the table points at the object's start;
// a slot never set is written as null so the numbering has no gaps.
std::string PdfWriter::bytes(int root) const {
    std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects_[i].value_or("null") + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    // The subsection starts at object 0, the head of the free list with generation 65535, so it
    // holds one more entry than there are objects.
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[32];
        // Every entry is 20 bytes long: offset 15 becomes "0000000015 00000 n " plus the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    // /Size also counts object 0: three objects give /Size 4.
    out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + ref(root) + " >>\n";
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// The catalog is 1 and the tree 2; each page then takes its image streams, its content stream and
// its page object, in that order.
std::string pdf_with_pages(const std::vector<TestPage>& pages, std::string_view root_entries) {
    PdfWriter pdf;
    const int catalog = pdf.reserve();
    const int tree = pdf.reserve();
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    std::string kids;
    for (const TestPage& page : pages) {
        std::string xobjects;
        std::string drawing;
        for (std::size_t i = 0; i < page.images.size(); ++i) {
            // Image names restart at /Im0 on every page.
            const std::string name = "/Im" + std::to_string(i);
            const int image = pdf.add_stream("/Type /XObject /Subtype /Image " + page.images[i].entries,
                                             page.images[i].data);
            xobjects += name + " " + ref(image) + " ";
            // The matrix stretches the image's unit square over 595.276 x 841.89 points, the whole
            // A4 page from its origin.
            drawing += "q 595.276 0 0 841.89 0 0 cm " + name + " Do Q\n";
        }
        // With its own content a page still lists every image as a resource, but draws only those
        // its content names.
        const int content = pdf.add_stream("", page.content.empty() ? drawing : page.content);
        const int number = pdf.add("<< /Type /Page /Parent " + ref(tree) + " " + page.entries +
                                   " /Resources << /XObject << " + xobjects + ">> >> /Contents " + ref(content) +
                                   " >>");
        kids += ref(number) + " ";
    }
    // /Count is the number of pages given; `root_entries` follows it inside the root dictionary.
    pdf.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " " +
                      std::string(root_entries) + " >>");
    return pdf.bytes(catalog);
}

std::string jpeg_entries(int width, int height) {
    return "/Width " + std::to_string(width) + " /Height " + std::to_string(height) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode";
}

TestPage scan_page(const std::string& jpeg, int width, int height) {
    TestPage page;
    page.images.push_back({jpeg_entries(width, height), jpeg});
    return page;
}

std::string white_jpeg(std::uint32_t width, std::uint32_t height, std::uint32_t square) {
    RgbImage image(width, height);
    // Centres the square: width 600 with square 100 gives x0 = 250 and columns 250 to 349. Square
    // 0 paints nothing.
    const std::uint32_t x0 = (width - square) / 2;
    const std::uint32_t y0 = (height - square) / 2;
    for (std::uint32_t y = y0; y < y0 + square; ++y) {
        for (std::uint32_t x = x0; x < x0 + square; ++x) {
            std::uint8_t* pixel = image.at(x, y);
            pixel[0] = pixel[1] = pixel[2] = 0;
        }
    }
    Result<std::string> jpeg = encode_jpeg(image.view(), 90);
    // A failed encoding throws with the codec's full error text.
    if (!jpeg) throw std::runtime_error(jpeg.error().full());
    return jpeg.value();
}

std::string encrypt_pdf(const std::string& pdf, const std::string& user_password) {
    QPDF document;
    document.processMemoryFile("plain.pdf", pdf.data(), pdf.size());
    QPDFWriter writer(document);
    writer.setOutputMemory();
    // R6 is qpdf's 256-bit AES scheme. The owner password is fixed, and every permission flag is
    // set, with full printing.
    writer.setR6EncryptionParameters(user_password.c_str(), "owner", true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
    writer.write();
    // getBuffer hands over a buffer that the caller frees, which the unique_ptr does.
    const std::unique_ptr<Buffer> buffer(writer.getBuffer());
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string many_draws_pdf() {
    TestPage page;
    page.images.push_back({jpeg_entries(600, 600), white_jpeg(600, 600, 100)});
    std::string content;
    // The same image is drawn 100 000 times, each time over 595 x 842 points.
    for (int i = 0; i < 100'000; ++i) content += "q 595 0 0 842 0 0 cm /Im0 Do Q\n";
    page.content = std::move(content);
    return pdf_with_pages({page});
}

std::string blank_pages_pdf(std::size_t count) {
    TestPage blank;
    // Fills a 1 x 1 point square in white, so each page has content yet draws nothing visible.
    blank.content = "1 1 1 rg 0 0 1 1 re f";
    return pdf_with_pages(std::vector<TestPage>(count, blank));
}

std::string masked_scan_pdf() {
    // A4 at 20 dpi: quick to code, and every test looks at the whole page only.
    constexpr int kWidth = 165, kHeight = 234;
    RgbImage black(kWidth, kHeight);
    // All channels at 0: the whole image is black.
    std::fill(black.pixels.begin(), black.pixels.end(), std::uint8_t{0});
    Result<std::string> jpeg = encode_jpeg(black.view(), 90);
    if (!jpeg) throw std::runtime_error(jpeg.error().full());
    // The mask lets the black through in a square in the middle only.
    std::string mask(static_cast<std::size_t>(kWidth) * kHeight, '\0');
    // Rows 78 to 155 and columns 55 to 109 come out opaque; the rest of the mask stays 0 and hides
    // the black.
    for (int y = kHeight / 3; y < 2 * kHeight / 3; ++y) {
        for (int x = kWidth / 3; x < 2 * kWidth / 3; ++x) mask[static_cast<std::size_t>(y) * kWidth + x] = '\xff';
    }
    PdfWriter pdf;
    const int catalog = pdf.reserve();
    const int tree = pdf.reserve();
    // A separate 8-bit gray image, named by the colour image's /SMask entry.
    const int soft_mask = pdf.add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(kWidth) + " /Height " +
                                             std::to_string(kHeight) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                         mask);
    const int image = pdf.add_stream("/Type /XObject /Subtype /Image " + jpeg_entries(kWidth, kHeight) + " /SMask " +
                                         ref(soft_mask),
                                     *jpeg);
    const int content = pdf.add_stream("", "q 595.276 0 0 841.89 0 0 cm /Im0 Do Q\n");
    const int page = pdf.add("<< /Type /Page /Parent " + ref(tree) +
                             " /MediaBox [0 0 595.276 841.89] /Resources << /XObject << /Im0 " + ref(image) +
                             " >> >> /Contents " + ref(content) + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    pdf.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    return pdf.bytes(catalog);
}

std::string partly_drawn_scan_pdf() {
    TestPage page;
    page.images.push_back({jpeg_entries(248, 351), white_jpeg(248, 351, 100)});
    // 63 % of each side: 40 % of the page.
    page.content = "q 376 0 0 532 100 150 cm /Im0 Do Q\n";
    return pdf_with_pages({page});
}

std::string deep_page_tree_pdf(int levels) {
    PdfWriter pdf;
    const int catalog = pdf.reserve();
    // Nodes 2 .. levels + 1, each the only kid of the one before; then the page.
    for (int i = 0; i < levels; ++i) pdf.reserve();
    const int content = pdf.add_stream("", "0 0 0 rg 198 280 200 280 re f");
    const int page = pdf.reserve();
    for (int i = 0; i < levels; ++i) {
        const int node = 2 + i;
        // The last node's kid is the page; each other node points at the next number.
        const int kid = i + 1 < levels ? node + 1 : page;
        pdf.set(node, "<< /Type /Pages /Kids [" + ref(kid) + "] /Count 1" +
                          (i > 0 ? " /Parent " + ref(node - 1) : std::string()) + " >>");
    }
    // Node levels + 1 is the deepest node, the page's direct parent.
    pdf.set(page, "<< /Type /Page /Parent " + ref(levels + 1) + " /MediaBox [0 0 595.276 841.89] /Contents " +
                      ref(content) + " >>");
    // 2 is the first node reserved after the catalog.
    pdf.set(catalog, "<< /Type /Catalog /Pages 2 0 R >>");
    return pdf.bytes(catalog);
}

std::string page_tree_loop_pdf() {
    PdfWriter pdf;
    const int catalog = pdf.reserve();
    const int root = pdf.reserve();
    const int inner = pdf.reserve();
    const int page = pdf.add("<< /Type /Page /Parent " + ref(inner) + " /MediaBox [0 0 595.276 841.89] >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(root) + " >>");
    // /Count 2 names two pages where the tree holds one page object; the inner node's Kids lead
    // back to the root.
    pdf.set(root, "<< /Type /Pages /Kids [" + ref(inner) + "] /Count 2 >>");
    pdf.set(inner, "<< /Type /Pages /Parent " + ref(root) + " /Kids [" + ref(page) + " " + ref(root) + "] /Count 2 >>");
    return pdf.bytes(catalog);
}

// Numbers are written by hand: catalog 1, tree 2, page 3, content 4, then loose arrays 5 onwards,
// each holding its own index. There is no startxref, and the trailer has no /Size.
std::string no_xref_pdf(int objects) {
    std::string out = "%PDF-1.7\n";
    out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
    out += "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n";
    out += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /Contents 4 0 R >>\nendobj\n";
    const std::string drawing = "0 0 0 rg 198 280 200 280 re f";
    // /Length is taken from the drawing, so the one stream is well formed.
    out += "4 0 obj\n<< /Length " + std::to_string(drawing.size()) + " >>\nstream\n" + drawing + "\nendstream\nendobj\n";
    for (int i = 0; i < objects; ++i) out += std::to_string(5 + i) + " 0 obj\n[" + std::to_string(i) + "]\nendobj\n";
    out += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return out;
}

std::string flate_bomb_pdf(std::size_t inflated_mib) {
    // One MiB of spaces compressed with a full flush: its blocks refer to
    // nothing before them, so repeating them inflates to as many MiB.
    const std::string spaces(std::size_t{1} << 20, ' ');
    z_stream zs{};
    // Raw deflate: the zlib header is written once, below.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        throw std::runtime_error("deflateInit2");
    }
    std::string block(spaces.size(), '\0');
    // One deflate call over the whole MiB; the output buffer is as large as the input, far more
    // than a run of spaces needs.
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(spaces.data()));
    zs.avail_in = static_cast<uInt>(spaces.size());
    zs.next_out = reinterpret_cast<Bytef*>(block.data());
    zs.avail_out = static_cast<uInt>(block.size());
    deflate(&zs, Z_FULL_FLUSH);
    // Keeps only the compressed bytes written, which make up one self-contained block.
    block.resize(block.size() - zs.avail_out);
    deflateEnd(&zs);
    std::string data = "\x78\xda";
    // The header goes in once, before every copy of the block.
    for (std::size_t i = 0; i < inflated_mib; ++i) data += block;
    // A final empty block; the checksum that would follow is left out.
    data += std::string("\x03\x00", 2);
    PdfWriter pdf;
    const int catalog = pdf.reserve();
    const int tree = pdf.reserve();
    // /Length is the compressed size: inflated_mib 1024 inflates to 1 GiB of spaces.
    const int content = pdf.add_stream("/Filter /FlateDecode", data);
    const int page = pdf.add("<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 595.276 841.89] /Contents " +
                             ref(content) + " >>");
    pdf.set(catalog, "<< /Type /Catalog /Pages " + ref(tree) + " >>");
    pdf.set(tree, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    return pdf.bytes(catalog);
}

std::string sized_page_pdf(double width, double height) {
    TestPage page;
    // std::to_string of a double prints six decimals: 100 becomes "100.000000".
    page.entries = "/MediaBox [0 0 " + std::to_string(width) + " " + std::to_string(height) + "]";
    // The rectangle starts a third of the way in and spans a third of each side, so it is centred:
    // 300 x 600 gives a 100 x 200 rectangle at (100, 200).
    page.content = "0 0 0 rg " + std::to_string(width / 3) + " " + std::to_string(height / 3) + " " +
                   std::to_string(width / 3) + " " + std::to_string(height / 3) + " re f";
    return pdf_with_pages({page});
}

}  // namespace kavrin::pdf::test
