#include "helper/render_messages.hpp"

namespace kavrin::helper {

Message encode(const PdfOpened& opened) {
    BodyWriter body;
    body.u8(opened.ok ? 1 : 0).text(opened.reason).u64(opened.page_count);
    return {Kind::PdfOpened, body.take()};
}

Message encode(const PageRendered& page) {
    BodyWriter body;
    body.u8(page.ok ? 1 : 0).text(page.reason).u8(page.blank ? 1 : 0).text(page.jpeg);
    return {Kind::PageRendered, body.take()};
}

std::optional<PdfOpened> decode_pdf_opened(const std::string& bytes) {
    BodyReader body(bytes);
    auto ok = body.u8();
    auto reason = body.text(kMaxReasonBytes);
    auto count = body.u64();
    if (!body.done() || *ok > 1) return std::nullopt;
    return PdfOpened{*ok == 1, std::move(*reason), *count};
}

std::optional<PageRendered> decode_page_rendered(const std::string& bytes) {
    BodyReader body(bytes);
    auto ok = body.u8();
    auto reason = body.text(kMaxReasonBytes);
    auto blank = body.u8();
    auto jpeg = body.text(kMaxRenderedPageBytes);
    if (!body.done() || *ok > 1 || *blank > 1) return std::nullopt;
    return PageRendered{*ok == 1, std::move(*reason), *blank == 1, std::move(*jpeg)};
}

}  // namespace kavrin::helper
