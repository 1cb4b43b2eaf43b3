#include "sessions/session_start.hpp"

#include <exception>
#include <thread>
#include <utility>

#include "jobs/job_summary.hpp"
#include "jobs/session_marks.hpp"
#include "sessions/import_worker.hpp"
#include "user_files/path_names.hpp"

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
        // Under the job's lock: a delete of the job either comes first (the
        // load fails) or sees the scanning flag, set before, and is refused.
        const auto job = store.lock_job(*append);
        Result<jobs::JobMeta> meta = store.load(*append);
        if (!meta) return std::move(meta).error();
        return SessionJob{std::move(meta).value(), false};
    }
    Result<jobs::JobMeta> meta = store.create_job(name);
    if (!meta) return std::move(meta).error();
    return SessionJob{std::move(meta).value(), true};
}

// The job's mark of a session under way, which its end removes; without it
// (the disk refused even that) the session runs all the same, unmarked.
void mark_running(const ScanSession& session) {
    jobs::JobStore& store = *session.services.store;
    (void)jobs::mark_session_running(store, session.job_id,
                                     {session.source, store.now_seconds(), session.page_offset + 1});
}

}  // namespace

PendingSession::PendingSession(ScanSession session, jobs::JobSummary summary)
    : services_(session.services), session_(std::move(session)), summary_(std::move(summary)) {}

PendingSession::PendingSession(PendingSession&& other) noexcept
    : services_(std::move(other.services_)),
      session_(std::move(other.session_)),
      summary_(std::move(other.summary_)),
      holds_flag_(std::exchange(other.holds_flag_, false)) {}

PendingSession::~PendingSession() {
    if (!holds_flag_) return;
    // Never started: a job made for it goes again, as no page reached it.
    if (session_.new_job) (void)services_.store->delete_job(session_.job_id);
    services_.scanning->store(false);
}

Result<jobs::JobSummary> PendingSession::launch(std::function<void(ScanSession)> body,
                                                const SessionLauncher& launcher) && {
    const std::string job_id = session_.job_id;
    const bool new_job = session_.new_job;
    auto run = [body = std::move(body), session = std::move(session_)]() mutable {
        mark_running(session);
        body(std::move(session));
    };
    // The session moves into the thread's body: what the destructor would
    // undo is undone here when no thread takes it.
    session_.job_id = job_id;
    session_.new_job = new_job;
    try {
        if (launcher) {
            launcher(std::move(run));
        } else if (!services_.run_in_background(std::move(run))) {
            return Error(std::string(kSessionNotStarted) + std::string(kProgramClosing));
        }
    } catch (const std::exception& failure) {
        return Error(std::string(kSessionNotStarted) + failure.what());
    }
    // From here the session thread owns the flag; it may have cleared it already.
    holds_flag_ = false;
    return std::move(summary_);
}

Result<PendingSession> begin_session(const SessionServices& services, const SessionRequest& request,
                                     std::string source) {
    jobs::JobStore& store = *services.store;
    if (request.form && !services.forms->find(*request.form)) return Error(std::string(kUnknownForm) + *request.form);
    if (services.scanning->exchange(true)) return Error(kAlreadyScanning);
    Result<SessionJob> job = obtain_job(store, request.append, request.name);
    if (!job) {
        services.scanning->store(false);
        return std::move(job).error();
    }
    const jobs::JobMeta& meta = job->meta;
    ScanSession session;
    session.services = services;
    session.job_id = meta.id;
    session.form = request.form;
    session.source = std::move(source);
    session.new_job = job->created;
    // From here on, a refusal clears the flag again as the pending session goes.
    PendingSession pending(std::move(session), jobs::JobSummary::from_meta(meta));

    Result<std::filesystem::path> folder = store.job_dir(meta.id);
    if (!folder) return std::move(folder).error();
    pending.session().job_folder = std::move(folder).value();
    // Past the highest page of the job and past every page image already in
    // its folder, so that no earlier image is ever written over.
    Result<std::uint64_t> next_page = store.next_page_number(meta);
    if (!next_page) return std::move(next_page).error();
    pending.session().page_offset = *next_page - 1;

    services.cancel->store(false);
    return pending;
}

std::string import_source(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (user_files::names_pdf(path)) return std::string(kSourcePdf);
    return std::string(kSourceImport);
}

Result<jobs::JobSummary> import_images(const SessionServices& services, ImportRequest request,
                                       const SessionLauncher& launcher) {
    if (request.paths.empty()) return Error(kNoFilesChosen);
    Result<PendingSession> pending =
        begin_session(services, {request.form, request.append, request.name}, import_source(request.paths));
    if (!pending) return std::move(pending).error();
    pending->session().paths = std::move(request.paths);
    return std::move(*pending).launch(import_worker, launcher);
}

void cancel_scan(std::atomic<bool>& cancel) { cancel.store(true); }

}  // namespace kavrin::sessions
