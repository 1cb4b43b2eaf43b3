#include "sessions/finish_session.hpp"

#include <utility>

#include "common/page_memory.hpp"
#include "jobs/session_marks.hpp"
#include "sessions/session_start.hpp"

namespace kavrin::sessions {

Error session_not_started(const std::exception& failure) {
    return Error(std::string(kSessionNotStarted) + "iş parçacığı başlatılamadı: " + failure.what());
}

void finish_session(ScanSession session, std::uint32_t pages, const std::optional<Error>& error,
                    SessionMessages& messages) {
    jobs::JobStore& store = *session.services.store;
    std::optional<Error> failure = error;
    if (pages > 0) {
        jobs::Run run;
        run.at = store.now_seconds();
        run.source = session.source;
        run.scanner = session.scanner_name;
        run.pages = pages;
        // The pages are stored whatever happens to the run; the page hears
        // that the run was not, unless the session already failed.
        auto appended = store.update(session.job_id, [&](jobs::JobMeta& meta) { meta.runs.push_back(run); });
        if (!appended && !failure)
            failure = Error(std::string(kRunNotStored) + appended.error().message());
    } else if (session.new_job) {
        // A job this session created and filled with nothing goes again; a
        // continued job is never removed.
        if (Result<jobs::JobMeta> meta = store.load(session.job_id); meta && meta->pages.empty())
            (void)store.delete_job(session.job_id);
    }

    // The page hears of this end, unless the program quits under it: then the
    // job keeps the session's mark, and its next opening says the session
    // stopped half way.
    const bool stopped_by_quit = error && session.services.closing && session.services.closing();
    if (!stopped_by_quit) jobs::clear_session_marks(store, session.job_id);

    // Cleared before the page hears of the end, so that a start sent on
    // receipt of `scan-finished` is accepted.
    session.services.scanning->store(false);

    SessionMessages::Lists lists = messages.take();
    ScanFinished finished;
    finished.session = session.job_id;
    finished.pages = pages;
    if (failure) finished.error = failure->message();
    finished.notes = std::move(lists.notes);
    finished.warnings = std::move(lists.warnings);
    session.services.events->session_finished(finished);
    // The page buffers kept for the next page are not needed until the next session.
    release_kept_memory();
    if (session.services.after_session) session.services.after_session();
}

}  // namespace kavrin::sessions
