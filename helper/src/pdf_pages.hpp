#pragma once
// A PDF file as qpdf reads it in the helper: the page list the program
// receives (each page's boxes, rotation and whether its embedded scan is
// taken) and the stored bytes of those scans. A file qpdf gives up on, or
// an encrypted one, has no such list; poppler then serves it alone.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "embedded_jpeg.hpp"
#include "helper/render_messages.hpp"

class QPDF;

namespace kavrin::pdf {

class QpdfPages {
public:
    // Parses the file at `path`; none when qpdf refuses it or it is encrypted.
    static std::unique_ptr<QpdfPages> parse_file(const std::string& path);
    // Parses `bytes`, which must outlive the result.
    static std::unique_ptr<QpdfPages> parse_memory(std::string_view bytes);
    ~QpdfPages();
    QpdfPages(const QpdfPages&) = delete;
    QpdfPages& operator=(const QpdfPages&) = delete;

    // In page order.
    const std::vector<helper::PdfPageEntry>& entries() const { return entries_; }
    // The stored bytes of page `index`'s embedded scan; none when the page
    // has no scan taken or its bytes cannot be read (the page is drawn then).
    std::optional<std::string> scan_bytes(std::size_t index);

private:
    explicit QpdfPages(std::unique_ptr<QPDF> document);
    // Fills the page list; false when the page tree cannot be read or a page
    // has no object id of its own.
    bool read_pages();

    std::unique_ptr<QPDF> document_;
    std::vector<helper::PdfPageEntry> entries_;
    std::vector<std::optional<PdfObjectId>> scans_;  // the scan image of each page taken as a scan
};

// The page's entry from what the page dictionary and its images say; `scan`
// receives the image taken as the page, when one is.
helper::PdfPageEntry page_entry(QPDF& document, PdfObjectId page, std::optional<PdfObjectId>& scan);

}  // namespace kavrin::pdf
