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
        // Under the job's lock, and in the order of the job's changes where
        // the program runs it: a delete of the job asked before the start
        // comes first (the load fails); one asked after it sees the scanning
        // flag and is refused.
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

PendingSession::PendingSession(SessionSlot slot, ScanSession session, jobs::JobSummary summary)
    : services_(session.services), session_(std::move(session)), summary_(std::move(summary)), slot_(std::move(slot)) {}

PendingSession::~PendingSession() {
    // Never started: a job made for it goes again, as no page reached it.
    if (slot_.held() && session_.new_job) (void)services_.store->delete_job(session_.job_id);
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
    slot_.hand_to_session();
    return std::move(summary_);
}

Result<SessionStart> claim_session(const SessionServices& services, SessionPlan plan) {
    if (plan.request.form && !services.forms->find(*plan.request.form))
        return Error(std::string(kUnknownForm) + *plan.request.form);
    if (services.scanning->exchange(true)) return Error(kAlreadyScanning);
    SessionSlot slot(services.scanning);
    // Here, in call order: a cancel called while the job is still being
    // taken reaches the session.
    services.cancel->store(false);
    return SessionStart(services, std::move(slot), std::move(plan));
}

Result<PendingSession> begin_session(const SessionServices& services, SessionSlot slot,
                                     const SessionRequest& request, std::string source) {
    jobs::JobStore& store = *services.store;
    Result<SessionJob> job = obtain_job(store, request.append, request.name);
    if (!job) return std::move(job).error();
    const jobs::JobMeta& meta = job->meta;
    ScanSession session;
    session.services = services;
    session.job_id = meta.id;
    session.form = request.form;
    session.source = std::move(source);
    session.new_job = job->created;
    // From here on, a refusal clears the flag again as the pending session goes.
    PendingSession pending(std::move(slot), std::move(session), jobs::JobSummary::from_meta(meta));

    Result<std::filesystem::path> folder = store.job_dir(meta.id);
    if (!folder) return std::move(folder).error();
    pending.session().job_folder = std::move(folder).value();
    // Past the highest page of the job and past every page image already in
    // its folder, so that no earlier image is ever written over.
    Result<std::uint64_t> next_page = store.next_page_number(meta);
    if (!next_page) return std::move(next_page).error();
    pending.session().page_offset = *next_page - 1;
    return pending;
}

Result<jobs::JobSummary> SessionStart::finish() && {
    Result<PendingSession> pending = begin_session(services_, std::move(slot_), plan_.request, std::move(plan_.source));
    if (!pending) return std::move(pending).error();
    if (plan_.fill) plan_.fill(pending->session());
    return std::move(*pending).launch(std::move(plan_.body), plan_.launcher);
}

std::string import_source(const std::vector<std::string>& paths) {
    for (const std::string& path : paths)
        if (user_files::names_pdf(path)) return std::string(kSourcePdf);
    return std::string(kSourceImport);
}

Result<SessionStart> claim_import(const SessionServices& services, ImportRequest request,
                                  const SessionLauncher& launcher) {
    if (request.paths.empty()) return Error(kNoFilesChosen);
    SessionPlan plan;
    plan.request = {request.form, request.append, request.name};
    plan.source = import_source(request.paths);
    plan.fill = [paths = std::move(request.paths)](ScanSession& session) mutable { session.paths = std::move(paths); };
    plan.body = import_worker;
    plan.launcher = launcher;
    return claim_session(services, std::move(plan));
}

Result<jobs::JobSummary> import_images(const SessionServices& services, ImportRequest request,
                                       const SessionLauncher& launcher) {
    Result<SessionStart> start = claim_import(services, std::move(request), launcher);
    if (!start) return std::move(start).error();
    return std::move(*start).finish();
}

void cancel_scan(std::atomic<bool>& cancel) { cancel.store(true); }

}  // namespace kavrin::sessions
