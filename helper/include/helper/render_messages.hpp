#pragma once
// The bodies of the PDF page messages.

#include <cstdint>
#include <optional>
#include <string>

#include "helper/messages.hpp"

namespace kavrin::helper {

// Longest reason the helper gives for a refused file or page.
inline constexpr std::size_t kMaxReasonBytes = 4096;
// The largest rendered page: a JPEG of the most pixels a page may have
// (10^8) at the rendering quality stays well below this.
inline constexpr std::size_t kMaxRenderedPageBytes = 128 * 1024 * 1024;
// The largest body of a PDF page message.
inline constexpr std::size_t kMaxRenderReplyBytes = kMaxRenderedPageBytes + kMaxReasonBytes + 16;

struct PdfOpened {
    bool ok = false;
    std::string reason;  // poppler's, when not ok
    std::uint64_t page_count = 0;
    bool operator==(const PdfOpened&) const = default;
};

struct PageRendered {
    bool ok = false;
    std::string reason;
    bool blank = false;
    std::string jpeg;
    bool operator==(const PageRendered&) const = default;
};

Message encode(const PdfOpened& opened);
Message encode(const PageRendered& page);
std::optional<PdfOpened> decode_pdf_opened(const std::string& body);
std::optional<PageRendered> decode_page_rendered(const std::string& body);

}  // namespace kavrin::helper
