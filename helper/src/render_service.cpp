// One document per helper: opened by the first request, then its pages
// rendered one at a time, each encoded as the JPEG the page pipeline stores
// and tested for blankness here, where its pixels are.

#include "render_service.hpp"

#include <sys/resource.h>

#include <memory>

#include <poppler-document.h>

#include "common/image_codec.hpp"
#include "helper/render_messages.hpp"
#include "page_render.hpp"
#include "pdf/blank_page.hpp"
#include "poppler_document.hpp"

namespace kavrin::helper {

namespace {

// JPEG quality of rendered pages: high enough that faint pencil marks survive.
constexpr int kRenderedJpegQuality = 92;
// Longest path of a document to open.
constexpr std::size_t kMaxPathBytes = 4096;

PageRendered render(const poppler::document& document, std::uint64_t index) {
    Result<RgbImage> rendered = pdf::render_page(document, static_cast<std::size_t>(index));
    if (!rendered) return {false, rendered.error().full(), false, {}};
    Result<std::string> jpeg = encode_jpeg(rendered->view(), kRenderedJpegQuality);
    if (!jpeg) return {false, jpeg.error().full(), false, {}};
    return {true, {}, pdf::is_blank_page(rendered->view()), std::move(jpeg).value()};
}

}  // namespace

int serve_render(Channel& channel, std::uint64_t address_space_bytes) {
    const rlimit space{address_space_bytes, address_space_bytes};
    if (address_space_bytes > 0 && ::setrlimit(RLIMIT_AS, &space) != 0) return 1;
    std::unique_ptr<poppler::document> document;
    for (;;) {
        std::optional<Message> request = channel.receive();
        if (!request || request->kind == Kind::Close) return 0;
        BodyReader body(request->body);
        if (request->kind == Kind::OpenPdf) {
            const auto path = body.text(kMaxPathBytes);
            if (!path || document) return 1;
            Result<std::unique_ptr<poppler::document>> loaded = pdf::load_poppler_document(*path);
            PdfOpened opened;
            if (loaded) {
                document = std::move(loaded).value();
                opened.ok = true;
                opened.page_count = static_cast<std::uint64_t>(std::max(document->pages(), 0));
            } else {
                opened.reason = loaded.error().full();
            }
            if (!channel.send(encode(opened))) return 0;
        } else if (request->kind == Kind::RenderPage) {
            const auto index = body.u64();
            if (!index || !document) return 1;
            if (!channel.send(encode(render(*document, *index)))) return 0;
        } else {
            return 1;
        }
    }
}

}  // namespace kavrin::helper
