#pragma once
// Starting a scan session: the scanner is remembered as the last one used,
// the scanning flag is set by the one exchange that decides between two
// starts, the job is taken (continued or new), and the scan worker takes
// over on a thread of its own. The reply is the job's summary as it was
// before any page of the session.

#include <memory>
#include <optional>
#include <string>

#include "common/error.hpp"
#include "scanner/records.hpp"
#include "scanner_settings/settings_store.hpp"
#include "sessions/session_start.hpp"

namespace kavrin::sessions {

// What the page asked of a scan.
struct ScanRequest {
    scanner::ScannerInfo scanner;
    scanner::ScanOptions options;
    std::optional<std::string> form;
    std::optional<std::string> append;  // the id of a job to continue
    std::optional<std::string> name;    // the name of a new job
};

// `start_scan`'s first step (session_start.hpp), after which the caller runs
// finish(). `settings` keeps the last scanner used.
Result<SessionStart> claim_scan(const SessionServices& services, scanner_settings::SettingsStore& settings,
                                ScanRequest request, const SessionLauncher& launch = {});

// `start_scan` in one go: the job's summary, or the refusal.
Result<jobs::JobSummary> start_scan(const SessionServices& services, scanner_settings::SettingsStore& settings,
                                    ScanRequest request, const SessionLauncher& launch = {});

}  // namespace kavrin::sessions
