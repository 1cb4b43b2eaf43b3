#pragma once
// Probing one host that the user typed (an address from the device's panel):
// eSCL at the usual place first, then WS-Scan through the answers to a
// WS-Discovery probe sent from that very address and the well-known WS-Scan
// ports. Blocking; each step is bounded by its client's own time limits.

#include <string>
#include <string_view>

#include "common/error.hpp"
#include "scanner/records.hpp"

namespace kavrin::scanner {

// The port and root of an eSCL service at its usual place.
inline constexpr std::uint16_t kEsclUsualPort = 80;
inline constexpr std::string_view kEsclUsualRoot = "eSCL";

// "eSCL: {escl}; WSD: {wsd}" with each error's own text, without causes.
Error probe_errors(const Error& escl, const Error& wsd);

// The scanner at `host` (already trimmed): the eSCL record when the device
// answers eSCL (WS-Scan is then not tried), else the first WS-Scan record;
// else probe_errors of both failures. A WS-Discovery answer from another
// address than `host` is ignored.
Result<ScannerInfo> probe_host(std::string_view host);

// The reply of add_scanner when nothing answered: the host as the user typed
// it (untrimmed) and the probe's own text.
std::string add_scanner_failure(std::string_view typed_host, const Error& error);

}  // namespace kavrin::scanner
