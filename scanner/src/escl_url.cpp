/*
 * Builds the eSCL service addresses from a scanner's host, port and root, and turns a job's
 * Location header into an address to request. The three fixed addresses each append one resource
 * name to service_base_address and pass on its error. escl_next_document_url appends to whatever
 * job address it is given. escl_job_address keeps an absolute Location unchanged only when its
 * host matches the scanner's, letters compared without case; otherwise only its path is kept,
 * under the scanner's own origin.
 */
#include "scanner/escl_url.hpp"

#include <algorithm>
#include <cctype>

#include "scanner/http_client.hpp"

namespace kavrin::scanner {

namespace {

bool is_header_text(std::string_view value) {
    return std::all_of(value.begin(), value.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Tab and printable ASCII only, so a Location holding control or non-ASCII bytes is
        // refused.
        return byte == '\t' || (byte >= 0x20 && byte <= 0x7E);
    });
}

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// A Location path as a path and nothing else: what could end it (query,
// fragment) or could not stand in it is percent-encoded; escapes it already
// holds are kept.
std::string encode_location_path(std::string_view path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const char c = path[i];
        // A percent sign followed by two hex digits is an escape already made and is copied as is:
        // "%2F" stays, while "%zz" becomes "%25zz".
        const bool escape = c == '%' && i + 2 < path.size() && is_hex(path[i + 1]) && is_hex(path[i + 2]);
        const bool keep = escape || std::isalnum(static_cast<unsigned char>(c)) != 0 ||
                          std::string_view("-._~!$&'()*+,;=:@/").find(c) != std::string_view::npos;
        if (keep) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    // A relative path such as "job/1" becomes "/job/1", so it joins the origin with a slash.
    if (!out.empty() && out.front() != '/') out.insert(out.begin(), '/');
    return out;
}

bool same_host(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

Result<std::string> escl_capabilities_url(std::string_view host, std::uint16_t port, std::string_view root) {
    auto base = service_base_address(host, port, root);
    if (!base) return base;
    return *base + "/ScannerCapabilities";
}

Result<std::string> escl_status_url(const ScannerInfo& scanner) {
    auto base = service_base_address(scanner.host, scanner.port, scanner.root);
    if (!base) return base;
    return *base + "/ScannerStatus";
}

Result<std::string> escl_jobs_url(const ScannerInfo& scanner) {
    auto base = service_base_address(scanner.host, scanner.port, scanner.root);
    if (!base) return base;
    return *base + "/ScanJobs";
}

std::optional<std::string> escl_job_address(const ScannerInfo& scanner, std::string_view location) {
    if (!is_header_text(location) || !is_usable_host(scanner.host)) return std::nullopt;
    if (location.starts_with("http")) {
        const auto host = url_host(location);
        const auto path = url_path(location);
        if (!host || !path) return std::nullopt;
        // Same host: the Location is used as sent, its port and path included, without being
        // encoded again.
        if (same_host(*host, scanner.host)) return std::string(location);
        // A foreign host is never contacted: only the path is kept, put under the scanner's own
        // host and port.
        return http_origin(scanner.host, scanner.port) + encode_location_path(*path);
    }
    return http_origin(scanner.host, scanner.port) + encode_location_path(location);
}

std::string escl_next_document_url(std::string_view job_address) {
    return std::string(job_address) + "/NextDocument";
}

}  // namespace kavrin::scanner
