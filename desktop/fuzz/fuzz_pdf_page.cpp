// Any bytes offered as a PDF file go the way an imported file goes, on both
// sides of the helper's channel: the helper's qpdf reads the page list and
// the embedded scans, encodes them as its messages, and the program decodes
// those messages and each scan as it would. What the helper sends of a file
// always decodes to what it meant, and every scan it takes is a JPEG that
// either decodes or is refused cleanly.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "common/blank_page.hpp"
#include "common/image_codec.hpp"
#include "helper/render_messages.hpp"
#include "pdf_pages.hpp"

namespace {

using namespace kavrin::helper;

// The program's reading of a message the helper wrote gives back what it wrote.
void check_page_list(const PdfOpened& sent) {
    const Message message = encode(sent);
    const std::optional<PdfOpened> read = decode_pdf_opened(message.body);
    if (!read || encode(*read).body != message.body) std::abort();
}

void check_scan(const PageRendered& sent) {
    const Message message = encode(sent);
    const std::optional<PageRendered> read = decode_page_rendered(message.body);
    if (!read || encode(*read).body != message.body) std::abort();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(read->jpeg.data());
    kavrin::Result<kavrin::RgbImage> image = kavrin::decode_image(std::span(bytes, read->jpeg.size()));
    if (image) (void)kavrin::is_blank_page(image->view());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The document reads from `data` for as long as it lives: until the end of this call.
    std::unique_ptr<kavrin::pdf::QpdfPages> pages =
        kavrin::pdf::QpdfPages::parse_memory(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!pages) return 0;
    check_page_list({true, {}, pages->entries()});
    for (std::size_t index = 0; index < pages->entries().size(); ++index) {
        const PdfPageEntry& entry = pages->entries()[index];
        std::optional<std::string> scan = pages->scan_bytes(index);
        // Only a page announced as a scan has scan bytes.
        if (scan && !entry.scan) std::abort();
        if (scan) check_scan({true, {}, true, false, entry.scan_dpi, std::move(*scan)});
    }
    // Past the page list: no scan.
    if (pages->scan_bytes(pages->entries().size())) std::abort();
    return 0;
}
