#include "scanner/ipv4_socket.hpp"

#include <arpa/inet.h>

namespace kavrin::scanner {

std::string ipv4_text(Ipv4 address) {
    return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
           std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

sockaddr_in ipv4_socket_address(Ipv4 address, std::uint16_t port) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = htonl(address);
    return where;
}

}  // namespace kavrin::scanner
