// Any bytes offered as a PDF file go the way an imported file's pages go:
// qpdf parses them, the source keeps the document, and every page is looked
// up (images, inherited frame, raw stream bytes) and checked for one embedded
// JPEG scan, which is then decoded and tested for blankness, at once and
// later on. A page that would have to be drawn ends at the renderer, which a
// source without a file never opens, so no helper process is started: a page
// image that comes back is always a scan taken from the file.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>

#include <qpdf/QPDF.hh>

#include "common/error.hpp"
#include "pdf/pdf_page.hpp"
#include "pdf/pdf_source.hpp"

namespace {

using kavrin::Result;
using kavrin::pdf::PdfPageImage;

// A page image taken from the file: its bytes, the scan's resolution and,
// once decoded, its pixels.
void check_taken_scan(const Result<PdfPageImage>& page) {
    if (!page) return;
    if (page->jpeg.empty() || !page->dpi || page->decode_pending) std::abort();
    if (!page->decoded || page->decoded->width == 0 || page->decoded->height == 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto document = std::make_unique<QPDF>();
    document->setSuppressWarnings(true);
    try {
        // The document reads from `data` for as long as it lives: until the end of this call.
        document->processMemoryFile("fuzz.pdf", reinterpret_cast<const char*>(data), size);
    } catch (const std::exception&) {
        return 0;
    }
    kavrin::pdf::PdfSource source;
    kavrin::pdf::adopt_document(source, std::move(document));
    if (!source.document) return 0;
    const Result<std::size_t> count = source.page_count();
    if (!count || *count != source.pages.size()) std::abort();
    std::mutex source_lock;
    for (std::size_t index = 0; index < source.pages.size(); ++index) {
        check_taken_scan(kavrin::pdf::pdf_page_image(source, index));
        Result<PdfPageImage> undecoded =
            kavrin::pdf::pdf_page_image(source, index, kavrin::pdf::ScanDecoding::Later);
        if (!undecoded) continue;
        // Taken undecoded, or not at all.
        if (!undecoded->decode_pending) std::abort();
        check_taken_scan(kavrin::pdf::decode_scan_page(std::move(undecoded).value(), source, index, source_lock));
    }
    // Past the page list: refused, never read.
    if (kavrin::pdf::pdf_page_image(source, source.pages.size())) std::abort();
    return 0;
}
