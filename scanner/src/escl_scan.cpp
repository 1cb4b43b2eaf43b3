// The eSCL job loop: feeder check, job creation, then page requests until the
// scanner has no more. Every decision is made by the functions of
// escl_decode.hpp; this driver does the requests and the waits, checks the
// cancel flag (and the caller's deadline) after job creation and after every
// handled answer, and deletes the job on the scanner only when it stops the
// job itself.

#include <utility>

#include "scanner/escl.hpp"
#include "scanner/escl_decode.hpp"
#include "scanner/escl_url.hpp"

namespace kavrin::scanner {

HttpAgent job_agent() { return HttpAgent(kEsclJobTimeout); }

Result<std::uint32_t> escl_scan(const ScannerInfo& scanner, const ScanOptions& options,
                                const std::atomic<bool>& cancel, const PageSink& sink,
                                const JobControl& control) {
    Clock& clock = control.clock;
    const StopCheck stop_check(cancel, control);

    if (options.source == ScanSource::Feeder) {
        auto status = escl_status(scanner);
        if (!status) return status.error();
        if (auto loaded = check_feeder(*status); !loaded) return loaded.error();
    }

    auto jobs = escl_jobs_url(scanner);
    if (!jobs) return jobs.error();
    HttpAgent agent = job_agent();
    auto created = agent.post_once(*jobs, {{"Content-Type", "text/xml"}}, escl_scan_settings(options), BodyKind::Text);
    auto job = job_from_reply(scanner, created);
    if (!job) return job.error();
    const std::string next_document = escl_next_document_url(*job);

    const auto stop = [&](Error reason) -> Error {
        (void)agent.request("DELETE", *job, {}, {}, BodyKind::Text);  // its outcome changes nothing
        return reason;
    };

    if (auto reason = stop_check.reason()) return stop(*std::move(reason));
    std::uint32_t pages = 0;
    std::uint32_t rechecks = 0;
    while (true) {
        clock.sleep_for(page_request_wait(pages));
        auto reply = decide_page_reply(agent.get(next_document, BodyKind::Bytes));
        if (!reply) return std::move(reply).error();
        switch (reply->kind) {
            case PageReply::Kind::Page: {
                ++pages;
                if (auto taken = sink(pages, std::move(reply->page)); !taken) return taken.error();
                rechecks = 0;
                break;
            }
            case PageReply::Kind::Busy:
                clock.sleep_for(kBusyWait);
                break;
            case PageReply::Kind::NoDocument: {
                auto step = decide_no_document(escl_status(scanner), rechecks, pages);
                if (!step) return step.error();
                if (*step == NoDocumentStep::End) return pages;
                clock.sleep_for(kRecheckWait);
                ++rechecks;
                break;
            }
        }
        if (auto reason = stop_check.reason()) return stop(*std::move(reason));
    }
}

}  // namespace kavrin::scanner
