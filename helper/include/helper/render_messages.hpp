#pragma once
// The bodies of the PDF page messages: the page list the helper sends when a
// file opens, the request for one page and the page that comes back.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "helper/messages.hpp"

namespace kavrin::helper {

// Longest reason the helper gives for a refused file or page.
inline constexpr std::size_t kMaxReasonBytes = 4096;
// The largest page image: a JPEG of the most pixels a page may have at the
// rendering quality, or an embedded scan of that size, stays well below this.
inline constexpr std::size_t kMaxRenderedPageBytes = 128 * 1024 * 1024;
// The largest body of a PDF page message: a page or a page list.
inline constexpr std::size_t kMaxRenderReplyBytes = kMaxRenderedPageBytes + kMaxReasonBytes + 64;

// One page of an opened file, as the helper read it.
struct PdfPageEntry {
    double width = 0;   // the MediaBox's width in points
    double height = 0;  // its height
    std::int32_t rotation = 0;           // clockwise quarter turns in degrees: 0, 90, 180 or 270
    std::array<double, 4> crop_box{};    // llx, lly, urx, ury in points
    bool scan = false;                   // one embedded JPEG is taken as the page, unchanged
    double scan_dpi = 0;                 // that scan's horizontal resolution; positive when `scan`
    bool bilevel = false;                // the page has images and every one is black-and-white
    bool operator==(const PdfPageEntry&) const = default;
};

struct PdfOpened {
    bool ok = false;
    std::string reason;  // the helper's, when not ok
    std::vector<PdfPageEntry> pages;
    bool operator==(const PdfOpened&) const = default;
};

struct PageRequest {
    std::uint64_t index = 0;
    // Draw the page even where its embedded scan would be taken (the scan's
    // bytes did not decode in the program).
    bool draw = false;
    bool operator==(const PageRequest&) const = default;
};

struct PageRendered {
    bool ok = false;
    std::string reason;
    bool scan = false;   // `jpeg` is the embedded scan's bytes as stored, not yet decoded
    bool blank = false;  // a drawn page's blank test; never set for a scan
    double dpi = 0;      // the resolution the page was drawn at, or the scan's
    std::string jpeg;
    bool operator==(const PageRendered&) const = default;
};

Message encode(const PdfOpened& opened);
Message encode(const PageRequest& request);
Message encode(const PageRendered& page);
// Each decoder refuses a body that is not exactly one message of its kind,
// and numbers no helper sends (a rotation off the quarter turns, a number
// that is not finite, a scan without a resolution).
std::optional<PdfOpened> decode_pdf_opened(const std::string& body);
std::optional<PageRequest> decode_page_request(const std::string& body);
std::optional<PageRendered> decode_page_rendered(const std::string& body);

}  // namespace kavrin::helper
