#include "net/proxy.hpp"

#include <algorithm>
#include <array>

#include "common/utf8.hpp"

namespace kavrin::net {

namespace {

// A bare "socks" scheme is not in the list, so a generic socks entry is rejected.
constexpr std::array<std::string_view, 6> kProxySchemes = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};

// libproxy's word for "no proxy".
constexpr std::string_view kDirect = "direct://";

// ASCII whitespace only, checked without any locale.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// UTF-16 to UTF-8; none for an unpaired surrogate. A terminating NUL and what
// follows it are not part of the text.
std::optional<std::string> utf16_to_utf8(std::u16string_view units) {
    // The text ends at the first NUL, so a stored terminator and anything after it never enter the
    // address.
    if (auto end = units.find(u'\0'); end != std::u16string_view::npos) units = units.substr(0, end);
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
            // A surrogate pair joins into one code point: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600.
            append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return std::nullopt;
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

// Only a value of exactly four bytes counts, and any non-zero byte means on, so the byte order
// never matters and both number types are treated alike.
bool enabled(const SettingValue& value) {
    using Type = SettingValue::Type;
    if ((value.type != Type::Number32 && value.type != Type::Number32BigEndian) || value.bytes.size() != 4) return false;
    return value.bytes[0] != 0 || value.bytes[1] != 0 || value.bytes[2] != 0 || value.bytes[3] != 0;
}

// The part after "https=" (or, failing that, "http=") in a per-protocol list.
std::optional<std::string> from_protocol_list(std::string_view list) {
    std::optional<std::string> http;
    while (true) {
        const auto end = list.find(';');
        const std::string_view entry = trim(list.substr(0, end));
        if (entry.starts_with("https=")) return std::string(entry.substr(6));
        if (!http && entry.starts_with("http=")) http = std::string(entry.substr(5));
        if (end == std::string_view::npos) break;
        list.remove_prefix(end + 1);
    }
    return http;
}

}  // namespace

bool proxy_address_usable(std::string_view text) {
    // Whitespace anywhere rejects the text. Text without a scheme is checked as http, so
    // "host:3128" passes.
    if (text.empty() || text.find_first_of(" \t\r\n") != std::string_view::npos) return false;
    const std::string address = text.find("://") == std::string_view::npos ? "http://" + std::string(text) : std::string(text);
    const auto origin = http::url_origin(address);
    return origin && !origin->host.empty() &&
           std::find(kProxySchemes.begin(), kProxySchemes.end(), origin->scheme) != kProxySchemes.end();
}

namespace {

std::optional<ProxyDecision> proxy_from_environment(const EnvLookup& environment) {
    auto proxy = http::first_variable(environment, http::kProxyVariables,
                                      [](const std::string& value) { return proxy_address_usable(value); });
    if (!proxy) return std::nullopt;
    // The bypass list stays empty unless a no-proxy variable is set; any value of one is accepted
    // as it is.
    ProxyDecision found{ProxyChoice{std::move(proxy->value), ""}, ProxySource::Environment, std::string(proxy->name)};
    if (auto bypass = http::first_variable(environment, http::kNoProxyVariables, [](const std::string&) { return true; }))
        found.choice.no_proxy = std::move(bypass->value);
    return found;
}

}  // namespace

ProxySources process_proxy_sources() { return ProxySources{process_environment(), system_proxy}; }

std::optional<std::string> proxy_from_desktop_answer(const DesktopAnswer& answer) {
    if (!answer) return std::nullopt;
    for (const std::string& entry : *answer) {
        if (entry == kDirect) return std::nullopt;
        if (proxy_address_usable(entry)) return entry;
    }
    return std::nullopt;
}

ProxyDecision choose_proxy(const ProxySources& sources, const std::string& url) {
    if (auto found = proxy_from_environment(sources.environment)) return *std::move(found);
    // An empty desktop function yields the default decision: no proxy, source None.
    if (!sources.desktop) return {};
    auto proxy = proxy_from_desktop_answer(sources.desktop(url));
    if (!proxy) return {};
    // A desktop proxy carries no bypass list.
    return ProxyDecision{ProxyChoice{*std::move(proxy), ""}, ProxySource::Desktop, ""};
}

std::optional<std::string> proxy_from_setting(const ProxySettingValues& values) {
    // A missing or zero enable value, or a server value that is not text, means no proxy.
    if (!values.enable || !enabled(*values.enable)) return std::nullopt;
    if (!values.server || values.server->type != SettingValue::Type::Text) return std::nullopt;
    const auto decoded = utf16_to_utf8(values.server->text);
    if (!decoded) return std::nullopt;
    const std::string_view text = trim(*decoded);
    if (text.empty()) return std::nullopt;
    std::optional<std::string> address =
        text.find('=') != std::string_view::npos ? from_protocol_list(text) : std::optional<std::string>(text);
    if (!address) return std::nullopt;
    if (address->find("://") != std::string::npos) return address;
    return "http://" + *address;
}

}  // namespace kavrin::net
