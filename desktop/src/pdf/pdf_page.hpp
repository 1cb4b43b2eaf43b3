#pragma once
// One page of a PDF file as the JPEG page image that the page pipeline
// stores and reads like a scanner's page.

#include <cstddef>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "common/image.hpp"
#include "pdf/pdf_source.hpp"

namespace kavrin::pdf {

struct PdfPageImage {
    std::string jpeg;          // a complete JPEG file of the page
    std::optional<float> dpi;  // the embedded scan's horizontal dpi; only for a scan taken unchanged
    bool bilevel = false;      // every image of the page is black-and-white
    bool blank = false;        // is_blank_page of the page's pixels
    // The embedded scan's pixels, decoded from `jpeg` for the blank test and
    // handed on so that the page is not decoded twice; none for a rendered page.
    std::optional<RgbImage> decoded;
};

// Converts page `index` (zero-based). A page that is exactly one fitting
// JPEG scan keeps the scan's bytes; every other page is rendered at 300 dpi
// and encoded as JPEG. Fails with "sayfa yok" for an index past the parsed
// page list; a failed page leaves the source usable for the others.
Result<PdfPageImage> pdf_page_image(PdfSource& source, std::size_t index);

}  // namespace kavrin::pdf
