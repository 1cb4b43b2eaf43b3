#pragma once
// Starting and cancelling sessions. At most one scan or import session runs
// at a time: the starting command takes the job (continued or new), checks
// the form, sets the scanning flag by one atomic exchange, which alone
// decides between two starts, clears the cancel flag and hands the session
// to a thread of its own; it replies at once with the job's summary as it
// was before any page.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// A session ready to run: its job taken, the scanning flag set, the cancel
// flag cleared. The flag goes to the session thread with launch(); a pending
// session dropped before that clears it again, and removes the job it
// created, still without pages.
class PendingSession {
public:
    PendingSession(ScanSession session, jobs::JobSummary summary);
    PendingSession(PendingSession&& other) noexcept;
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
    SessionServices services_;  // whose scanning flag is held
    ScanSession session_;
    jobs::JobSummary summary_;
    bool holds_flag_ = true;
};

// Steps shared by `start_scan` and `import_images`, in order: the form check,
// the scanning flag, the job (loaded or created), the job folder, the first
// page number, the summary, the cancel flag. `source` is the run source. The
// checks come before the job, so that a refused start creates none.
Result<PendingSession> begin_session(const SessionServices& services, const SessionRequest& request,
                                     std::string source);

// What the page asked of an import.
struct ImportRequest {
    std::vector<std::string> paths;
    std::optional<std::string> form;
    std::optional<std::string> append;
    std::optional<std::string> name;
};

// `import_images`: the job's summary, or the refusal.
Result<jobs::JobSummary> import_images(const SessionServices& services, ImportRequest request,
                                       const SessionLauncher& launcher = {});

// `cancel_scan`: the running session, if any, stops after the page in hand.
void cancel_scan(std::atomic<bool>& cancel);

// The run source of an import of these paths: "pdf" when one of them names a PDF file.
std::string import_source(const std::vector<std::string>& paths);

}  // namespace kavrin::sessions
