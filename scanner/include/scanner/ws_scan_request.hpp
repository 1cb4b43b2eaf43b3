#pragma once
// The bodies of the WS-Scan job requests: the scan ticket of CreateScanJob,
// RetrieveImage and CancelJob; and the rotated-maximum test that decides the
// ticket's orientation.

#include <cstdint>
#include <string>
#include <string_view>

#include "scanner/records.hpp"

namespace kavrin::scanner {

// A4 in thousandths of an inch, the length unit of WS-Scan.
inline constexpr std::uint32_t kA4WidthMils = 8266;
inline constexpr std::uint32_t kA4HeightMils = 11690;

// The identity of a job on the device; every request after CreateScanJob
// names both.
struct WsdJob {
    std::string id;
    std::string token;

    bool operator==(const WsdJob&) const = default;
};

// Whether the device's maximum area for the source (from a ScannerConfiguration
// reply) is at least A4-high wide and less than that high, so that the ticket
// must name A4 turned on its side.
bool rotated_maximum(std::string_view configuration, ScanSource source);

// The CreateScanJob body for A4 pages in the requested source, colour and
// resolution; width and height swapped when `rotated`.
std::string scan_ticket(const ScanOptions& options, bool rotated);

// The RetrieveImage body for page `page_number` (counted from 1).
std::string retrieve_image_request(const WsdJob& job, std::uint32_t page_number);

// The CancelJob body.
std::string cancel_job_request(const WsdJob& job);

}  // namespace kavrin::scanner
