// Commands of the scan and import sessions, and the events a session sends.

#include "app/commands_sessions.hpp"

#include "app/command_handlers.hpp"
#include "app/session_wiring.hpp"
#include "common/json_write.hpp"
#include "sessions/scan_start.hpp"
#include "sessions/session_start.hpp"

namespace kavrin::app {

namespace {

// Turns a session's callbacks into events on the app handle. It keeps a shared reference to the
// handle, so that handle lives as long as these events do.
class PageSessionEvents final : public sessions::SessionEvents {
public:
    explicit PageSessionEvents(std::shared_ptr<shell::AppHandle> app) : app_(std::move(app)) {}

    // A stored page is sent as that page's own JSON.
    void page_stored(const jobs::PageResult& page) override { app_->emit(kScanPageEvent, page.to_json()); }

    // When the page's record text is already at hand, the event is built from that text and the
    // page result itself is not read.
    void page_stored_with_record(const jobs::PageResult&, std::string record) override {
        app_->emit(kScanPageEvent, jobs::page_json_of_record(std::move(record)));
    }

    // The finished session's text is written first, then moved into the event.
    void session_finished(const sessions::ScanFinished& finished) override {
        std::string out;
        write_scan_finished(out, finished);
        app_->emit(kScanFinishedEvent, std::move(out));
    }

private:
    std::shared_ptr<shell::AppHandle> app_;
};

// Adapts the summary's own serializer to the writer signature that reply_of takes.
void write_summary(std::string& out, const jobs::JobSummary& summary) { summary.serialize(out); }

// The second step of a start. A continued job is taken in the order of that
// job's changes, off the main executor: a correction or a page read again
// may hold its lock for seconds. The call is answered once the session runs.
void finish_start(Call& call, Result<sessions::SessionStart> start) {
    // A claim that failed is answered with its error, and no session starts.
    if (!start) return call.answer(start.error());
    // A fresh job has no earlier changes to wait for, so it is finished and answered on this
    // thread straight away.
    if (!start->continued_job()) return call.answer(reply_of(std::move(*start).finish(), write_summary));
    // The job's name is copied before the start is moved out of `start`.
    const std::string job = *start->continued_job();
    // The start is moved into a shared object, so the ordered task owns it after this function
    // returns.
    auto taken = std::make_shared<sessions::SessionStart>(std::move(*start));
    const AppStateHandle& state = call.state();
    std::move(call).in_job_order<std::string>(
        state->job_order, job, [taken] { return reply_of(std::move(*taken).finish(), write_summary); },
        [](Call& done, Result<std::string> reply) { done.answer(reply); });
}

}  // namespace

// write_text lets the string writer serve as the element writer of both lists. Notes and warnings
// are written in their stored order.
void write_scan_finished(std::string& out, const sessions::ScanFinished& finished) {
    const auto write_text = [](std::string& o, const std::string& text) { json::write_string(o, text); };
    json::ObjectWriter object(out);
    json::write_string(object.key("session"), finished.session);
    json::write_u64(object.key("pages"), finished.pages);
    json::write_optional_string(object.key("error"), finished.error);
    json::write_list(object.key("notes"), finished.notes, write_text);
    json::write_list(object.key("warnings"), finished.warnings, write_text);
}

// Each call makes a new events object bound to `app`.
sessions::SessionEventsHandle session_events(std::shared_ptr<shell::AppHandle> app) {
    return std::make_shared<PageSessionEvents>(std::move(app));
}

// All five arguments are read before one `!args` check. The optional ones stay empty when absent,
// and any reading error answers the call before a scan is claimed.
void start_scan(Call& call) {
    ArgReader args(call.command(), call.args());
    sessions::ScanRequest request;
    request.scanner = args.scanner("scanner");
    request.options = args.scan_options("options");
    request.form = args.optional_text("form");
    request.append = args.optional_text("append");
    request.name = args.optional_text("name");
    if (!args) return call.answer(args.error());
    finish_start(call, sessions::claim_scan(session_services(call.app(), call.state()), *call.state()->settings,
                                            std::move(request)));
}

// Same shape as start_scan, but with paths instead of a scanner and options, and no settings
// passed to the claim.
void import_images(Call& call) {
    ArgReader args(call.command(), call.args());
    sessions::ImportRequest request;
    request.paths = args.paths("paths");
    request.form = args.optional_text("form");
    request.append = args.optional_text("append");
    request.name = args.optional_text("name");
    if (!args) return call.answer(args.error());
    finish_start(call, sessions::claim_import(session_services(call.app(), call.state()), std::move(request)));
}

// Only signals the shared cancel state and answers null at once; it does not wait for the session
// to stop.
void cancel_scan(Call& call) {
    sessions::cancel_scan(*call.state()->cancel);
    call.answer(std::string("null"));
}

}  // namespace kavrin::app
