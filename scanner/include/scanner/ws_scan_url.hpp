#pragma once
// The scan service's address: reading the URL a device advertises into host,
// port and root, and building the URL back from a scanner record. Hosts are
// checked and each segment of the root is percent-encoded, so that text from a
// device or from the page never changes the shape of the URL.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace kavrin::scanner {

struct ServiceAddress {
    std::string host;
    std::uint16_t port = 80;
    // Path without leading and trailing '/'.
    std::string root;

    bool operator==(const ServiceAddress&) const = default;
};

// Reads "http://authority/path": a trailing ":digits" of the authority is the
// port (80 when there is none or nothing but digits follows no ':'). Fails with
// "geçersiz servis adresi: {url}" when the URL does not begin with "http://",
// the port is above 65535 or the host is not usable (is_usable_host).
Result<ServiceAddress> parse_service_url(std::string_view url);

// "http://{host}:{port}/{root}" with the root stripped of leading and trailing
// '/' and each of its segments percent-encoded. Fails with
// "geçersiz servis adresi: {url}" when the host is not usable.
Result<std::string> service_url(std::string_view host, std::uint16_t port, std::string_view root);

}  // namespace kavrin::scanner
