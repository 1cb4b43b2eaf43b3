#include "test_pdf.hpp"

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFWriter.hh>

#include "common/image_codec.hpp"

namespace kavrin::pdf::test {

std::string ref(int number) { return std::to_string(number) + " 0 R"; }

int PdfWriter::reserve() {
    objects_.emplace_back();
    return static_cast<int>(objects_.size());
}

void PdfWriter::set(int number, std::string object) { objects_.at(static_cast<std::size_t>(number - 1)) = std::move(object); }

void PdfWriter::set_stream(int number, std::string_view entries, std::string_view data) {
    std::string object = "<< ";
    object += entries;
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

std::string PdfWriter::bytes(int root) const {
    std::string out = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects_[i].value_or("null") + "\nendobj\n";
    }
    const std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects_.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects_.size() + 1) + " /Root " + ref(root) + " >>\n";
    out += "startxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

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
            const std::string name = "/Im" + std::to_string(i);
            const int image = pdf.add_stream("/Type /XObject /Subtype /Image " + page.images[i].entries,
                                             page.images[i].data);
            xobjects += name + " " + ref(image) + " ";
            drawing += "q 595.276 0 0 841.89 0 0 cm " + name + " Do Q\n";
        }
        const int content = pdf.add_stream("", page.content.empty() ? drawing : page.content);
        const int number = pdf.add("<< /Type /Page /Parent " + ref(tree) + " " + page.entries +
                                   " /Resources << /XObject << " + xobjects + ">> >> /Contents " + ref(content) +
                                   " >>");
        kids += ref(number) + " ";
    }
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
    const std::uint32_t x0 = (width - square) / 2;
    const std::uint32_t y0 = (height - square) / 2;
    for (std::uint32_t y = y0; y < y0 + square; ++y) {
        for (std::uint32_t x = x0; x < x0 + square; ++x) {
            std::uint8_t* pixel = image.at(x, y);
            pixel[0] = pixel[1] = pixel[2] = 0;
        }
    }
    Result<std::string> jpeg = encode_jpeg(image.view(), 90);
    if (!jpeg) throw std::runtime_error(jpeg.error().full());
    return jpeg.value();
}

std::string encrypt_pdf(const std::string& pdf, const std::string& user_password) {
    QPDF document;
    document.processMemoryFile("plain.pdf", pdf.data(), pdf.size());
    QPDFWriter writer(document);
    writer.setOutputMemory();
    writer.setR6EncryptionParameters(user_password.c_str(), "owner", true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
    writer.write();
    const std::unique_ptr<Buffer> buffer(writer.getBuffer());
    return std::string(reinterpret_cast<const char*>(buffer->getBuffer()), buffer->getSize());
}

std::string many_draws_pdf() {
    TestPage page;
    page.images.push_back({jpeg_entries(600, 600), white_jpeg(600, 600, 100)});
    std::string content;
    for (int i = 0; i < 100'000; ++i) content += "q 595 0 0 842 0 0 cm /Im0 Do Q\n";
    page.content = std::move(content);
    return pdf_with_pages({page});
}

std::string blank_pages_pdf(std::size_t count) {
    TestPage blank;
    blank.content = "1 1 1 rg 0 0 1 1 re f";
    return pdf_with_pages(std::vector<TestPage>(count, blank));
}

}  // namespace kavrin::pdf::test
