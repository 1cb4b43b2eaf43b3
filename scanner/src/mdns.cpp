// The multicast DNS exchange for eSCL services. The reply parser follows the
// byte layout of RFC 1035 (big-endian numbers, names as labels and
// compression pointers) and reads only what discovery needs: PTR, SRV and TXT
// records of `_uscan._tcp.local` services and A records. Every position is
// checked against the end of the received bytes before it is read.

#include "scanner/mdns.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>

#include "common/utf8.hpp"
#include "scanner/ipv4_socket.hpp"
#include "scanner/wsd_probe.hpp"

namespace kavrin::scanner {

namespace {

constexpr std::string_view kServiceName = "_uscan._tcp.local";
constexpr std::uint16_t kTypeA = 1;
constexpr std::uint16_t kTypePtr = 12;
constexpr std::uint16_t kTypeTxt = 16;
constexpr std::uint16_t kTypeSrv = 33;
// Size of the message header; the counts sit at offsets 4 to 11.
constexpr std::size_t kHeaderBytes = 12;
// Type, class, TTL and data length after a record's owner name.
constexpr std::size_t kRecordFixedBytes = 10;
// Bytes of a question after its name: type and class.
constexpr std::size_t kQuestionFixedBytes = 4;
// A length byte of at least this value starts a compression pointer.
constexpr std::uint8_t kPointerMark = 192;
// An SRV record's port follows its priority and weight; its target follows the port.
constexpr std::size_t kSrvPortOffset = 4;
constexpr std::size_t kSrvTargetOffset = 6;
// The port of eSCL when no SRV record gave one, and its usual root.
constexpr std::uint16_t kDefaultEsclPort = 80;
constexpr std::string_view kDefaultEsclRoot = "eSCL";
constexpr std::string_view kRootKey = "rs=";
// Each receive waits at most this long, so that the sends stay on time.
constexpr std::chrono::milliseconds kReceiveTimeout{200};

std::string repaired_utf8(std::span<const std::uint8_t> bytes) {
    const std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return scalars_to_utf8(utf8_to_scalars(raw));
}

std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void note_sender(MdnsService& service, Ipv4 sender) {
    if (!service.sender) service.sender = sender;
}

// Walks the character strings of a TXT record; false ends the datagram.
bool read_txt(std::span<const std::uint8_t> d, std::size_t data, std::size_t end, MdnsService& service) {
    for (std::size_t walk = data; walk < end;) {
        if (walk >= d.size()) return false;
        const std::size_t length = d[walk];
        if (walk + 1 + length > d.size()) return false;
        const std::string text = repaired_utf8(d.subspan(walk + 1, length));
        if (text.starts_with(kRootKey)) service.rs = text.substr(kRootKey.size());
        walk += 1 + length;
    }
    return true;
}

// Reads one resource record at `pos`; false ends the datagram. `pos` moves to
// the next record.
bool read_record(std::span<const std::uint8_t> d, std::size_t& pos, Ipv4 sender, MdnsFindings& findings) {
    const auto owner = dns_name(d, pos);
    if (!owner) return false;
    const std::size_t fixed = owner->next;
    if (fixed + kRecordFixedBytes > d.size()) return false;
    const std::uint16_t type = read_u16(d, fixed);
    const std::size_t length = read_u16(d, fixed + 8);
    const std::size_t data = fixed + kRecordFixedBytes;
    pos = data + length;
    const std::string lower = ascii_lower(owner->name);
    const bool of_service = lower.ends_with(kServiceName);

    if (type == kTypePtr && lower == kServiceName) {
        const auto instance = dns_name(d, data);
        if (!instance) return false;
        note_sender(findings.services[instance->name], sender);
    } else if (type == kTypeSrv && of_service) {
        if (data + kSrvPortOffset + 2 > d.size()) return false;
        const auto target = dns_name(d, data + kSrvTargetOffset);
        if (!target) return false;
        MdnsService& service = findings.services[owner->name];
        service.port = read_u16(d, data + kSrvPortOffset);
        service.target = target->name;
        note_sender(service, sender);
    } else if (type == kTypeTxt && of_service && length != 0) {
        if (!read_txt(d, data, data + length, findings.services[owner->name])) return false;
    } else if (type == kTypeA && length == 4) {
        if (data + 4 > d.size()) return false;
        findings.addresses[lower] = (Ipv4{d[data]} << 24) | (Ipv4{d[data + 1]} << 16) | (Ipv4{d[data + 2]} << 8) |
                                    Ipv4{d[data + 3]};
    }
    return true;
}

// The group first, then every host that is a literal IPv4 address; names are
// never resolved.
std::vector<sockaddr_in> query_targets(const std::vector<std::string>& hosts) {
    std::vector<sockaddr_in> targets{ipv4_socket_address(kMdnsGroup, kMdnsPort)};
    for (const std::string& host : hosts) {
        in_addr address{};
        if (::inet_pton(AF_INET, host.c_str(), &address) == 1) targets.push_back(ipv4_socket_address(ntohl(address.s_addr), kMdnsPort));
    }
    return targets;
}

}  // namespace

std::vector<std::uint8_t> mdns_query() {
    std::vector<std::uint8_t> query = {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
    for (std::string_view label : {"_uscan", "_tcp", "local"}) {
        query.push_back(static_cast<std::uint8_t>(label.size()));
        query.insert(query.end(), label.begin(), label.end());
    }
    query.insert(query.end(), {0, 0, kTypePtr, 0, 1});
    return query;
}

std::optional<DnsName> dns_name(std::span<const std::uint8_t> bytes, std::size_t start) {
    DnsName name;
    std::optional<std::size_t> after_first_pointer;
    std::size_t pos = start;
    int steps = 0;
    bool first_label = true;
    for (;;) {
        if (pos >= bytes.size()) return std::nullopt;
        const std::uint8_t length = bytes[pos];
        if (length == 0) {
            name.next = after_first_pointer.value_or(pos + 1);
            return name;
        }
        if (++steps > kMaxDnsNameSteps) return std::nullopt;
        if (length >= kPointerMark) {
            if (pos + 1 >= bytes.size()) return std::nullopt;
            if (!after_first_pointer) after_first_pointer = pos + 2;
            pos = static_cast<std::size_t>(length - kPointerMark) * 256 + bytes[pos + 1];
            continue;
        }
        if (pos + 1 + length > bytes.size()) return std::nullopt;
        if (!first_label) name.name += '.';
        first_label = false;
        name.name += repaired_utf8(bytes.subspan(pos + 1, length));
        pos += 1 + length;
    }
}

void parse_mdns_reply(std::span<const std::uint8_t> datagram, Ipv4 sender, MdnsFindings& findings) {
    if (datagram.size() < kHeaderBytes) return;
    const std::uint32_t questions = read_u16(datagram, 4);
    const std::uint32_t records =
        std::uint32_t{read_u16(datagram, 6)} + read_u16(datagram, 8) + read_u16(datagram, 10);
    std::size_t pos = kHeaderBytes;
    for (std::uint32_t i = 0; i < questions; ++i) {
        const auto name = dns_name(datagram, pos);
        if (!name) return;
        pos = name->next + kQuestionFixedBytes;
    }
    for (std::uint32_t i = 0; i < records; ++i) {
        if (!read_record(datagram, pos, sender, findings)) return;
    }
}

std::vector<MdnsCandidate> mdns_candidates(const MdnsFindings& findings) {
    std::vector<MdnsCandidate> candidates;
    for (const auto& [instance, service] : findings.services) {
        std::optional<Ipv4> address;
        if (service.target) {
            const auto found = findings.addresses.find(ascii_lower(*service.target));
            if (found != findings.addresses.end()) address = found->second;
        }
        if (!address) address = service.sender;
        if (!address) continue;
        candidates.push_back({ipv4_text(*address), service.port.value_or(kDefaultEsclPort),
                              service.rs.value_or(std::string(kDefaultEsclRoot))});
    }
    return candidates;
}

std::vector<MdnsCandidate> mdns_exchange(const std::vector<std::string>& hosts) {
    const Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int fd = socket.fd();
    if (fd < 0) return {};
    const sockaddr_in any = ipv4_socket_address(INADDR_ANY, 0);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0) return {};
    timeval timeout{0, static_cast<suseconds_t>(std::chrono::microseconds(kReceiveTimeout).count())};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    const std::vector<std::uint8_t> query = mdns_query();
    const std::vector<sockaddr_in> targets = query_targets(hosts);
    MdnsFindings findings;
    std::vector<std::uint8_t> buffer(kMdnsReceiveBuffer);
    const auto start = std::chrono::steady_clock::now();
    int sends = 0;
    for (;;) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= kMdnsWindow) break;
        if (probe_send_due(sends, elapsed)) {
            ++sends;
            for (const sockaddr_in& target : targets) {
                (void)::sendto(fd, query.data(), query.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                               sizeof target);
            }
        }
        sockaddr_storage from{};
        socklen_t from_size = sizeof from;
        const ssize_t got =
            ::recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
        if (got < static_cast<ssize_t>(kHeaderBytes) || from.ss_family != AF_INET) continue;
        const auto& sender = reinterpret_cast<const sockaddr_in&>(from);
        parse_mdns_reply(std::span(buffer.data(), static_cast<std::size_t>(got)), ntohl(sender.sin_addr.s_addr),
                         findings);
    }
    return mdns_candidates(findings);
}

}  // namespace kavrin::scanner
