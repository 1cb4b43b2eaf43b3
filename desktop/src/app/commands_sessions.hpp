#pragma once
// The page's events of a scan or import session: "scan-page" with each page
// as it is stored, "scan-finished" with the session's end.

#include <memory>
#include <string>
#include <string_view>

#include "sessions/session_events.hpp"
#include "shell/host.hpp"

namespace kavrin::app {

inline constexpr std::string_view kScanPageEvent = "scan-page";
inline constexpr std::string_view kScanFinishedEvent = "scan-finished";

// {"session","pages","error" (null when none),"notes":[…],"warnings":[…]}
void write_scan_finished(std::string& out, const sessions::ScanFinished& finished);

// A session's events, written and emitted to every page of `app`.
sessions::SessionEventsHandle session_events(std::shared_ptr<shell::AppHandle> app);

}  // namespace kavrin::app
