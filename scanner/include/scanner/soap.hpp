#pragma once
// SOAP 1.2 messaging shared by WS-Discovery and WS-Scan: the envelope with its
// WS-Addressing header, message identifiers, and the reader of SOAP faults.
// Posting an envelope over HTTP lives in soap_post.hpp.
//
// Envelopes are built as text on purpose: the shape of each message is fixed,
// and every value that comes from outside is escaped before it goes in.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::scanner {

// Namespaces declared on every envelope, with the prefixes we use.
inline constexpr std::string_view kNsSoap = "http://www.w3.org/2003/05/soap-envelope";
inline constexpr std::string_view kNsWsa = "http://schemas.xmlsoap.org/ws/2004/08/addressing";
inline constexpr std::string_view kNsWsd = "http://schemas.xmlsoap.org/ws/2005/04/discovery";
inline constexpr std::string_view kNsSca = "http://schemas.microsoft.com/windows/2006/08/wdp/scan";

// WS-Addressing's anonymous reply address: "reply on this connection".
inline constexpr std::string_view kWsaAnonymous =
    "http://schemas.xmlsoap.org/ws/2004/08/addressing/role/anonymous";
// Destination and action of a WS-Discovery probe.
inline constexpr std::string_view kWsdDiscoveryUrn = "urn:schemas-xmlsoap-org:ws:2005:04:discovery";
inline constexpr std::string_view kWsdProbeAction = "http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe";
// WS-Transfer Get, which asks a device for its metadata.
inline constexpr std::string_view kTransferGetAction = "http://schemas.xmlsoap.org/ws/2004/09/transfer/Get";

// The Content-Type of every envelope we post.
inline constexpr std::string_view kSoapContentType = "application/soap+xml; charset=utf-8";

// The outcome of posting one envelope, whatever its status.
struct SoapReply {
    std::uint16_t status = 0;
    // The Content-Type header, empty when absent or not printable ASCII.
    std::string content_type;
    std::vector<std::uint8_t> body;

    bool operator==(const SoapReply&) const = default;
};

// The parts of a SOAP 1.2 fault that callers decide on.
struct SoapFault {
    // Local part of Subcode/Value; empty when either is missing.
    std::string code;
    // The first Text inside the fault; empty when missing.
    std::string reason;

    bool operator==(const SoapFault&) const = default;
};

// "urn:uuid:" and five hex groups shaped like a version-4 UUID, from the
// time `t` (ns since 1970), the message counter `c` and the process id `p`.
std::string message_id(std::uint64_t t, std::uint64_t c, std::uint64_t p);

// A fresh identifier from the current time, the process-wide message counter
// (taken and incremented atomically) and this process's id.
std::string next_message_id();

// One complete SOAP 1.2 envelope on one line. `to` and `action` are texts and
// are escaped; `body` is XML and goes into soap:Body as it is.
std::string soap_envelope(std::string_view to, std::string_view action, std::string_view body);

// The same with a given message identifier (for tests and the probe).
std::string soap_envelope_with_id(std::string_view to, std::string_view action, std::string_view body,
                                  std::string_view message_id);

// The fault in a reply body, none when it holds no Fault element.
std::optional<SoapFault> soap_fault(std::span<const std::uint8_t> body);

}  // namespace kavrin::scanner
