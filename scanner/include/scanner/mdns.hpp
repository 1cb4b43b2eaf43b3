#pragma once
// DNS-SD over multicast DNS for eSCL services (`_uscan._tcp.local`): the one
// query, the parsing of any reply into the services and addresses it names,
// the eSCL candidates that follow from them, and the exchange on a socket
// that sends the query and listens for replies for two seconds.
//
// Replies come from anyone on the network, so the parser trusts nothing: every
// read is checked against the datagram's end, a name takes at most 63 steps
// (which ends pointer loops), and a malformed record ends the parsing of that
// datagram while what it gave before stays.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "scanner/ipv4_socket.hpp"

namespace kavrin::scanner {

// The multicast DNS group and port.
inline constexpr Ipv4 kMdnsGroup = 0xE00000FBu;  // 224.0.0.251
inline constexpr std::uint16_t kMdnsPort = 5353;
// One reply is read into a buffer of this size; the rest of a longer one is lost.
inline constexpr std::size_t kMdnsReceiveBuffer = 9000;
// A name that would need a 64th label or pointer is refused.
inline constexpr int kMaxDnsNameSteps = 63;
// The exchange listens this long in all.
inline constexpr std::chrono::milliseconds kMdnsWindow{2000};

// The 35-byte query: one question, PTR records of `_uscan._tcp.local`, ID 0,
// no flags, the unicast-response bit not set.
std::vector<std::uint8_t> mdns_query();

// A decoded name and the position right after it in the record.
struct DnsName {
    std::string name;
    std::size_t next = 0;
};

// The name at `start` (labels joined with ".", each decoded as UTF-8 with bad
// bytes replaced), or none when a byte it needs lies past the end or it would
// take a 64th step.
std::optional<DnsName> dns_name(std::span<const std::uint8_t> bytes, std::size_t start);

// What the replies told about one service instance.
struct MdnsService {
    std::optional<std::string> target;  // SRV target as received
    std::optional<std::string> rs;      // TXT "rs=" value: the service's root
    std::optional<std::uint16_t> port;  // SRV port
    std::optional<Ipv4> sender;         // first replier that named it by PTR or SRV

    bool operator==(const MdnsService&) const = default;
};

// What every reply of one exchange told, kept across its datagrams.
struct MdnsFindings {
    // By instance name exactly as received.
    std::map<std::string, MdnsService> services;
    // By the ASCII-lower-cased owner name of an A record; a later one replaces.
    std::map<std::string, Ipv4> addresses;
};

// Adds what one datagram from `sender` tells. Any DNS message is read; the
// ID and the flags are not examined.
void parse_mdns_reply(std::span<const std::uint8_t> datagram, Ipv4 sender, MdnsFindings& findings);

// One eSCL service to probe.
struct MdnsCandidate {
    std::string host;  // dotted decimal
    std::uint16_t port = 0;
    std::string root;

    bool operator==(const MdnsCandidate&) const = default;
};

// Port 80 without SRV, root "eSCL" without "rs="; the address of the SRV
// target (any letter case), else the replier's; a service without either is
// dropped.
std::vector<MdnsCandidate> mdns_candidates(const MdnsFindings& findings);

// Sends the query three times (at 0, 0.6 and 1.2 s) to the group and to each
// host that is a literal IPv4 address, and reads replies for kMdnsWindow.
// Never fails: a missing socket gives no candidates.
std::vector<MdnsCandidate> mdns_exchange(const std::vector<std::string>& hosts);

}  // namespace kavrin::scanner
