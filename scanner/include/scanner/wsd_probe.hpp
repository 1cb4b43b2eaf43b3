#pragma once
// WS-Discovery: a Probe sent by multicast and to known hosts over UDP, and the
// answers of scan devices collected for a time window. The decisions (which
// answer is a usable hit, when to send) are pure functions; ws_discovery_probe
// is the socket loop around them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::scanner {

// One usable WS-Discovery answer.
struct ProbeHit {
    // IPv4 address of the sender, dotted decimal.
    std::string ip;
    // Transport address chosen from XAddrs (normally an "http://" URL).
    std::string xaddr;
    // Endpoint reference address, the `To` of later metadata requests.
    std::string epr;

    bool operator==(const ProbeHit&) const = default;
};

// The WS-Discovery port, multicast and unicast alike.
inline constexpr std::uint16_t kWsdPort = 3702;
// The WS-Discovery IPv4 multicast group.
inline constexpr std::string_view kWsdMulticastGroup = "239.255.255.250";
// Window of the probe that discovery runs on its own thread.
inline constexpr std::chrono::milliseconds kDiscoveryProbeWindow{2000};
// Window of the probe of a single host that the user typed.
inline constexpr std::chrono::milliseconds kAddScannerProbeWindow{1500};

// The hit an answer datagram (decoded text) from `sender_ip` gives, or none:
// the first ProbeMatch whose first Types names a scan device, an XAddrs piece
// holding the sender's address (else the first "http://" one), and the
// endpoint reference (else the chosen address).
std::optional<ProbeHit> decode_probe_answer(std::string_view text, std::string_view sender_ip);

// Appends `hit` unless a hit from the same address is listed: the first answer
// of each device wins.
void add_probe_hit(std::vector<ProbeHit>& hits, ProbeHit hit);

// Whether the next round of sends is due: `sends_made` rounds have gone out and
// `elapsed` has passed since the probe began. Three rounds, at 0, 0.6 and 1.2 s.
bool probe_send_due(int sends_made, std::chrono::nanoseconds elapsed);

// The Probe envelope (every device answers; answers are filtered afterwards).
std::string probe_envelope();

// The unicast targets for the given hosts, "{host}:3702" read as a numeric IPv4
// socket address; names and malformed texts are left out, never resolved.
std::vector<std::string> probe_unicast_hosts(const std::vector<std::string>& hosts);

// Sends the Probe to the multicast group and to each given host and collects
// the answers of scan devices until `window` has passed. Never fails: every
// problem only shortens the list.
std::vector<ProbeHit> ws_discovery_probe(const std::vector<std::string>& hosts, std::chrono::nanoseconds window);

// Body of discovery's probe thread: the probe with the 2-second window.
std::vector<ProbeHit> wsd_probe_thread(std::vector<std::string> hosts);

}  // namespace kavrin::scanner
