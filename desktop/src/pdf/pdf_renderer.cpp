// The helper's CPU time is read from the system while the program waits for
// an answer, so a page is held to what it costs, not to how busy the machine
// is; the helper also holds itself to the document's CPU time (RLIMIT_CPU),
// in case the program's reading fails.

#include "pdf/pdf_renderer.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

namespace kavrin::pdf {

namespace {

using helper::Kind;
using helper::Message;
using helper::Outcome;

// How long a helper has to end after the renderer is let go.
constexpr std::chrono::milliseconds kCloseGrace{500};
// How often the helper's CPU time is read while waiting: often enough that a
// limit is overrun by little, rarely enough to cost nothing.
constexpr std::chrono::milliseconds kCpuReadEvery{100};
// Seconds of CPU the helper's own limit allows beyond the document's time:
// the program's reading decides first.
constexpr std::uint64_t kHelperCpuMargin = 10;

std::atomic<bool> g_program_quits{false};

long long whole_seconds(std::chrono::milliseconds time) { return std::max<long long>(1, (time.count() + 999) / 1000); }

std::string seconds_text(std::chrono::milliseconds time) { return std::to_string(whole_seconds(time)); }

const std::string kGarbled = "PDF çiziciden anlaşılmayan yanıt geldi";

}  // namespace

void stop_rendering_for_good() { g_program_quits.store(true); }

std::string document_time_text(std::chrono::milliseconds limit) {
    return "PDF çizimi " + seconds_text(limit) + " saniyeyi aştı";
}

Result<std::unique_ptr<PdfRenderer>> PdfRenderer::open(const std::filesystem::path& path, RenderControl control) {
    std::unique_ptr<PdfRenderer> renderer(new PdfRenderer(path, std::move(control)));
    Status started = renderer->start_helper();
    if (!started && renderer->helper_ended_ && !renderer->without_qpdf_) {
        // qpdf ended the helper: poppler may still read the file.
        renderer->without_qpdf_ = true;
        started = renderer->start_helper();
    }
    if (!started) return std::move(started).error();
    return renderer;
}

PdfRenderer::~PdfRenderer() {
    if (!process_) return;
    if (process_->send({Kind::Close, {}})) process_->finish(kCloseGrace);
}

Status PdfRenderer::start_helper() {
    helper::HelperStart start;
    start.program = control_.helper_program;
    const auto cpu_seconds = static_cast<std::uint64_t>(whole_seconds(control_.limits.document_time)) + kHelperCpuMargin;
    start.arguments = {"render", std::to_string(control_.limits.address_space), std::to_string(cpu_seconds)};
    auto process = helper::HelperProcess::start(start);
    if (!process) return std::move(process).error().context("PDF çizici başlatılamadı");
    process_ = std::move(process).value();
    helper::BodyWriter body;
    body.text(path_.string()).u8(without_qpdf_ ? 0 : 1);
    Result<Message> reply = ask({Kind::OpenPdf, body.take()}, Kind::PdfOpened, control_.limits.open_time,
                                "PDF " + seconds_text(control_.limits.open_time) + " saniyede okunamadı");
    if (!reply) return std::move(reply).error();
    std::optional<helper::PdfOpened> opened = helper::decode_pdf_opened(reply->body);
    if (!opened) {
        process_->kill();
        return Error(kGarbled);
    }
    if (!opened->ok) {
        process_->kill();
        return Error(opened->reason.empty() ? "PDF okunamadı" : opened->reason);
    }
    // A later helper reads the same file; the first page list stands.
    if (!opened_once_) pages_ = std::move(opened->pages);
    opened_once_ = true;
    return ok_status();
}

std::string PdfRenderer::spent_text() const {
    if (used_ >= control_.limits.document_time) return document_time_text(control_.limits.document_time);
    return document_time_text(control_.limits.document_wall_time);
}

Result<Message> PdfRenderer::ask(const Message& request, Kind answer, std::chrono::milliseconds cpu_limit,
                                 const std::string& too_long) {
    helper_ended_ = false;
    if (document_time_spent()) return Error(spent_text());
    if (!process_->send(request)) {
        process_->kill();
        return Error("PDF çizici beklenmedik biçimde kapandı");
    }
    const std::chrono::milliseconds cpu_left = control_.limits.document_time - used_;
    const bool document_bound = cpu_left < cpu_limit;
    const std::chrono::milliseconds cpu_bound = std::min(cpu_limit, cpu_left);
    const std::chrono::milliseconds cpu_at_start = process_->cpu_time();
    std::chrono::milliseconds spent{0};
    auto read_at = std::chrono::steady_clock::now();
    bool cpu_spent = false;
    const helper::CancelCheck stop = [&] {
        if (g_program_quits.load() || (control_.cancelled && control_.cancelled())) return true;
        const auto now = std::chrono::steady_clock::now();
        if (now < read_at) return false;
        read_at = now + kCpuReadEvery;
        spent = std::max(spent, process_->cpu_time() - cpu_at_start);
        cpu_spent = spent >= cpu_bound;
        return cpu_spent;
    };
    const auto asked_at = std::chrono::steady_clock::now();
    const std::chrono::milliseconds wall_left = control_.limits.document_wall_time - waited_;
    const bool wall_bound = wall_left < control_.limits.stall_time;
    const helper::Deadline stalled = asked_at + std::min(control_.limits.stall_time, wall_left);
    helper::Received received = process_->receive(stalled, helper::kMaxRenderReplyBytes, stop);
    waited_ += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked_at);
    // Read before a kill, which takes the helper's figures with it.
    spent = std::max(spent, process_->cpu_time() - cpu_at_start);
    used_ += spent;
    switch (received.outcome) {
        case Outcome::Received:
            if (received.message.kind == answer) return std::move(received.message);
            break;
        case Outcome::Cancelled:
            process_->kill();
            if (!cpu_spent) return Error("PDF çizimi durduruldu");
            if (document_bound) return Error(document_time_text(control_.limits.document_time));
            return Error(too_long);
        case Outcome::TimedOut:
            process_->kill();
            if (wall_bound) return Error(document_time_text(control_.limits.document_wall_time));
            return Error("PDF çizici " + seconds_text(control_.limits.stall_time) + " saniyedir yanıt vermiyor");
        case Outcome::Closed:
            helper_ended_ = true;
            process_->kill();
            return Error("PDF çizici beklenmedik biçimde kapandı (bellek ya da süre sınırı aşılmış olabilir)");
        case Outcome::Garbage:
            break;
    }
    process_->kill();
    return Error(kGarbled);
}

Result<HelperPage> PdfRenderer::page(std::size_t index, bool draw) {
    if (index >= pages_.size()) return Error("sayfa yok");
    if (!process_->running()) {
        // The last page ended its helper: the file opens again in a new one.
        if (document_time_spent()) return Error(spent_text());
        if (Status started = start_helper(); !started) return std::move(started).error();
    }
    Result<Message> reply = ask(helper::encode(helper::PageRequest{index, draw}), Kind::PageRendered,
                                control_.limits.page_time,
                                "sayfa " + seconds_text(control_.limits.page_time) + " saniyede çizilemedi");
    if (!reply) return std::move(reply).error();
    std::optional<HelperPage> page = helper::decode_page_rendered(reply->body);
    // A scan where none was announced, or asked to be drawn, is not the helper's answer.
    if (!page || (page->scan && (draw || !pages_[index].scan))) {
        process_->kill();
        return Error(kGarbled);
    }
    if (!page->ok) return Error(page->reason.empty() ? "sayfa çizilemedi" : page->reason);
    return std::move(page).value();
}

}  // namespace kavrin::pdf
