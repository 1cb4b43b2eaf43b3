#pragma once
// The connection diagnosis: a plain-text report, in Turkish, of why the
// vendor's service cannot be reached: the proxy settings in effect (with any
// credentials masked), name resolution, a direct TCP connection, and an HTTPS
// request to the health path through each of the two agents, then a one-line
// conclusion. It blocks (resolver, sockets, HTTP), takes no lock, touches no
// client's agents and writes nothing.

#include <chrono>
#include <string>

#include "net/proxy.hpp"
#include "net/vendor_config.hpp"

namespace kavrin::net {

// The direct TCP connection gets this long (seconds).
inline constexpr std::chrono::seconds kDiagnosisConnectLimit{6};
// Each of the two HTTPS requests gets this long (seconds).
inline constexpr std::chrono::seconds kDiagnosisRequestLimit{12};
inline constexpr std::string_view kHealthPath = "/health";
// Labels of the two agents in the report.
inline constexpr std::string_view kSystemStackLabel = "Windows (Schannel)";
inline constexpr std::string_view kPortableStackLabel = "OpenSSL";

std::string connection_report(const VendorConfig& config, const EnvLookup& environment = process_environment());

}  // namespace kavrin::net
