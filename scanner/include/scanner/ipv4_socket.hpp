#pragma once
// Small pieces of the IPv4 sockets of discovery: an address as a number, its
// text, a socket address, and a descriptor that closes itself.

#include <netinet/in.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace kavrin::scanner {

// An IPv4 address in host byte order.
using Ipv4 = std::uint32_t;

// Dotted-decimal text of an address.
std::string ipv4_text(Ipv4 address);

sockaddr_in ipv4_socket_address(Ipv4 address, std::uint16_t port);

// Owns a socket descriptor (-1 when it could not be made).
class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace kavrin::scanner
