/*
 * Checks and builds service URLs. is_usable_host screens a host by its characters, and
 * encode_path_segment percent-escapes one path segment. service_base_address joins a host, port
 * and escaped root into an http base address. url_host and url_path use libcurl's URL parser and
 * return nothing when it rejects the text.
 */
#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "scanner/http_client.hpp"

namespace kavrin::scanner {

namespace {

// Longest host name DNS allows (characters).
constexpr std::size_t kMaxHostLength = 253;

bool is_host_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

bool is_ipv6_literal_char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

// Keeps ASCII letters and digits, the unreserved marks, the sub-delimiters, ':' and '@'. The 0x80
// test stops a locale from counting high bytes as alphanumeric.
bool keeps_in_segment(char c) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80) return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

// Writes upper-case hex, so a space (0x20) becomes %20.
void append_escape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

std::optional<std::string> url_part(std::string_view url, CURLUPart part) {
    // An embedded NUL would cut off the C string handed to curl, so such a URL is refused before
    // parsing.
    if (url.find('\0') != std::string_view::npos) return std::nullopt;
    CURLU* handle = curl_url();
    if (handle == nullptr) return std::nullopt;
    std::optional<std::string> result;
    if (curl_url_set(handle, CURLUPART_URL, std::string(url).c_str(), 0) == CURLUE_OK) {
        char* text = nullptr;
        if (curl_url_get(handle, part, &text, 0) == CURLUE_OK) {
            result = std::string(text);
            curl_free(text);
        }
    }
    curl_url_cleanup(handle);
    return result;
}

}  // namespace

bool is_usable_host(std::string_view host) {
    if (host.empty() || host.size() > kMaxHostLength) return false;
    // A bracketed host must hold at least one colon and only hex digits, colons and dots, as in
    // [::1]. The size check asks for at least two inner characters, as in [::].
    if (host.front() == '[') {
        if (host.size() < 4 || host.back() != ']') return false;
        const auto inner = host.substr(1, host.size() - 2);
        return inner.find(':') != std::string_view::npos && std::all_of(inner.begin(), inner.end(), is_ipv6_literal_char);
    }
    return std::all_of(host.begin(), host.end(), is_host_name_char);
}

std::string encode_path_segment(std::string_view text) {
    std::string out;
    // A segment that is exactly . or .. is escaped whole, to %2E or %2E%2E, so it is not read as a
    // dot segment.
    if (text == "." || text == "..") {
        for (const char c : text) append_escape(out, static_cast<unsigned char>(c));
        return out;
    }
    for (const char c : text) {
        if (keeps_in_segment(c)) out += c;
        else append_escape(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::optional<std::string> url_host(std::string_view url) { return url_part(url, CURLUPART_HOST); }

std::optional<std::string> url_path(std::string_view url) {
    if (!url_host(url)) return std::nullopt;
    return url_part(url, CURLUPART_PATH);
}

std::string http_origin(std::string_view host, std::uint16_t port) {
    return "http://" + std::string(host) + ":" + std::to_string(port);
}

std::string strip_root(std::string_view root) {
    while (!root.empty() && root.front() == '/') root.remove_prefix(1);
    while (!root.empty() && root.back() == '/') root.remove_suffix(1);
    return std::string(root);
}

Result<std::string> service_base_address(std::string_view host, std::uint16_t port, std::string_view root) {
    const std::string stripped = strip_root(root);
    if (!is_usable_host(host)) return Error("geçersiz servis adresi: " + http_origin(host, port) + "/" + stripped);
    std::string out = http_origin(host, port) + "/";
    std::size_t from = 0;
    while (true) {
        const auto slash = stripped.find('/', from);
        out += encode_path_segment(std::string_view(stripped).substr(from, slash - from));
        if (slash == std::string::npos) break;
        out += '/';
        from = slash + 1;
    }
    return out;
}

}  // namespace kavrin::scanner
