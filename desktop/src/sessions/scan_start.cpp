/*
 * Starts a scan session: claim_scan saves the scanner as the last one used and hands claim_session
 * a plan that names the scanner in the session and runs the scan worker; start_scan runs that
 * claim and then its finish().
 */
#include "sessions/scan_start.hpp"

#include <utility>

#include "sessions/scan_worker.hpp"

namespace kavrin::sessions {

Result<SessionStart> claim_scan(const SessionServices& services, scanner_settings::SettingsStore& settings,
                                ScanRequest request, const SessionLauncher& launch) {
    // Saved before the claim, so the choice is kept even when claim_session refuses the start.
    settings.set_last_scanner(request.scanner.id);
    SessionPlan plan;
    plan.request = {request.form, request.append, request.name};
    plan.source = std::string(kSourceScan);
    plan.fill = [name = request.scanner.name](ScanSession& session) { session.scanner_name = name; };
    // Mutable, so that the body can move the device out of its capture into the scan worker.
    plan.body = [device = ScanDevice{std::move(request.scanner), request.options}](ScanSession session) mutable {
        scan_worker(std::move(session), std::move(device));
    };
    plan.launcher = launch;
    return claim_session(services, std::move(plan));
}

Result<jobs::JobSummary> start_scan(const SessionServices& services, scanner_settings::SettingsStore& settings,
                                    ScanRequest request, const SessionLauncher& launch) {
    Result<SessionStart> start = claim_scan(services, settings, std::move(request), launch);
    if (!start) return std::move(start).error();
    return std::move(*start).finish();
}

}  // namespace kavrin::sessions
