/*
 * Test-side UDP responder. The constructor binds a unicast socket and, given a group, a second
 * socket on the group address that joins the group on loopback, then starts one thread. That
 * thread polls a stop pipe and the sockets, passes each datagram to the handler and sends every
 * reply from the unicast socket back to the sender. ready_ is set only when every setup step
 * succeeded. The destructor wakes the thread through the pipe, joins it and closes every
 * descriptor.
 */
#include "udp_responder.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kavrin::scanner::testing {

namespace {

// Largest datagram read; discovery messages are well under it.
constexpr std::size_t kBufferBytes = 65536;

// Returns -1 after closing the socket when the address does not parse or bind fails.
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

UdpResponder::UdpResponder(std::string ip, std::uint16_t port, std::optional<std::string> group, Handler handler)
    : handler_(std::move(handler)) {
    // Any early return leaves ready_ false and no thread running, so the destructor only closes
    // what was opened.
    if (::pipe2(stop_pipe_, O_CLOEXEC) != 0) return;
    unicast_fd_ = udp_socket_bound(ip.c_str(), port);
    if (unicast_fd_ < 0) return;
    if (group) {
        multicast_fd_ = udp_socket_bound(group->c_str(), port);
        if (multicast_fd_ < 0) return;
        ip_mreq membership{};
        ::inet_pton(AF_INET, group->c_str(), &membership.imr_multiaddr);
        ::inet_pton(AF_INET, "127.0.0.1", &membership.imr_interface);
        if (::setsockopt(multicast_fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0) return;
    }
    ready_ = true;
    thread_ = std::thread([this] { run(); });
}

UdpResponder::~UdpResponder() {
    if (thread_.joinable()) {
        const char stop = 's';
        (void)!::write(stop_pipe_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {unicast_fd_, multicast_fd_, stop_pipe_[0], stop_pipe_[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

void UdpResponder::run() {
    std::vector<char> buffer(kBufferBytes);
    for (;;) {
        // The array is rebuilt on each pass because poll writes revents into it.
        pollfd watched[3] = {{stop_pipe_[0], POLLIN, 0}, {unicast_fd_, POLLIN, 0}, {multicast_fd_, POLLIN, 0}};
        const nfds_t count = multicast_fd_ >= 0 ? 3 : 2;
        // A failed poll is retried rather than ending the thread.
        if (::poll(watched, count, -1) < 0) continue;
        // Any event on the pipe, readable or hung up, ends the loop before any socket is read.
        if (watched[0].revents != 0) return;
        for (nfds_t i = 1; i < count; ++i) {
            if ((watched[i].revents & POLLIN) == 0) continue;
            sockaddr_in sender{};
            socklen_t sender_size = sizeof sender;
            const ssize_t got = ::recvfrom(watched[i].fd, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&sender), &sender_size);
            // Errors and empty datagrams are skipped and not counted.
            if (got <= 0) continue;
            received_.fetch_add(1);
            // Answers always leave from the responder's own address.
            for (const std::string& datagram : handler_(std::string(buffer.data(), static_cast<std::size_t>(got)))) {
                (void)::sendto(unicast_fd_, datagram.data(), datagram.size(), 0,
                               reinterpret_cast<const sockaddr*>(&sender), sender_size);
            }
        }
    }
}

}  // namespace kavrin::scanner::testing
