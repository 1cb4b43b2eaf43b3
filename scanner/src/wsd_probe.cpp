// Decisions of the WS-Discovery probe: which answers are scan devices, which
// of their addresses to use, and when the probe is sent again.

#include "scanner/wsd_probe.hpp"

#include <arpa/inet.h>

#include "scanner/soap.hpp"
#include "scanner/soap_xml.hpp"

namespace kavrin::scanner {

namespace {

// Moments of the three rounds of sends, since the probe began: UDP may lose a
// datagram, so the probe is repeated twice within the shortest window.
constexpr std::chrono::milliseconds kSendMoments[] = {std::chrono::milliseconds{0},
                                                      std::chrono::milliseconds{600},
                                                      std::chrono::milliseconds{1200}};

// The type that marks a scan device among the answer's Types.
constexpr std::string_view kScanDeviceType = "ScanDeviceType";

// Raw element text as a value; text that is no usable value counts as missing.
std::optional<std::string> value_of(std::optional<std::string_view> raw) {
    if (!raw) return std::nullopt;
    return xml_text_value(*raw);
}

}  // namespace

std::optional<ProbeHit> decode_probe_answer(std::string_view text, std::string_view sender_ip) {
    std::optional<std::string_view> match;
    for (const std::string_view candidate : xml_elements(text, "ProbeMatch")) {
        const auto types = xml_first(candidate, "Types");
        if (types && types->find(kScanDeviceType) != std::string_view::npos) {
            match = candidate;
            break;
        }
    }
    if (!match) return std::nullopt;

    const auto xaddrs = value_of(xml_first(*match, "XAddrs"));
    if (!xaddrs) return std::nullopt;
    const auto pieces = split_ascii_space(*xaddrs);
    std::optional<std::string_view> chosen;
    for (const std::string_view piece : pieces) {
        if (piece.find(sender_ip) != std::string_view::npos) {
            chosen = piece;
            break;
        }
    }
    if (!chosen) {
        for (const std::string_view piece : pieces) {
            if (piece.starts_with("http://")) {
                chosen = piece;
                break;
            }
        }
    }
    if (!chosen) return std::nullopt;

    ProbeHit hit;
    hit.ip = std::string(sender_ip);
    hit.xaddr = std::string(*chosen);
    std::optional<std::string> epr;
    if (const auto reference = xml_first(*match, "EndpointReference")) epr = value_of(xml_first(*reference, "Address"));
    hit.epr = epr && !epr->empty() ? *epr : hit.xaddr;
    return hit;
}

void add_probe_hit(std::vector<ProbeHit>& hits, ProbeHit hit) {
    for (const ProbeHit& known : hits) {
        if (known.ip == hit.ip) return;
    }
    hits.push_back(std::move(hit));
}

bool probe_send_due(int sends_made, std::chrono::nanoseconds elapsed) {
    constexpr int kRounds = static_cast<int>(std::size(kSendMoments));
    if (sends_made < 0 || sends_made >= kRounds) return false;
    return elapsed >= kSendMoments[sends_made];
}

std::string probe_envelope() {
    return soap_envelope(kWsdDiscoveryUrn, kWsdProbeAction, "<wsd:Probe/>");
}

std::vector<std::string> probe_unicast_hosts(const std::vector<std::string>& hosts) {
    std::vector<std::string> out;
    for (const std::string& host : hosts) {
        in_addr address{};
        if (::inet_pton(AF_INET, host.c_str(), &address) == 1) out.push_back(host);
    }
    return out;
}

std::vector<ProbeHit> wsd_probe_thread(std::vector<std::string> hosts) {
    return ws_discovery_probe(hosts, kDiscoveryProbeWindow);
}

}  // namespace kavrin::scanner
