// A page goes one of two ways, as the helper decided when it read the file.
// The embedded scan is taken when the page is exactly one plain JPEG filling
// the unturned page, without a mask, and its bytes decode; its only cost is
// that one decoding, for the blank test, whose pixels the page's reading then
// takes over. Every other page is drawn by the helper and encoded once.
// Nothing on the first way is an error: a scan that does not decode is drawn.

#include "pdf/pdf_page.hpp"

#include <cstdint>
#include <span>
#include <utility>

#include "common/blank_page.hpp"
#include "common/image_codec.hpp"

namespace kavrin::pdf {

namespace {

// Resolution pages are drawn at, in dots per inch; a page drawn below it
// (by more than rounding) was too large for it.
constexpr double kDrawnDpi = 300.0;
constexpr double kDpiRounding = 0.5;

std::span<const std::uint8_t> byte_span(const std::string& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

// Decodes a taken scan's bytes for the blank test, keeping the pixels;
// false when they do not decode.
bool decode_scan_bytes(PdfPageImage& page) {
    Result<RgbImage> decoded = decode_image(byte_span(page.jpeg));
    if (!decoded) return false;
    page.blank = is_blank_page(decoded->view());
    page.decoded = std::move(decoded).value();
    page.decode_pending = false;
    return true;
}

Result<PdfPageImage> render_page_image(PdfSource& source, std::size_t index) {
    if (Status opened = open_pdf_renderer(source); !opened) return std::move(opened).error();
    Result<HelperPage> rendered = source.renderer->page(index, true);
    if (!rendered) return std::move(rendered).error();
    PdfPageImage result;
    result.jpeg = std::move(rendered->jpeg);
    result.bilevel = source.renderer->pages()[index].bilevel;
    result.blank = rendered->blank;
    if (rendered->dpi < kDrawnDpi - kDpiRounding) result.reduced_dpi = static_cast<float>(rendered->dpi);
    return result;
}

Result<PdfPageImage> convert_page(PdfSource& source, std::size_t index, ScanDecoding decoding) {
    if (Status opened = open_pdf_renderer(source); !opened) return std::move(opened).error();
    if (index >= source.renderer->page_count()) return Error("sayfa yok");
    if (!source.renderer->pages()[index].scan) return render_page_image(source, index);
    Result<HelperPage> page = source.renderer->page(index, false);
    if (!page) return std::move(page).error();
    if (!page->scan) {
        // The scan's bytes could not be read: the helper drew the page.
        PdfPageImage drawn;
        drawn.jpeg = std::move(page->jpeg);
        drawn.blank = page->blank;
        if (page->dpi < kDrawnDpi - kDpiRounding) drawn.reduced_dpi = static_cast<float>(page->dpi);
        return drawn;
    }
    PdfPageImage result;
    result.jpeg = std::move(page->jpeg);
    result.dpi = static_cast<float>(page->dpi);
    result.decode_pending = true;
    if (decoding == ScanDecoding::Later || decode_scan_bytes(result)) return result;
    // A taken scan is one 8-bit image, so the drawn page is not bilevel.
    return render_page_image(source, index);
}

}  // namespace

Result<PdfPageImage> pdf_page_image(PdfSource& source, std::size_t index, ScanDecoding decoding) {
    try {
        return convert_page(source, index, decoding);
    } catch (const std::exception& e) {
        // Out of memory in a copy.
        return Error(e.what());
    }
}

Result<PdfPageImage> decode_scan_page(PdfPageImage page, PdfSource& source, std::size_t index,
                                      std::mutex& source_lock) {
    try {
        if (!page.decode_pending || decode_scan_bytes(page)) return page;
        std::lock_guard guard(source_lock);
        return render_page_image(source, index);
    } catch (const std::exception& e) {
        return Error(e.what());
    }
}

}  // namespace kavrin::pdf
