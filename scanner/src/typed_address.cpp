/*
 * Reads a scanner address typed by the user into a TypedAddress: https or not, host, an optional
 * port and an optional root path. escl_places then expands it into the host, port and root triples
 * to try. With no port typed, every port in kEsclPorts is tried; with no root, kEsclUsualRoot is
 * used.
 */
#include "scanner/typed_address.hpp"

#include <algorithm>
#include <cctype>

#include "scanner/decimal.hpp"
#include "scanner/http_client.hpp"

namespace kavrin::scanner {

namespace {

constexpr std::string_view kCapabilitiesResource = "ScannerCapabilities";

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

Error unreadable() { return Error(std::string(kUnreadableAddress)); }

// Only plain digits from 1 to 65535 are accepted: "8080" works, while "0", "+80" and "70000" give
// nullopt.
std::optional<std::uint16_t> read_port(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto value = parse_u32_decimal(text);
    if (!value || *value == 0 || *value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

}  // namespace

Result<TypedAddress> read_typed_address(std::string_view text) {
    TypedAddress address;
    // The scheme is optional. Without one, or with http, https is left unset.
    if (starts_with_no_case(text, "https://")) {
        address.https = true;
        text.remove_prefix(8);
    } else if (starts_with_no_case(text, "http://")) {
        text.remove_prefix(7);
    }
    // A query, fragment, user info or any space or tab makes the address unreadable.
    if (text.find_first_of("?#@ \t") != std::string_view::npos) return unreadable();

    const auto slash = text.find('/');
    std::string_view authority = text.substr(0, slash);
    // The path keeps its leading slash; with no slash it is empty.
    std::string_view path = slash == std::string_view::npos ? std::string_view() : text.substr(slash);

    std::string_view host = authority;
    std::string_view port;
    // A bracketed IPv6 host keeps its brackets: "[fe80::1]:8080" gives host "[fe80::1]" and port
    // "8080". Anything after the ']' must be ':' followed by a port.
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return unreadable();
        host = authority.substr(0, close + 1);
        const auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return unreadable();
            port = rest.substr(1);
            if (port.empty()) return unreadable();
        }
    } else if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);  // a second colon makes it no port
        // "host:" with an empty port is refused. An unbracketed "fe80::1" yields port ":1", which
        // read_port refuses.
        if (port.empty()) return unreadable();
    }
    if (!is_usable_host(host)) return unreadable();
    address.host = std::string(host);
    if (!port.empty()) {
        address.port = read_port(port);
        if (!address.port) return unreadable();
    }

    // A path that ends with the capabilities resource is cut back to the root above it. If the
    // resource is the whole path, root is set to empty, meaning the top of the host. Any other
    // non-empty result is kept as given, and an empty one leaves root unset.
    std::string root = strip_root(path);
    if (root == kCapabilitiesResource) {
        address.root = std::string();  // the service at the top of the host
    } else if (root.ends_with("/" + std::string(kCapabilitiesResource))) {
        address.root = strip_root(std::string_view(root).substr(0, root.size() - kCapabilitiesResource.size()));
    } else if (!root.empty()) {
        address.root = std::move(root);
    }
    return address;
}

std::vector<EsclPlace> escl_places(const TypedAddress& address) {
    // An unset root falls back to the usual eSCL root, but a root set to empty stays empty.
    const std::string root = address.root.value_or(std::string(kEsclUsualRoot));
    std::vector<EsclPlace> places;
    // A typed port gives exactly one place; otherwise there is one place per usual port, in
    // kEsclPorts order.
    if (address.port) {
        places.push_back({address.host, *address.port, root});
        return places;
    }
    for (const std::uint16_t port : kEsclPorts) places.push_back({address.host, port, root});
    return places;
}

}  // namespace kavrin::scanner
