// Operations on WS-Scan devices: each creates its own client, posts, and hands
// the reply to the decoders of ws_scan_device.cpp.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "scanner/soap_post.hpp"
#include "scanner/ws_scan_device.hpp"
#include "scanner/ws_scan_url.hpp"

namespace kavrin::scanner {

namespace {

// The WS-Scan action that reads scanner elements.
const std::string kGetScannerElementsAction = std::string(kNsSca) + "/GetScannerElements";

// The first address the system resolver gives for `host`, none when it gives
// nothing. Resolved once for all well-known ports: a slow resolver then costs
// its wait once.
std::optional<sockaddr_storage> first_address(const std::string& host, socklen_t& size) {
    // Only the socket type is hinted and the family is left open, so the first result may be IPv4
    // or IPv6. Only that first result is used.
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return std::nullopt;
    sockaddr_storage address{};
    // The copy is limited to the size of sockaddr_storage, so a longer ai_addrlen cannot overrun
    // it.
    size = std::min<socklen_t>(found->ai_addrlen, sizeof address);
    std::memcpy(&address, found->ai_addr, size);
    ::freeaddrinfo(found);
    // Other families are refused because port_accepts can set a port only in IPv4 and IPv6
    // addresses.
    if (address.ss_family != AF_INET && address.ss_family != AF_INET6) return std::nullopt;
    return address;
}

// Whether a TCP connection to `address` with `port` opens within the timeout;
// the connection is closed at once.
bool port_accepts(sockaddr_storage address, socklen_t size, std::uint16_t port) {
    // The address arrives by value, so setting the port here leaves the caller's resolved address
    // unchanged for the next port.
    if (address.ss_family == AF_INET) reinterpret_cast<sockaddr_in*>(&address)->sin_port = htons(port);
    else reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = htons(port);
    // With a non-blocking socket, connect returns at once with EINPROGRESS, and poll bounds the
    // wait by kWsdPortConnectTimeout.
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool connected = false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0) {
        connected = true;
    } else if (errno == EINPROGRESS) {
        pollfd writable{fd, POLLOUT, 0};
        int ready = 0;
        // An interrupted poll restarts with the full timeout, so signals can lengthen the total
        // wait.
        do {
            ready = ::poll(&writable, 1, static_cast<int>(kWsdPortConnectTimeout.count()));
        } while (ready < 0 && errno == EINTR);
        // A writable socket alone does not mean success; SO_ERROR tells whether the connection
        // opened. A poll timeout leaves connected false.
        if (ready > 0) {
            int error = 0;
            socklen_t error_size = sizeof error;
            connected = ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &error_size) == 0 && error == 0;
        }
    }
    ::close(fd);
    return connected;
}

}  // namespace

// Errors from building the URL, posting and decoding pass through unchanged. The caller's client
// is used, so wsd_device_info sends both of its requests through one client.
Result<std::string> get_scanner_elements(HttpAgent& client, const ScannerInfo& info, std::string_view element) {
    auto url = service_url(info.host, info.port, info.root);
    if (!url) return std::move(url).error();
    const std::string envelope = soap_envelope(*url, kGetScannerElementsAction, scanner_elements_request(element));
    auto reply = soap_post(client, *url, envelope);
    if (!reply) return std::move(reply).error();
    return decode_scanner_elements(*reply, *url);
}

Result<ScannerStatusInfo> wsd_status(const ScannerInfo& info) {
    // Each status read makes a new client with kWsdInfoTimeout.
    HttpAgent client(kWsdInfoTimeout);
    auto text = get_scanner_elements(client, info, "ScannerStatus");
    if (!text) return std::move(text).error();
    return parse_scanner_status(*text);
}

Result<ScannerInfo> wsd_device_info(std::string_view host, std::string_view xaddr, std::string_view epr) {
    HttpAgent client(kWsdInfoTimeout);
    // The EPR goes where other calls pass the service URL as the envelope's address.
    auto reply = soap_post(client, xaddr, soap_envelope(epr, kTransferGetAction, ""));
    if (!reply) return std::move(reply).error();
    auto info = decode_device_metadata(*reply, host, xaddr, epr);
    if (!info) return info;
    // A failed configuration read fails the whole lookup, even though the metadata decoded.
    auto configuration = get_scanner_elements(client, *info, "ScannerConfiguration");
    if (!configuration) return std::move(configuration).error();
    apply_scanner_configuration(*info, *configuration);
    return info;
}

// The host is resolved once, and the well-known ports are tried in table order. Each port that
// accepts a connection adds an endpoint whose URL serves as both its xaddr and its EPR.
std::vector<WsdEndpoint> probe_wsd_endpoints(std::string_view host) {
    std::vector<WsdEndpoint> endpoints;
    // A host that cannot stand in a URL as it is would make no usable endpoint.
    if (!is_usable_host(host)) return endpoints;
    const std::string host_text(host);
    socklen_t size = 0;
    const auto address = first_address(host_text, size);
    if (!address) return endpoints;
    for (const WsdWellKnownPort& row : kWsdWellKnownPorts) {
        if (!port_accepts(*address, size, row.port)) continue;
        std::string url = "http://" + host_text + ":" + std::to_string(row.port) + "/" + std::string(row.path);
        endpoints.push_back(WsdEndpoint{url, url});
    }
    return endpoints;
}

// Candidates are tried in order, and the first success is returned. Otherwise the error of the
// last candidate is returned; with no candidates it is the "no WSD reply" error for the host.
Result<ScannerInfo> wsd_info_from_candidates(std::string_view host, const std::vector<WsdEndpoint>& endpoints) {
    Error last(std::string(host) + ": WSD yanıtı yok");
    for (const WsdEndpoint& endpoint : endpoints) {
        auto info = wsd_device_info(host, endpoint.xaddr, endpoint.epr);
        if (info) return info;
        last = std::move(info).error();
    }
    return last;
}

Result<ScannerInfo> wsd_info_by_host(std::string_view host) {
    return wsd_info_from_candidates(host, probe_wsd_endpoints(host));
}

}  // namespace kavrin::scanner
