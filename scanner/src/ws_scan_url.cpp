#include "scanner/ws_scan_url.hpp"

#include "scanner/decimal.hpp"
#include "scanner/http_client.hpp"

namespace kavrin::scanner {

namespace {

constexpr std::string_view kHttpScheme = "http://";
// Largest TCP port.
constexpr std::uint32_t kMaxPort = 65535;

Error bad_service_url(std::string_view url) { return Error("geçersiz servis adresi: " + std::string(url)); }

std::string_view strip_slashes(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

Result<ServiceAddress> parse_service_url(std::string_view url) {
    if (!url.starts_with(kHttpScheme)) return bad_service_url(url);
    const std::string_view rest = url.substr(kHttpScheme.size());
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);

    ServiceAddress address;
    address.host = std::string(authority);
    // The last colon is used so an IPv6 literal keeps its colons: in "[fe80::1]:80" the host is
    // "[fe80::1]". In "[fe80::1]" the text "1]" is not all digits, so the whole authority stays as
    // the host.
    const std::size_t colon = authority.rfind(':');
    if (colon != std::string_view::npos) {
        const std::string_view digits = authority.substr(colon + 1);
        bool all_digits = !digits.empty();
        for (char c : digits) all_digits = all_digits && c >= '0' && c <= '9';
        if (all_digits) {
            const auto port = parse_u32_decimal(digits);
            // A digit run that does not parse or that exceeds 65535 rejects the whole URL instead
            // of being treated as part of the host.
            if (!port || *port > kMaxPort) return bad_service_url(url);
            address.host = std::string(authority.substr(0, colon));
            address.port = static_cast<std::uint16_t>(*port);
        }
    }
    if (!is_usable_host(address.host)) return bad_service_url(url);
    address.root = std::string(strip_slashes(path));
    return address;
}

Result<std::string> service_url(std::string_view host, std::uint16_t port, std::string_view root) {
    return service_base_address(host, port, root);
}

}  // namespace kavrin::scanner
