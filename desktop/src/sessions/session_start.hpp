#pragma once
// Starting and cancelling sessions. At most one scan or import session runs
// at a time. A start has two steps. The first runs on the calling thread, in
// the order the page called: the form check, the scanning flag set by one
// atomic exchange, which alone decides between two starts, and the cancel
// flag cleared (a cancel called after the start then reaches its session).
// The second takes the job (continued or new) and hands the session to a
// thread of its own; it replies with the job's summary as it was before any
// page. Taking a continued job waits for that job's lock, so the program
// runs this step in the order of the job's changes, off its main executor.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "jobs/job_summary.hpp"
#include "sessions/scan_session.hpp"
#include "sessions/session_services.hpp"

namespace kavrin::sessions {

inline constexpr std::string_view kNoFilesChosen = "Dosya seçilmedi.";
inline constexpr std::string_view kAlreadyScanning = "Zaten süren bir tarama var.";
inline constexpr std::string_view kUnknownForm = "Bilinmeyen form: ";
inline constexpr std::string_view kSessionNotStarted = "Oturum başlatılamadı: ";

// Runs a session body on a thread of its own, not joined. Throws
// std::system_error when no thread can be started. Replaceable for tests;
// none: the services' background threads, which quitting waits for.
using SessionLauncher = std::function<void(std::function<void()> body)>;

// Why no session starts while the program quits.
inline constexpr std::string_view kProgramClosing = "program kapanıyor";

// What both start commands take from the page besides their own arguments.
struct SessionRequest {
    std::optional<std::string> form;
    std::optional<std::string> append;  // the id of a job to continue
    std::optional<std::string> name;    // the name of a new job; unused with `append`
};

// The scanning flag held for one start: given back when the start goes
// before its session thread took it over.
class SessionSlot {
public:
    explicit SessionSlot(std::shared_ptr<std::atomic<bool>> scanning) : scanning_(std::move(scanning)) {}
    SessionSlot(SessionSlot&& other) noexcept
        : scanning_(std::move(other.scanning_)), held_(std::exchange(other.held_, false)) {}
    SessionSlot& operator=(SessionSlot&&) = delete;
    ~SessionSlot() {
        if (held_) scanning_->store(false);
    }
    bool held() const { return held_; }
    // The session thread clears the flag from now on.
    void hand_to_session() { held_ = false; }

private:
    std::shared_ptr<std::atomic<bool>> scanning_;
    bool held_ = true;
};

// A session ready to run: its job taken, the scanning flag set, the cancel
// flag cleared. The flag goes to the session thread with launch(); a pending
// session dropped before that clears it again, and removes the job it
// created, still without pages.
class PendingSession {
public:
    PendingSession(SessionSlot slot, ScanSession session, jobs::JobSummary summary);
    PendingSession(PendingSession&& other) noexcept = default;
    PendingSession& operator=(PendingSession&&) = delete;
    ~PendingSession();

    // Filled by the starting command with what its kind of session needs
    // (the files of an import, the scanner of a scan).
    ScanSession& session() { return session_; }

    // Starts `body` with the session on a thread of its own. The reply: the
    // job's summary, or "Oturum başlatılamadı: {cause}" with the flag cleared.
    Result<jobs::JobSummary> launch(std::function<void(ScanSession)> body,
                                    const SessionLauncher& launcher = {}) &&;

private:
    SessionServices services_;
    ScanSession session_;
    jobs::JobSummary summary_;
    SessionSlot slot_;
};

// What a start leaves to its second step.
struct SessionPlan {
    SessionRequest request;
    std::string source;  // the run source
    // Fills in what the kind of session needs (the files of an import, the
    // scanner of a scan) once the job is taken.
    std::function<void(ScanSession&)> fill;
    // The work of the session's own thread.
    std::function<void(ScanSession)> body;
    SessionLauncher launcher;
};

// A start whose first step is done: the scanning flag is held until
// finish() hands it to the session thread, or until the start is dropped.
class SessionStart {
public:
    SessionStart(const SessionServices& services, SessionSlot slot, SessionPlan plan)
        : services_(services), slot_(std::move(slot)), plan_(std::move(plan)) {}

    // The job the session continues; none for a new job.
    const std::optional<std::string>& continued_job() const { return plan_.request.append; }

    // The second step: the job (loaded under its lock, or created), its
    // folder, the first page number, the session's thread. The reply.
    Result<jobs::JobSummary> finish() &&;

private:
    SessionServices services_;
    SessionSlot slot_;
    SessionPlan plan_;
};

// The first step of `start_scan` and `import_images`: the form check, the
// scanning flag, the cancel flag. The checks come before the job, so that a
// refused start creates none.
Result<SessionStart> claim_session(const SessionServices& services, SessionPlan plan);

// The second step's first part, shared by the starts: the job (loaded or
// created), the job folder, the first page number, the summary.
Result<PendingSession> begin_session(const SessionServices& services, SessionSlot slot,
                                     const SessionRequest& request, std::string source);

// What the page asked of an import.
struct ImportRequest {
    std::vector<std::string> paths;
    std::optional<std::string> form;
    std::optional<std::string> append;
    std::optional<std::string> name;
};

// `import_images`: its first step, after which the caller runs finish().
Result<SessionStart> claim_import(const SessionServices& services, ImportRequest request,
                                  const SessionLauncher& launcher = {});

// `import_images` in one go: the job's summary, or the refusal.
Result<jobs::JobSummary> import_images(const SessionServices& services, ImportRequest request,
                                       const SessionLauncher& launcher = {});

// `cancel_scan`: the running session, if any, stops after the page in hand.
void cancel_scan(std::atomic<bool>& cancel);

// The run source of an import of these paths: "pdf" when one of them names a PDF file.
std::string import_source(const std::vector<std::string>& paths);

}  // namespace kavrin::sessions
