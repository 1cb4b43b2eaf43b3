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
// Label of the agent that trusts the roots shipped in the program.
inline constexpr std::string_view kPortableStackLabel = "OpenSSL";

// Label of the agent that trusts the system: the certificate store it really
// reads, "sistem sertifika deposu {store}".
std::string system_stack_label(std::string_view trust_store);

// The line of the proxy the agents really use, credentials masked, or "yok".
std::string used_proxy_line(const ProxyChoice& used);
// The indented line under it that says where that proxy came from: the
// environment variable, or the desktop's settings; nothing when none is used.
std::string proxy_source_line(const ProxyDecision& used);

// The certificate store the system agent reads: the configured trust file
// when there is one, else the system's store that the TLS library opens.
std::string system_trust_store(const VendorConfig& config);

std::string connection_report(const VendorConfig& config, const ProxySources& proxies = process_proxy_sources());

}  // namespace kavrin::net
