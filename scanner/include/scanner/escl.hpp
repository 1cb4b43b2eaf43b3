#pragma once
// The eSCL client: a scanner's capabilities as a record, its status, and one
// scan job that delivers its pages to a PageSink; the status and the job are
// eSCL's operations of the protocol interface (protocol.hpp). All calls block
// their thread; every call builds its own HTTP clients.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "scanner/escl_choice.hpp"
#include "scanner/http_client.hpp"
#include "scanner/protocol.hpp"
#include "scanner/records.hpp"

namespace kavrin::scanner {

// Overall timeout of a capabilities or status request.
inline constexpr std::chrono::milliseconds kEsclQueryTimeout{4000};
// Overall timeout of every request of a scan job.
inline constexpr std::chrono::milliseconds kEsclJobTimeout{60000};

Result<ScannerInfo> escl_capabilities(std::string_view host, std::uint16_t port, std::string_view root);

// The status resource of the scanner.
Result<ScannerStatusInfo> escl_status(const ScannerInfo& scanner);
// The same within a job: setting `cancel` ends the request at once.
Result<ScannerStatusInfo> escl_status(const ScannerInfo& scanner, const std::atomic<bool>& cancel);

// What the device offers now, within a job: setting `cancel` ends the request at once.
Result<EsclOffer> escl_offer(const ScannerInfo& scanner, const std::atomic<bool>& cancel);

// The ScanSettings document of a job.
std::string escl_scan_settings(const EsclJobSettings& settings);
// The same for the options as they stand.
std::string escl_scan_settings(const ScanOptions& options);

// The settings of a job: those the device offers (choose_job_settings) when it
// tells what it offers, else the options with the nearest of the record's
// resolutions.
Result<EsclJobSettings> escl_job_settings(const ScannerInfo& scanner, const ScanOptions& options,
                                          const Result<EsclOffer>& offer);

// Overall timeout of the request that deletes a job the program stops: the
// user who cancelled waits for it, and a device that does not answer
// within it would not delete the job either.
inline constexpr std::chrono::milliseconds kEsclStopTimeout{2000};

// The client of one job: all its requests, with kEsclJobTimeout each, each
// ended at once when `cancel` is set.
HttpAgent job_agent(const std::atomic<bool>& cancel);

// One scan job (ScannerProtocol::scan): the device's offer is asked for first
// and the job asks only for settings it offers (a differing choice goes to
// JobControl::note); passing the deadline deletes the job.
Result<std::uint32_t> escl_scan(const ScannerInfo& scanner, const ScanOptions& options,
                                const std::atomic<bool>& cancel, const PageSink& sink,
                                const JobControl& control = {});

}  // namespace kavrin::scanner
