#include "sessions/scan_start.hpp"

#include <utility>

#include "sessions/scan_worker.hpp"

namespace kavrin::sessions {

Result<jobs::JobSummary> start_scan(const SessionServices& services, scanner_settings::SettingsStore& settings,
                                    ScanRequest request, const SessionLauncher& launch) {
    settings.set_last_scanner(request.scanner.id);

    Result<PendingSession> pending =
        begin_session(services, {request.form, request.append, request.name}, std::string(kSourceScan));
    if (!pending) return std::move(pending).error();
    pending->session().scanner_name = request.scanner.name;
    ScanDevice device{std::move(request.scanner), request.options};
    return std::move(*pending).launch(
        [device = std::move(device)](ScanSession session) mutable { scan_worker(std::move(session), std::move(device)); },
        launch);
}

}  // namespace kavrin::sessions
