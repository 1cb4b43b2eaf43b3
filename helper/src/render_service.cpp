// One document per helper: the first request opens it with qpdf, which
// gives the page list and the embedded scans; poppler is loaded only for a
// page that must be drawn, or at once for a file qpdf does not read. A drawn
// page is encoded as the JPEG the page pipeline stores and tested for
// blankness here, where its pixels are.

#include "render_service.hpp"

#include <sys/resource.h>

#include <cmath>
#include <memory>

#include <poppler-document.h>
#include <poppler-page.h>

#include "common/blank_page.hpp"
#include "common/image_codec.hpp"
#include "helper/render_messages.hpp"
#include "page_render.hpp"
#include "pdf_pages.hpp"
#include "poppler_document.hpp"

namespace kavrin::helper {

namespace {

// JPEG quality of rendered pages: high enough that faint pencil marks survive.
constexpr int kRenderedJpegQuality = 92;
// Longest path of a document to open.
constexpr std::size_t kMaxPathBytes = 4096;
// Seconds between the soft CPU limit (SIGXCPU) and the hard one (SIGKILL).
constexpr rlim_t kCpuHardMargin = 5;

class OpenDocument {
public:
    // `with_qpdf` false: poppler alone reads the file (qpdf ended a helper on it).
    PdfOpened open(const std::string& path, bool with_qpdf) {
        path_ = path;
        PdfOpened opened;
        if (with_qpdf) qpdf_ = pdf::QpdfPages::parse_file(path);
        if (qpdf_) {
            opened.ok = true;
            opened.pages = qpdf_->entries();
            return opened;
        }
        if (Status loaded = load_poppler(); !loaded) {
            opened.reason = loaded.error().full();
            return opened;
        }
        opened.ok = true;
        opened.pages = poppler_entries();
        return opened;
    }

    PageRendered page(const PageRequest& request) {
        const std::size_t index = static_cast<std::size_t>(request.index);
        if (qpdf_ && !request.draw) {
            if (index >= qpdf_->entries().size()) return {false, std::string(pdf::kNoSuchPage), false, false, 0, {}};
            if (std::optional<std::string> scan = qpdf_->scan_bytes(index)) {
                return {true, {}, true, false, qpdf_->entries()[index].scan_dpi, std::move(*scan)};
            }
        }
        return draw(index);
    }

private:
    Status load_poppler() {
        if (poppler_) return ok_status();
        Result<std::unique_ptr<poppler::document>> loaded = pdf::load_poppler_document(path_);
        if (!loaded) return std::move(loaded).error();
        poppler_ = std::move(loaded).value();
        return ok_status();
    }

    // The page list as poppler reads it, for a file qpdf did not read.
    std::vector<PdfPageEntry> poppler_entries() {
        std::vector<PdfPageEntry> entries;
        const int count = std::max(poppler_->pages(), 0);
        entries.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            PdfPageEntry entry;
            const std::unique_ptr<poppler::page> page(poppler_->create_page(i));
            if (page) {
                const poppler::rectf media = page->page_rect(poppler::media_box);
                const poppler::rectf crop = page->page_rect(poppler::crop_box);
                entry.width = std::fabs(media.width());
                entry.height = std::fabs(media.height());
                entry.crop_box = {crop.left(), crop.bottom(), crop.right(), crop.top()};
                const poppler::page::orientation_enum turn = page->orientation();
                entry.rotation = turn == poppler::page::landscape  ? 90
                                 : turn == poppler::page::upside_down ? 180
                                 : turn == poppler::page::seascape    ? 270
                                                                      : 0;
            }
            entries.push_back(entry);
        }
        return entries;
    }

    PageRendered draw(std::size_t index) {
        if (Status loaded = load_poppler(); !loaded) {
            return {false, "PDF okunamadı: " + loaded.error().full(), false, false, 0, {}};
        }
        Result<pdf::RenderedPixels> rendered = pdf::render_page(*poppler_, index);
        if (!rendered) return {false, rendered.error().full(), false, false, 0, {}};
        const RgbView pixels = rendered->image.view();
        Result<std::string> jpeg = encode_jpeg(pixels, kRenderedJpegQuality);
        if (!jpeg) return {false, "sayfa JPEG olarak kaydedilemedi (" + jpeg.error().full() + ")", false, false, 0, {}};
        return {true, {}, false, is_blank_page(pixels), rendered->dpi, std::move(jpeg).value()};
    }

    std::string path_;
    std::unique_ptr<pdf::QpdfPages> qpdf_;
    std::unique_ptr<poppler::document> poppler_;
};

// Holds `resource` to `wanted` (0: left as it is), or to the inherited hard
// limit when that is lower: a helper started under a lower limit works
// within it. The soft limit lies `margin` under the hard one.
bool limit(int resource, rlim_t wanted, rlim_t margin) {
    if (wanted == 0) return true;
    rlimit current{};
    if (::getrlimit(resource, &current) != 0) return false;
    const rlim_t hard = current.rlim_max == RLIM_INFINITY ? wanted + margin : std::min(wanted + margin, current.rlim_max);
    const rlim_t soft = hard > margin ? hard - margin : hard;
    const rlimit held{soft, hard};
    return ::setrlimit(resource, &held) == 0;
}

}  // namespace

int serve_render(Channel& channel, const RenderBounds& bounds) {
    if (!limit(RLIMIT_AS, bounds.address_space_bytes, 0)) return 1;
    if (!limit(RLIMIT_CPU, bounds.cpu_seconds, kCpuHardMargin)) return 1;
    std::unique_ptr<OpenDocument> document;
    for (;;) {
        std::optional<Message> request = channel.receive();
        if (!request || request->kind == Kind::Close) return 0;
        if (request->kind == Kind::OpenPdf) {
            BodyReader body(request->body);
            const auto path = body.text(kMaxPathBytes);
            const auto with_qpdf = body.u8();
            if (!path || !with_qpdf || *with_qpdf > 1 || !body.done() || document) return 1;
            document = std::make_unique<OpenDocument>();
            if (!channel.send(encode(document->open(*path, *with_qpdf == 1)))) return 0;
        } else if (request->kind == Kind::RenderPage) {
            const std::optional<PageRequest> page = decode_page_request(request->body);
            if (!page || !document) return 1;
            if (!channel.send(encode(document->page(*page)))) return 0;
        } else {
            return 1;
        }
    }
}

}  // namespace kavrin::helper
