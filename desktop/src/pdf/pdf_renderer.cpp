#include "pdf/pdf_renderer.hpp"

#include <atomic>
#include <utility>

#include "helper/render_messages.hpp"

namespace kavrin::pdf {

namespace {

using helper::Kind;
using helper::Message;
using helper::Outcome;

// How long a helper has to end after the renderer is let go.
constexpr std::chrono::milliseconds kCloseGrace{500};

std::atomic<bool> g_program_quits{false};

long long whole_seconds(std::chrono::milliseconds time) { return std::max<long long>(1, (time.count() + 999) / 1000); }

}  // namespace

void stop_rendering_for_good() { g_program_quits.store(true); }

std::string document_time_text(std::chrono::milliseconds limit) {
    return "PDF çizimi " + std::to_string(whole_seconds(limit)) + " saniyeyi aştı";
}

Result<std::unique_ptr<PdfRenderer>> PdfRenderer::open(const std::filesystem::path& path, RenderControl control) {
    std::unique_ptr<PdfRenderer> renderer(new PdfRenderer(path, std::move(control)));
    if (Status started = renderer->start_helper(); !started) return std::move(started).error();
    return renderer;
}

PdfRenderer::~PdfRenderer() {
    if (!process_) return;
    if (process_->send({Kind::Close, {}})) process_->finish(kCloseGrace);
}

Status PdfRenderer::start_helper() {
    helper::HelperStart start;
    start.program = control_.helper_program;
    start.arguments = {"render", std::to_string(control_.limits.address_space)};
    auto process = helper::HelperProcess::start(start);
    if (!process) return std::move(process).error().context("PDF çizici başlatılamadı");
    process_ = std::move(process).value();
    helper::BodyWriter body;
    body.text(path_.string());
    Result<Message> reply = ask({Kind::OpenPdf, body.take()}, Kind::PdfOpened);
    if (!reply) return std::move(reply).error();
    const auto opened = helper::decode_pdf_opened(reply->body);
    if (!opened) {
        process_->kill();
        return Error("PDF çiziciden anlaşılmayan yanıt geldi");
    }
    if (!opened->ok) return Error(opened->reason.empty() ? "not a PDF document" : opened->reason);
    page_count_ = static_cast<std::size_t>(opened->page_count);
    return ok_status();
}

Result<Message> PdfRenderer::ask(const Message& request, Kind answer) {
    if (document_time_spent()) return Error(document_time_text(control_.limits.document_time));
    if (!process_->send(request)) {
        process_->kill();
        return Error("PDF çizici beklenmedik biçimde kapandı");
    }
    const auto began = std::chrono::steady_clock::now();
    const auto left = control_.limits.document_time - used_;
    const bool document_bound = left < control_.limits.page_time;
    const auto deadline = began + std::min(control_.limits.page_time, left);
    const helper::CancelCheck cancelled = [this] {
        return g_program_quits.load() || (control_.cancelled && control_.cancelled());
    };
    helper::Received received = process_->receive(deadline, helper::kMaxRenderReplyBytes, cancelled);
    used_ += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    switch (received.outcome) {
        case Outcome::Received:
            if (received.message.kind == answer) return std::move(received.message);
            break;
        case Outcome::Cancelled:
            process_->kill();
            return Error("PDF çizimi durduruldu");
        case Outcome::TimedOut:
            process_->kill();
            if (document_bound) return Error(document_time_text(control_.limits.document_time));
            return Error("sayfa " + std::to_string(whole_seconds(control_.limits.page_time)) +
                         " saniyede çizilemedi");
        case Outcome::Closed:
            process_->kill();
            return Error("PDF çizici beklenmedik biçimde kapandı (bellek sınırı aşılmış olabilir)");
        case Outcome::Garbage:
            break;
    }
    process_->kill();
    return Error("PDF çiziciden anlaşılmayan yanıt geldi");
}

Result<RenderedPage> PdfRenderer::render(std::size_t index) {
    if (!process_->running()) {
        // The last page ended its helper: the file opens again in a new one.
        if (document_time_spent()) return Error(document_time_text(control_.limits.document_time));
        if (Status started = start_helper(); !started) return std::move(started).error();
    }
    helper::BodyWriter body;
    body.u64(index);
    Result<Message> reply = ask({Kind::RenderPage, body.take()}, Kind::PageRendered);
    if (!reply) return std::move(reply).error();
    auto page = helper::decode_page_rendered(reply->body);
    if (!page) {
        process_->kill();
        return Error("PDF çiziciden anlaşılmayan yanıt geldi");
    }
    if (!page->ok) return Error(page->reason.empty() ? "the page could not be rendered" : page->reason);
    return RenderedPage{std::move(page->jpeg), page->blank};
}

}  // namespace kavrin::pdf
