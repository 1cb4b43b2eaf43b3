// The eSCL job loop: the device's offer, the feeder check, job creation, then
// page requests until the scanner has no more. Every decision is made by the functions of
// escl_decode.hpp; this driver does the requests and the waits, checks the
// cancel flag (and the caller's deadline) after job creation and after every
// handled answer, and deletes the job on the scanner only when it stops the
// job itself. A cancel also ends a request that the scanner leaves
// unanswered, and every wait between requests.

#include <utility>

#include "scanner/escl.hpp"
#include "scanner/escl_decode.hpp"
#include "scanner/escl_url.hpp"

namespace kavrin::scanner {

HttpAgent job_agent(const std::atomic<bool>& cancel) { return HttpAgent(kEsclJobTimeout, &cancel); }

Result<std::uint32_t> escl_scan(const ScannerInfo& scanner, const ScanOptions& options,
                                const std::atomic<bool>& cancel, const PageSink& sink,
                                const JobControl& control) {
    Clock& clock = control.clock;
    const StopCheck stop_check(cancel, control);

    // A device that does not tell what it offers is asked as its record says.
    auto settings = escl_job_settings(scanner, options, escl_offer(scanner, cancel));
    if (!settings) return settings.error();

    if (settings->source == ScanSource::Feeder) {
        for (std::uint32_t rechecks = 0;; ++rechecks) {
            auto status = escl_status(scanner, cancel);
            if (!status) return status.error();
            auto step = decide_feeder_check(*status, rechecks, settings->feeder_for_platen);
            if (!step) return step.error();
            if (*step == FeederStep::Start) break;
            clock.sleep_unless_cancelled(kRecheckWait, cancel);
            if (auto reason = stop_check.reason()) return *std::move(reason);
        }
    }
    if (control.note) {
        if (auto note = settings_note(options, *settings)) control.note(std::move(*note));
    }

    auto jobs = escl_jobs_url(scanner);
    if (!jobs) return jobs.error();
    HttpAgent agent = job_agent(cancel);
    auto created = agent.post_once(*jobs, {{"Content-Type", "text/xml"}}, escl_scan_settings(*settings), BodyKind::Text);
    auto job = job_from_reply(scanner, created);
    if (!job) return job.error();
    const std::string next_document = escl_next_document_url(*job);

    const auto stop = [&](Error reason) -> Error {
        // Sent also after a cancel, which ends every request of the job's own client.
        HttpAgent stopper(kEsclStopTimeout);
        (void)stopper.request("DELETE", *job, {}, {}, BodyKind::Text);  // its outcome changes nothing
        return reason;
    };

    // A request that failed because the job must stop (a cancel ends the
    // request at once) stops the job on the scanner like any stop.
    const auto failed = [&](Error error) -> Error {
        if (auto reason = stop_check.reason()) return stop(*std::move(reason));
        return error;
    };

    if (auto reason = stop_check.reason()) return stop(*std::move(reason));
    std::uint32_t pages = 0;
    std::uint32_t rechecks = 0;
    while (true) {
        clock.sleep_unless_cancelled(page_request_wait(pages), cancel);
        auto reply = decide_page_reply(agent.get(next_document, BodyKind::Bytes));
        if (!reply) return failed(std::move(reply).error());
        switch (reply->kind) {
            case PageReply::Kind::Page: {
                ++pages;
                if (auto taken = sink(pages, std::move(reply->page)); !taken) return taken.error();
                rechecks = 0;
                break;
            }
            case PageReply::Kind::Busy:
                clock.sleep_unless_cancelled(kBusyWait, cancel);
                break;
            case PageReply::Kind::NoDocument: {
                auto step = decide_no_document(escl_status(scanner, cancel), rechecks, pages);
                if (!step) return failed(step.error());
                if (*step == NoDocumentStep::End) return pages;
                clock.sleep_unless_cancelled(kRecheckWait, cancel);
                ++rechecks;
                break;
            }
        }
        if (auto reason = stop_check.reason()) return stop(*std::move(reason));
    }
}

}  // namespace kavrin::scanner
