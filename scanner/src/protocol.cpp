// The table of every protocol, looked up by the record's Backend.

#include "scanner/protocol.hpp"

#include "scanner/escl.hpp"
#include "scanner/scanner_texts.hpp"
#include "scanner/ws_scan_device.hpp"
#include "scanner/wia/sane_wia.hpp"
#include "scanner/wia/wia_client.hpp"
#include "scanner/ws_scan_job.hpp"

namespace kavrin::scanner {

namespace {

// Local devices are always ready as far as this program can tell.
Result<ScannerStatusInfo> local_status(const ScannerInfo&) { return ScannerStatusInfo{"Idle", std::nullopt}; }

// A transfer has its own stall watch instead of a deadline (sane_wia.hpp).
Result<std::uint32_t> local_scan(const ScannerInfo& scanner, const ScanOptions& options,
                                 const std::atomic<bool>& cancel, const PageSink& sink, const JobControl& control) {
    // The local_devices set in the control wins. When it is unset, the call falls back to
    // wia::local_devices().
    return wia::wia_scan(scanner, options, cancel, sink,
                         control.local_devices ? control.local_devices : wia::local_devices());
}

// Each entry pairs a status call with a scan call, and protocol_of picks one entry by backend.
constexpr ScannerProtocol kEscl{escl_status, escl_scan};
constexpr ScannerProtocol kWsScan{wsd_status, wsd_scan};
constexpr ScannerProtocol kLocal{local_status, local_scan};

}  // namespace

// The start time is taken once, here, so the deadline counts from construction rather than from
// the first reason call.
StopCheck::StopCheck(const std::atomic<bool>& cancel, const JobControl& control)
    : cancel_(cancel), control_(control), started_(control.clock.now()) {}

// Cancellation is checked before the deadline, so a job that is both cancelled and overdue reports
// the cancel message. With no deadline, only the flag can stop the job.
std::optional<Error> StopCheck::reason() const {
    if (cancel_.load()) return Error(kCancelledMessage);
    if (control_.deadline && control_.clock.now() - started_ >= *control_.deadline) {
        return Error(kDeadlineMessage);
    }
    return std::nullopt;
}

// Escl, and any value outside the listed cases, falls through to eSCL.
const ScannerProtocol& protocol_of(Backend backend) {
    switch (backend) {
        case Backend::Wsd: return kWsScan;
        case Backend::Wia: return kLocal;
        case Backend::Escl: break;
    }
    return kEscl;
}

// Goes through the same table, so a Wia record always reports Idle.
Result<ScannerStatusInfo> fetch_status(const ScannerInfo& scanner) { return protocol_of(scanner.backend).status(scanner); }

Result<std::uint32_t> scan_pages(const ScannerInfo& scanner, const ScanOptions& options,
                                 const std::atomic<bool>& cancel, const PageSink& sink, const JobControl& control) {
    return protocol_of(scanner.backend).scan(scanner, options, cancel, sink, control);
}

}  // namespace kavrin::scanner
