#pragma once
// The addresses of an eSCL scanner. The host must be usable as it stands and
// every segment of the root is percent-encoded, so that a record's text cannot
// change the shape of a request; a job address from the scanner's Location
// header stays on the scanner's own host.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "scanner/http_client.hpp"
#include "scanner/records.hpp"

namespace kavrin::scanner {

// The capabilities resource: the base address and "/ScannerCapabilities".
Result<std::string> escl_capabilities_url(std::string_view host, std::uint16_t port, std::string_view root);
// The status resource of a scanner: its base address and "/ScannerStatus".
Result<std::string> escl_status_url(const ScannerInfo& scanner);
// The job collection of a scanner: its base address and "/ScanJobs".
Result<std::string> escl_jobs_url(const ScannerInfo& scanner);

// The job address named by a Location header value, or none when the value is
// unusable (a byte outside space to '~' and tab, or an absolute address that
// cannot be read). A value beginning with "http" is used unchanged when it
// names the scanner's host; when it names another host only its path is used,
// on the scanner's host and port. Any other value is a path on the scanner's
// host and port, percent-encoded where it could not stand in a path.
std::optional<std::string> escl_job_address(const ScannerInfo& scanner, std::string_view location);

// The next page of a job: the job address and "/NextDocument".
std::string escl_next_document_url(std::string_view job_address);

}  // namespace kavrin::scanner
