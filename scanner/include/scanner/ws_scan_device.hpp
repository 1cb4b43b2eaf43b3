#pragma once
// WS-Scan devices as scanner records: the device metadata (WS-Transfer Get),
// the scan service's ScannerConfiguration and ScannerStatus (GetScannerElements),
// and the choice among the addresses a device advertises. The decoders are pure
// functions of reply texts; the operations below them post and decide.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "scanner/http_client.hpp"
#include "scanner/records.hpp"
#include "scanner/soap.hpp"

namespace kavrin::scanner {

// One candidate device endpoint: where the Get is posted, and the endpoint
// reference used as its destination and for the scanner's id.
struct WsdEndpoint {
    std::string xaddr;
    std::string epr;

    bool operator==(const WsdEndpoint&) const = default;
};

// Overall timeout of each metadata, configuration or status request.
inline constexpr std::chrono::milliseconds kWsdInfoTimeout{4000};
// Longest wait for a TCP connection to a well-known WS-Scan port.
inline constexpr std::chrono::milliseconds kWsdPortConnectTimeout{600};

// A well-known device port and the path of its device URL.
struct WsdWellKnownPort {
    std::uint16_t port;
    std::string_view path;
};
// Tried in this order by probe_wsd_endpoints.
inline constexpr WsdWellKnownPort kWsdWellKnownPorts[] = {{5358, "DeviceService/"}, {5357, ""}, {3911, ""}};

// --- decoders -------------------------------------------------------------

// The body of a GetScannerElements request for one element ("ScannerStatus").
std::string scanner_elements_request(std::string_view element);

// The reply text of GetScannerElements, or "GetScannerElements: {code} {reason}"
// for a fault, "{url}: HTTP {status}" for another status than 200, and
// "{url}: WSD yanıtı değil" for a text without "ScannerElements".
Result<std::string> decode_scanner_elements(const SoapReply& reply, std::string_view service_url);

// The status in a ScannerStatus reply: the state word ("Unknown" when none)
// and "ScannerAdfJam" or "ScannerAdfEmpty" from the conditions and reasons.
ScannerStatusInfo parse_scanner_status(std::string_view text);

// The scanner's name from device metadata: the model, with the manufacturer
// in front unless the model already begins with it; else the friendly name
// with ':' made ' '; else "WSD tarayıcı".
std::string wsd_device_name(std::string_view metadata);

// "wsd:" and the endpoint reference without leading "urn:" when it holds
// "uuid:", else "wsd:" and the host.
std::string wsd_scanner_id(std::string_view epr, std::string_view host);

// The scan service URL among the metadata's Hosted services: the first piece
// of the first scan service's first Address that contains `host`, else the
// first "http://" piece, else the whole text. Fails with "cihaz WSD tarayıcı
// servisi sunmuyor" or "tarayıcı servis adresi yok".
Result<std::string> wsd_scan_service_address(std::string_view metadata, std::string_view host);

// The record built from the metadata reply of a Get, before the configuration
// is read: service address, name, id, serial; resolutions 200 and 300.
// Fails with "{xaddr}: HTTP {status}" and the failures of the steps above.
Result<ScannerInfo> decode_device_metadata(const SoapReply& reply, std::string_view host, std::string_view xaddr,
                                           std::string_view epr);

// Feeder, duplex and resolutions from a ScannerConfiguration reply.
void apply_scanner_configuration(ScannerInfo& info, std::string_view configuration);

// --- operations -----------------------------------------------------------

// Sends GetScannerElements for one element to the scanner's service URL.
Result<std::string> get_scanner_elements(HttpAgent& client, const ScannerInfo& info, std::string_view element);

// The scanner's status, through a client of its own (4-second timeout).
Result<ScannerStatusInfo> wsd_status(const ScannerInfo& info);

// The scanner record of a device endpoint: Get to `xaddr` with `epr` as the
// destination, then the scan service's configuration.
Result<ScannerInfo> wsd_device_info(std::string_view host, std::string_view xaddr, std::string_view epr);

// The well-known ports of `host` that accept a TCP connection, in table order.
std::vector<WsdEndpoint> probe_wsd_endpoints(std::string_view host);

// The first record that wsd_device_info builds from the endpoints in order;
// else the last failure, or "{host}: WSD yanıtı yok" with no endpoints.
Result<ScannerInfo> wsd_info_from_candidates(std::string_view host, const std::vector<WsdEndpoint>& endpoints);

// probe_wsd_endpoints followed by wsd_info_from_candidates.
Result<ScannerInfo> wsd_info_by_host(std::string_view host);

}  // namespace kavrin::scanner
