/*
 * Decides from the request head alone whether the loopback server answers. Every check first
 * requires the exact Host, then looks at Origin and Sec-Fetch-Site when they are present, and for
 * calls also at the invoke key. decide_head applies these before any body is read and picks the
 * body limit. The other helpers split a target and percent-decode or percent-encode its parts for
 * query lookup.
 */
#include "shell/request_rules.hpp"

#include "shell/invoke_key.hpp"

namespace kavrin::shell {
namespace {

constexpr std::string_view kLoopback = "127.0.0.1";

// Gives the value of one hex digit in either case, or -1 for anything else, which percent_decode
// treats as malformed input.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string own_origin(std::uint16_t port) { return "http://" + std::string(kLoopback) + ":" + std::to_string(port); }

bool host_allowed(std::string_view host, std::uint16_t port) {
    return host == std::string(kLoopback) + ":" + std::to_string(port);
}

bool origin_allowed(std::optional<std::string_view> origin, std::uint16_t port) {
    return !origin || *origin == own_origin(port);
}

bool fetch_site_allowed(std::optional<std::string_view> fetch_site) {
    return !fetch_site || *fetch_site == "same-origin" || *fetch_site == "none";
}

Gate check_asset(const Credentials& sender, std::uint16_t port) {
    if (!host_allowed(sender.host, port)) return Gate::wrong_host;
    if (!origin_allowed(sender.origin, port)) return Gate::foreign_origin;
    if (!fetch_site_allowed(sender.fetch_site)) return Gate::foreign_site;
    return Gate::allowed;
}

bool top_level_navigation(const FetchPurpose& purpose) {
    return purpose.mode == std::string_view("navigate") && purpose.dest == std::string_view("document");
}

Gate check_page_file(const Credentials& sender, const FetchPurpose& purpose, bool entry_address,
                     std::uint16_t port) {
    const Gate gate = check_asset(sender, port);
    // A wrong host is never excused. Only an origin or site refusal may be lifted, and only for a
    // top-level navigation to an entry address.
    if (gate == Gate::wrong_host || gate == Gate::allowed) return gate;
    return entry_address && top_level_navigation(purpose) ? Gate::allowed : gate;
}

Gate check_call(const Credentials& sender, std::string_view expected_key, std::uint16_t port) {
    if (Gate gate = check_asset(sender, port); gate != Gate::allowed) return gate;
    // An empty key counts as missing, so it never reaches the comparison.
    if (!sender.key || sender.key->empty()) return Gate::missing_key;
    if (!keys_equal(*sender.key, expected_key)) return Gate::wrong_key;
    return Gate::allowed;
}

HeadDecision decide_head(const RequestHead& head, std::string_view expected_key, std::uint16_t port) {
    constexpr int kBadRequest = 400;
    constexpr int kForbidden = 403;
    constexpr int kNotFound = 404;
    constexpr int kMisdirected = 421;
    if (head.repeated_credentials) return {Refusal{kBadRequest, "repeated header"}};
    if (!host_allowed(head.sender.host, port)) return {Refusal{kMisdirected, "wrong host"}};
    const std::string_view path = split_target(head.target).path;
    if (head.upgrade) {
        // The handshake is served only at the exact socket path, with the key checked as for a
        // call, and it gets a zero body limit.
        if (path != kSocketPath) return {Refusal{kNotFound, "not found"}};
        if (check_call(head.sender, expected_key, port) != Gate::allowed) return {Refusal{kForbidden, "forbidden"}};
        return {};
    }
    // Only a POST under the call prefix may bring a body, up to kMaxCallBytes. A GET to the same
    // prefix falls through with a zero limit.
    if (head.method == "POST" && path.substr(0, kCallPrefix.size()) == kCallPrefix) {
        if (check_call(head.sender, expected_key, port) != Gate::allowed) return {Refusal{kForbidden, "forbidden"}};
        return {std::nullopt, kMaxCallBytes};
    }
    // Nothing else the server answers takes a body.
    return {};
}

Target split_target(std::string_view target) {
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return {target, {}};
    return {target.substr(0, mark), target.substr(mark + 1)};
}

std::optional<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A "%" needs two more characters. For "%4", i + 2 equals the size, so the text is
        // rejected rather than read past its end.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hex_value(text[i + 1]);
        const int low = hex_value(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For example, "%2F" gives 2 * 16 + 15 = 47, the byte '/', and i then skips the two
        // digits.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::string percent_encode(std::string_view text) {
    constexpr std::string_view kHex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            // Every other byte becomes %XY: a space (0x20) becomes "%20" and the byte 0xC3 becomes
            // "%C3".
            out += kHex[byte >> 4];
            out += kHex[byte & 0xf];
        }
    }
    return out;
}

std::optional<std::string> query_param(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const std::size_t eq = pair.find('=');
        // A pair without "=" matches on its whole text and yields an empty value. For "a=1&a=2"
        // the result is "1". A bad escape in the matched value gives no value, and later pairs are
        // not tried.
        if (pair.substr(0, eq) == name)
            return percent_decode(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

}  // namespace kavrin::shell
