#pragma once
// A WS-Scan job: one CreateScanJob (with at most one retry after waiting out a
// busy device), RetrieveImage until the device has no more pages, every page
// trimmed to A4 and handed to the page sink, and CancelJob whenever the job
// stops early after it exists on the device.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/error.hpp"
#include "scanner/http_client.hpp"
#include "scanner/protocol.hpp"
#include "scanner/records.hpp"
#include "scanner/soap.hpp"

namespace kavrin::scanner {

// Overall timeout of each request of a job: a device may take long to scan a page.
inline constexpr std::chrono::milliseconds kWsdJobTimeout{180'000};
// Overall timeout of the CancelJob request of a job the program stops: the
// user who cancelled waits for it.
inline constexpr std::chrono::milliseconds kWsdStopTimeout{2000};

// Posts CreateScanJob with the scan ticket to the service URL.
Result<SoapReply> create_scan_job(HttpAgent& client, std::string_view service_url, const ScanOptions& options,
                                  bool rotated_maximum);

// One job (ScannerProtocol::scan). The stop reasons are checked before
// every RetrieveImage and before every pause of the busy wait; passing the
// deadline cancels the job on the device once it exists there.
Result<std::uint32_t> wsd_scan(const ScannerInfo& scanner, const ScanOptions& options,
                               const std::atomic<bool>& cancel, const PageSink& sink,
                               const JobControl& control = {});

}  // namespace kavrin::scanner
