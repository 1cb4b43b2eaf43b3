#pragma once
// The eSCL client: a scanner's capabilities as a record, the status query of
// every backend, and one scan job that delivers its pages to a PageSink. All
// calls block their thread; every call builds its own HTTP clients.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "scanner/http_client.hpp"
#include "scanner/records.hpp"

namespace kavrin::scanner {

// Overall timeout of a capabilities or status request.
inline constexpr std::chrono::milliseconds kEsclQueryTimeout{4000};
// Overall timeout of every request of a scan job.
inline constexpr std::chrono::milliseconds kEsclJobTimeout{60000};

Result<ScannerInfo> escl_capabilities(std::string_view host, std::uint16_t port, std::string_view root);

// WIA devices answer "Idle" without I/O, WS-Scan devices through wsd_status,
// all others through the eSCL status resource.
Result<ScannerStatusInfo> fetch_status(const ScannerInfo& scanner);

// The ScanSettings document of a job.
std::string escl_scan_settings(const ScanOptions& options);

// The client of one job: all its requests, with kEsclJobTimeout each.
HttpAgent job_agent();

// A bound for a job that nobody can cancel (the one-page scan): a full feeder
// of 100 sheets at 5 s a page and the waits between them fit well within it.
inline constexpr std::chrono::milliseconds kUncancellableJobDeadline{std::chrono::minutes(15)};

// How a job waits, and its bound when nobody can cancel it.
struct EsclJobControl {
    Clock& clock = real_clock();
    // Measured from the start of the job and checked where the cancel flag is;
    // passing it deletes the job and ends it with kDeadlineMessage.
    std::optional<std::chrono::milliseconds> deadline;
};

// One scan job; returns the number of pages handed to the sink. Pages handed
// over stay delivered whatever the outcome. The caller keeps `cancel` and
// `sink` alive for the whole call; the flag is only read.
Result<std::uint32_t> escl_scan(const ScannerInfo& scanner, const ScanOptions& options,
                                const std::atomic<bool>& cancel, const PageSink& sink,
                                const EsclJobControl& control = {});

}  // namespace kavrin::scanner
