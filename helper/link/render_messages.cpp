/*
 * Encodes and decodes the page-rendering messages: the opened-PDF summary with one entry per page,
 * a request for one page, and the rendered page. Each decoder reads the fields in the order its
 * encoder writes them. It rejects flags other than 0 or 1, non-finite numbers, rotations that are
 * not quarter turns, and trailing bytes. On any failure it returns nullopt rather than a partial
 * result.
 */
#include "helper/render_messages.hpp"

#include <cmath>

namespace kavrin::helper {

namespace {

// The bytes of one encoded page entry: 7 numbers of 8 bytes, the rotation and two flags.
constexpr std::size_t kPageEntryBytes = 7 * 8 + 4 + 2;

// Only the exact values 0, 90, 180 and 270 pass; -90 or 360 is rejected, not normalized.
bool is_quarter_turn(std::int32_t degrees) {
    return degrees == 0 || degrees == 90 || degrees == 180 || degrees == 270;
}

// A flag byte must be exactly 0 or 1; a 2 fails the message instead of reading as true.
std::optional<bool> flag(BodyReader& body) {
    const auto value = body.u8();
    if (!value || *value > 1) return std::nullopt;
    return *value == 1;
}

// NaN, infinities and missing bytes all give nullopt.
std::optional<double> finite(BodyReader& body) {
    const auto value = body.f64();
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

std::optional<PdfPageEntry> read_entry(BodyReader& body) {
    PdfPageEntry page;
    // Every field is read before any is checked. A short body only leaves the later optionals
    // empty, because the reader stays failed.
    const auto width = finite(body), height = finite(body);
    const auto rotation = body.i32();
    std::array<std::optional<double>, 4> box;
    for (auto& side : box) side = finite(body);
    const auto scan = flag(body);
    const auto dpi = finite(body);
    const auto bilevel = flag(body);
    // The four crop-box sides are checked separately below.
    if (!width || !height || !rotation || !is_quarter_turn(*rotation) || !scan || !dpi || !bilevel) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < box.size(); ++i) {
        if (!box[i]) return std::nullopt;
        page.crop_box[i] = *box[i];
    }
    // A scanned page needs a positive dpi, and the negated comparison also rejects zero. A page
    // that is not a scan keeps whatever finite dpi was sent.
    if (*scan && !(*dpi > 0)) return std::nullopt;
    page.width = *width, page.height = *height, page.rotation = *rotation;
    page.scan = *scan, page.scan_dpi = *dpi, page.bilevel = *bilevel;
    return page;
}

}  // namespace

Message encode(const PdfOpened& opened) {
    BodyWriter body;
    // This order must match decode_pdf_opened and read_entry: ok, reason, page count, then for
    // each page its width, height, rotation, four crop sides, scan flag, dpi and bilevel flag.
    body.u8(opened.ok ? 1 : 0).text(opened.reason).u32(static_cast<std::uint32_t>(opened.pages.size()));
    for (const PdfPageEntry& page : opened.pages) {
        body.f64(page.width).f64(page.height).i32(page.rotation);
        for (double side : page.crop_box) body.f64(side);
        body.u8(page.scan ? 1 : 0).f64(page.scan_dpi).u8(page.bilevel ? 1 : 0);
    }
    return {Kind::PdfOpened, body.take()};
}

Message encode(const PageRequest& request) {
    BodyWriter body;
    body.u64(request.index).u8(request.draw ? 1 : 0);
    return {Kind::RenderPage, body.take()};
}

Message encode(const PageRendered& page) {
    BodyWriter body;
    body.u8(page.ok ? 1 : 0).text(page.reason).u8(page.scan ? 1 : 0).u8(page.blank ? 1 : 0).f64(page.dpi).text(page.jpeg);
    return {Kind::PageRendered, body.take()};
}

std::optional<PdfOpened> decode_pdf_opened(const std::string& bytes) {
    BodyReader body(bytes);
    PdfOpened opened;
    const auto ok = flag(body);
    auto reason = body.text(kMaxReasonBytes);
    // Every page entry takes at least kPageEntryBytes (66), so a count that the rest of the body
    // cannot hold fails here.
    const auto count = body.count(kPageEntryBytes);
    if (!ok || !reason || !count) return std::nullopt;
    opened.ok = *ok;
    opened.reason = std::move(*reason);
    // The reservation is bounded by the bytes left: with 660 bytes left, the count is at most 10.
    opened.pages.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i) {
        std::optional<PdfPageEntry> page = read_entry(body);
        if (!page) return std::nullopt;
        opened.pages.push_back(*page);
    }
    // Bytes left over after the last entry make the whole message invalid.
    if (!body.done()) return std::nullopt;
    return opened;
}

std::optional<PageRequest> decode_page_request(const std::string& bytes) {
    BodyReader body(bytes);
    const auto index = body.u64();
    const auto draw = flag(body);
    // The body must be exactly 9 bytes: an 8-byte index and one flag.
    if (!body.done() || !index || !draw) return std::nullopt;
    return PageRequest{*index, *draw};
}

std::optional<PageRendered> decode_page_rendered(const std::string& bytes) {
    BodyReader body(bytes);
    const auto ok = flag(body);
    auto reason = body.text(kMaxReasonBytes);
    const auto scan = flag(body);
    const auto blank = flag(body);
    const auto dpi = finite(body);
    // The JPEG bytes travel as a text field, capped at kMaxRenderedPageBytes.
    auto jpeg = body.text(kMaxRenderedPageBytes);
    if (!body.done() || !ok || !reason || !scan || !blank || !dpi || !jpeg) return std::nullopt;
    // A scan is tested for blankness by the program, which decodes it.
    if (*scan && *blank) return std::nullopt;
    return PageRendered{*ok, std::move(*reason), *scan, *blank, *dpi, std::move(*jpeg)};
}

}  // namespace kavrin::helper
