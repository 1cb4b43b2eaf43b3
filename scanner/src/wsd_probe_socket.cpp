// The probe's socket loop: one IPv4 UDP socket on an ephemeral port sends the
// Probe to the multicast group and to each numeric host, in up to three rounds,
// and reads answers until the window has passed. Every wait for a datagram is
// bounded by both the receive timeout and what is left of the window, so the
// probe ends on time even when the socket options cannot be set.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "scanner/ipv4_socket.hpp"
#include "scanner/soap_xml.hpp"
#include "scanner/wsd_probe.hpp"

namespace kavrin::scanner {

namespace {

// Longest wait for one datagram before the loop looks at the clock again.
constexpr std::chrono::milliseconds kReceiveTimeout{200};
// Largest answer read; larger datagrams are dropped unread.
constexpr std::size_t kDatagramBufferBytes = 16384;

std::optional<sockaddr_in> ipv4_target(const std::string& ip, std::uint16_t port) {
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &target.sin_addr) != 1) return std::nullopt;
    return target;
}

}  // namespace

std::vector<ProbeHit> ws_discovery_probe(const std::vector<std::string>& hosts, std::chrono::nanoseconds window) {
    std::vector<ProbeHit> hits;
    Socket socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.fd() < 0) return hits;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = 0;
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return hits;
    timeval receive_timeout{};
    receive_timeout.tv_usec = std::chrono::duration_cast<std::chrono::microseconds>(kReceiveTimeout).count();
    // A failure here is harmless: poll below bounds every wait anyway.
    (void)::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &receive_timeout, sizeof receive_timeout);

    const std::string envelope = probe_envelope();
    std::vector<sockaddr_in> targets;
    if (const auto group = ipv4_target(std::string(kWsdMulticastGroup), kWsdPort)) targets.push_back(*group);
    for (const std::string& host : probe_unicast_hosts(hosts)) {
        if (const auto target = ipv4_target(host, kWsdPort)) targets.push_back(*target);
    }

    std::vector<char> buffer(kDatagramBufferBytes);
    int sends_made = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        if (elapsed >= window) break;
        if (probe_send_due(sends_made, elapsed)) {
            for (const sockaddr_in& target : targets) {
                // A failed send to one target does not stop the others.
                (void)::sendto(socket.fd(), envelope.data(), envelope.size(), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&target), sizeof target);
            }
            ++sends_made;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(window - elapsed);
        const auto wait = std::clamp(left, std::chrono::milliseconds{1}, kReceiveTimeout);
        pollfd readable{socket.fd(), POLLIN, 0};
        if (::poll(&readable, 1, static_cast<int>(wait.count())) <= 0) continue;
        sockaddr_in sender{};
        socklen_t sender_size = sizeof sender;
        const ssize_t received = ::recvfrom(socket.fd(), buffer.data(), buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                                            reinterpret_cast<sockaddr*>(&sender), &sender_size);
        if (received < 0 || static_cast<std::size_t>(received) > buffer.size()) continue;
        if (sender.sin_family != AF_INET) continue;
        char ip[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &sender.sin_addr, ip, sizeof ip) == nullptr) continue;
        const std::string text = utf8_lossy(std::string_view(buffer.data(), static_cast<std::size_t>(received)));
        if (auto hit = decode_probe_answer(text, ip)) add_probe_hit(hits, std::move(*hit));
    }
    return hits;
}

}  // namespace kavrin::scanner
