#pragma once
// One page of a PDF file as the JPEG page image that the page pipeline
// stores and reads like a scanner's page.

#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "common/image.hpp"
#include "pdf/pdf_source.hpp"

namespace kavrin::pdf {

struct PdfPageImage {
    std::string jpeg;          // a complete JPEG file of the page
    std::optional<float> dpi;  // the embedded scan's horizontal dpi; only for a scan taken unchanged
    // A drawn page too large for 300 dpi: the lower resolution it was drawn at.
    std::optional<float> reduced_dpi;
    bool bilevel = false;      // every image of the page is black-and-white
    bool blank = false;        // is_blank_page of the page's pixels
    // The embedded scan's pixels, decoded from `jpeg` for the blank test and
    // handed on so that the page is not decoded twice; none for a rendered page.
    std::optional<RgbImage> decoded;
    // The embedded scan was taken without decoding it (ScanDecoding::Later):
    // `blank` and `decoded` are not known yet, see decode_scan_page.
    bool decode_pending = false;
};

// When the embedded scan a page is taken from is decoded: at once, or later
// by decode_scan_page, so that the decoding of many pages can run side by
// side while the document is read by one thread.
enum class ScanDecoding { Now, Later };

// Converts page `index` (zero-based). A page that is exactly one fitting
// JPEG scan, unmasked and drawn over the whole page, keeps the scan's bytes;
// every other page is rendered at 300 dpi (less for a page too large to be
// read again) and encoded as JPEG. Fails with "sayfa yok" for an index past
// the page list; a failed page leaves the source usable for the others.
Result<PdfPageImage> pdf_page_image(PdfSource& source, std::size_t index,
                                    ScanDecoding decoding = ScanDecoding::Now);

// Finishes a page whose scan was taken undecoded: the page as pdf_page_image
// with ScanDecoding::Now would have given it. When the scan's bytes do not
// decode, page `index` of `source` is rendered instead, holding
// `source_lock`, which must guard every other use of `source`; the decoding
// itself touches neither, so pages of one source can be finished on several
// threads at once.
Result<PdfPageImage> decode_scan_page(PdfPageImage page, PdfSource& source, std::size_t index,
                                      std::mutex& source_lock);

}  // namespace kavrin::pdf
