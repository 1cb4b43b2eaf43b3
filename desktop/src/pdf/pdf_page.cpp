// A page goes one of two ways. The embedded scan is taken when the parsed
// document shows exactly one plain JPEG filling the unturned page and its
// bytes decode; its only cost is that one decoding, for the blank test, whose
// pixels the page's reading then takes over. Every
// other page, and every page of a file without a parsed document, is drawn by
// the renderer and encoded once. Nothing on the first way is an error: any
// doubt sends the page to the renderer.

#include "pdf/pdf_page.hpp"

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "common/image_codec.hpp"
#include "pdf/blank_page.hpp"
#include "pdf/embedded_jpeg.hpp"
#include "pdf/pdf_objects.hpp"

namespace kavrin::pdf {

namespace {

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

// The page's embedded JPEG, when the page is one (and, decoded now, its bytes decode).
std::optional<PdfPageImage> take_embedded_jpeg(QPDF& document, PdfObjectId page,
                                               std::span<const EmbeddedImage> images, ScanDecoding decoding) {
    const PageFrame frame = read_page_frame(document, page);
    if (check_embedded_jpeg(images, frame) != JpegCheck::Taken) return std::nullopt;
    std::optional<std::string> bytes = raw_stream_bytes(document, images.front().id);
    if (!bytes) return std::nullopt;
    PdfPageImage result;
    result.jpeg = std::move(*bytes);
    result.dpi = embedded_dpi(images.front().width, frame);
    result.decode_pending = true;
    if (decoding == ScanDecoding::Later) return result;
    if (!decode_scan_bytes(result)) return std::nullopt;
    return result;
}

Result<PdfPageImage> render_page_image(PdfSource& source, std::size_t index, bool bilevel) {
    if (Status opened = open_pdf_renderer(source); !opened) return std::move(opened).error();
    Result<RenderedPage> rendered = source.renderer->render(index);
    if (!rendered) return std::move(rendered).error();
    PdfPageImage result;
    result.jpeg = std::move(rendered->jpeg);
    result.bilevel = bilevel;
    result.blank = rendered->blank;
    return result;
}

Result<PdfPageImage> convert_page(PdfSource& source, std::size_t index, ScanDecoding decoding) {
    if (!source.document) return render_page_image(source, index, false);
    if (index >= source.pages.size()) return Error("sayfa yok");
    const PdfObjectId page = source.pages[index];
    const std::vector<EmbeddedImage> images = collect_page_images(*source.document, page);
    if (std::optional<PdfPageImage> taken = take_embedded_jpeg(*source.document, page, images, decoding)) {
        return *std::move(taken);
    }
    return render_page_image(source, index, images_bilevel(images));
}

}  // namespace

Result<PdfPageImage> pdf_page_image(PdfSource& source, std::size_t index, ScanDecoding decoding) {
    try {
        return convert_page(source, index, decoding);
    } catch (const std::exception& e) {
        // Out of memory in a copy, or a library failure not caught nearer.
        return Error(e.what());
    }
}

Result<PdfPageImage> decode_scan_page(PdfPageImage page, PdfSource& source, std::size_t index,
                                      std::mutex& source_lock) {
    try {
        if (!page.decode_pending || decode_scan_bytes(page)) return page;
        std::lock_guard guard(source_lock);
        // A taken scan is one 8-bit image, so the rendered page is not bilevel.
        return render_page_image(source, index, false);
    } catch (const std::exception& e) {
        return Error(e.what());
    }
}

}  // namespace kavrin::pdf
