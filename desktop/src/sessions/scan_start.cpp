#include "sessions/scan_start.hpp"

#include <exception>
#include <utility>

#include "jobs/job_summary.hpp"
#include "sessions/scan_worker.hpp"

namespace kavrin::sessions {

namespace {

// The job a session fills, as loaded or created before any of its pages.
struct SessionJob {
    jobs::JobMeta meta;
    bool created = false;
};

Result<SessionJob> obtain_job(jobs::JobStore& store, const std::optional<std::string>& append,
                              const std::optional<std::string>& name) {
    if (append) {
        Result<jobs::JobMeta> meta = store.load(*append);
        if (!meta) return Error(meta.error().message());
        return SessionJob{std::move(meta).value(), false};
    }
    Result<jobs::JobMeta> meta = store.create_job(name);
    if (!meta) return Error(meta.error().message());
    return SessionJob{std::move(meta).value(), true};
}

// Clears the scanning flag again unless the session took it over.
class ScanningClaim {
public:
    explicit ScanningClaim(std::atomic<bool>& scanning) : scanning_(scanning) {}
    ~ScanningClaim() {
        if (!handed_over_) scanning_.store(false);
    }
    ScanningClaim(const ScanningClaim&) = delete;
    ScanningClaim& operator=(const ScanningClaim&) = delete;
    void hand_over() { handed_over_ = true; }

private:
    std::atomic<bool>& scanning_;
    bool handed_over_ = false;
};

}  // namespace

Result<std::string> start_scan(const std::shared_ptr<shell::AppHandle>& app, const app::AppStateHandle& state,
                               ScanRequest request, const SessionLauncher& launch) {
    if (choose_acquisition(request.scanner.backend) == Acquisition::Wia)
        return Error(std::string(kWiaScanUnavailable));

    state->settings->set_last_scanner(request.scanner.id);

    jobs::JobStore& store = *state->jobs;
    Result<SessionJob> job = obtain_job(store, request.append, request.name);
    if (!job) return std::move(job).error();
    if (request.form && !state->forms->find(*request.form)) return Error(std::string(kUnknownForm) + *request.form);

    if (state->scanning.exchange(true)) return Error(std::string(kAlreadyScanning));
    ScanningClaim claim(state->scanning);

    const jobs::JobMeta& meta = job->meta;
    Result<std::filesystem::path> folder = store.job_dir(meta.id);
    if (!folder) return Error(folder.error().message());
    // Past the highest page of the job and past every page image already in
    // its folder, so that no earlier image is ever written over.
    Result<std::uint64_t> next_page = store.next_page_number(meta);
    if (!next_page) return Error(next_page.error().message());
    std::string summary = jobs::JobSummary::from_meta(meta).to_json();

    state->cancel->store(false);
    ScanSession session;
    session.app = app;
    session.state = state;
    session.job_id = meta.id;
    session.job_folder = std::move(folder).value();
    session.form = std::move(request.form);
    session.scanner_name = request.scanner.name;
    session.forms = state->forms;
    session.cancel = state->cancel;
    session.source = std::string(kSourceScan);
    session.page_offset = *next_page - 1;
    session.new_job = job->created;
    ScanDevice device{std::move(request.scanner), request.options};
    try {
        launch([session = std::move(session), device = std::move(device)]() mutable {
            scan_worker(std::move(session), std::move(device));
        });
    } catch (const std::exception& failure) {
        return Error(std::string(kSessionNotStarted) + failure.what());
    }
    claim.hand_over();
    return summary;
}

}  // namespace kavrin::sessions
