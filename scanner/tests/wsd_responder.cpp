#include "wsd_responder.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fake_ws_scan_device.hpp"

namespace kavrin::scanner::testing {

namespace {

constexpr std::uint16_t kDiscoveryPort = 3702;
constexpr const char* kGroup = "239.255.255.250";
// Largest probe read; ours are well under a kilobyte.
constexpr std::size_t kProbeBufferBytes = 65536;

int udp_socket_bound(const char* ip, std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip, &local.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string probe_matches_datagram(const std::vector<ProbeMatchSpec>& matches) {
    std::string out = R"(<?xml version="1.0" encoding="utf-8"?>)";
    out += R"(<soap:Envelope xmlns:soap=")" + std::string(kTestNsSoap) + R"(" xmlns:wsa=")" + std::string(kTestNsWsa) +
           R"(" xmlns:wsd=")" + std::string(kTestNsWsd) + R"(" xmlns:wscn="http://schemas.microsoft.com/windows/2006/08/wdp/scan">)";
    out += "<soap:Header><wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
           "</soap:Header><soap:Body><wsd:ProbeMatches>";
    for (const ProbeMatchSpec& match : matches) {
        out += "<wsd:ProbeMatch>";
        if (!match.epr.empty()) out += "<wsa:EndpointReference><wsa:Address>" + match.epr + "</wsa:Address></wsa:EndpointReference>";
        out += "<wsd:Types>" + match.types + "</wsd:Types>";
        if (!match.xaddrs.empty()) out += "<wsd:XAddrs>" + match.xaddrs + "</wsd:XAddrs>";
        out += "<wsd:MetadataVersion>1</wsd:MetadataVersion></wsd:ProbeMatch>";
    }
    out += "</wsd:ProbeMatches></soap:Body></soap:Envelope>";
    return out;
}

WsdResponder::WsdResponder(std::string ip, bool multicast, std::vector<std::string> answers)
    : ip_(std::move(ip)), answers_(std::move(answers)) {
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
    unicast_fd_ = udp_socket_bound(ip_.c_str(), kDiscoveryPort);
    if (unicast_fd_ < 0) return;
    if (multicast) {
        multicast_fd_ = udp_socket_bound(kGroup, kDiscoveryPort);
        if (multicast_fd_ < 0) return;
        ip_mreq membership{};
        ::inet_pton(AF_INET, kGroup, &membership.imr_multiaddr);
        ::inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
        if (::setsockopt(multicast_fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) return;
    }
    ready_ = true;
    thread_ = std::thread([this] { run(); });
}

WsdResponder::~WsdResponder() {
    if (thread_.joinable()) {
        const char stop = 's';
        (void)!::write(stop_pipe_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {unicast_fd_, multicast_fd_, stop_pipe_[0], stop_pipe_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

std::vector<std::string> WsdResponder::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

void WsdResponder::answer(int from_fd, const std::string& probe, const void* to, unsigned to_size) {
    probes_.fetch_add(1);
    std::vector<std::string> found = envelope_problems(probe);
    if (xpath_text(probe, "/soap:Envelope/soap:Header/wsa:Action") !=
        std::optional<std::string>("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe")) {
        found.push_back("probe action");
    }
    if (xpath_text(probe, "/soap:Envelope/soap:Header/wsa:To") !=
        std::optional<std::string>("urn:schemas-xmlsoap-org:ws:2005:04:discovery")) {
        found.push_back("probe destination");
    }
    if (xpath_count(probe, "/soap:Envelope/soap:Body/wsd:Probe[not(node())]") != 1) found.push_back("probe body");
    if (!found.empty()) {
        std::lock_guard lock(mutex_);
        problems_.insert(problems_.end(), found.begin(), found.end());
    }
    for (const std::string& datagram : answers_) {
        (void)::sendto(from_fd, datagram.data(), datagram.size(), 0, static_cast<const sockaddr*>(to), to_size);
    }
}

void WsdResponder::run() {
    std::vector<char> buffer(kProbeBufferBytes);
    for (;;) {
        pollfd watched[3] = {{stop_pipe_[0], POLLIN, 0}, {unicast_fd_, POLLIN, 0}, {multicast_fd_, POLLIN, 0}};
        const nfds_t count = multicast_fd_ >= 0 ? 3 : 2;
        if (::poll(watched, count, -1) < 0) continue;
        if (watched[0].revents != 0) return;
        for (nfds_t i = 1; i < count; ++i) {
            if ((watched[i].revents & POLLIN) == 0) continue;
            sockaddr_in sender{};
            socklen_t sender_size = sizeof sender;
            const ssize_t got = ::recvfrom(watched[i].fd, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&sender), &sender_size);
            if (got <= 0) continue;
            // Answers always leave from the responder's own address.
            answer(unicast_fd_, std::string(buffer.data(), static_cast<std::size_t>(got)), &sender, sender_size);
        }
    }
}

}  // namespace kavrin::scanner::testing
