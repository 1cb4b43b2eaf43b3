#include "net/proxy.hpp"

#include <curl/curl.h>

#include <array>
#include <cstdlib>

#include "common/utf8.hpp"

namespace kavrin::net {

namespace {

constexpr std::array<std::string_view, 6> kProxyVariables = {"ALL_PROXY",   "all_proxy",  "HTTPS_PROXY",
                                                             "https_proxy", "HTTP_PROXY", "http_proxy"};
constexpr std::array<std::string_view, 2> kNoProxyVariables = {"NO_PROXY", "no_proxy"};
constexpr std::array<std::string_view, 6> kProxySchemes = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trim(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

// UTF-16 to UTF-8; none for an unpaired surrogate. A terminating NUL and what
// follows it are not part of the text.
std::optional<std::string> utf16_to_utf8(std::u16string_view units) {
    if (auto end = units.find(u'\0'); end != std::u16string_view::npos) units = units.substr(0, end);
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char32_t unit = units[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return std::nullopt;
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

EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

bool proxy_address_usable(std::string_view text) {
    if (text.empty() || text.find_first_of(" \t\r\n") != std::string_view::npos) return false;
    const std::string address = text.find("://") == std::string_view::npos ? "http://" + std::string(text) : std::string(text);
    CURLU* url = curl_url();
    if (url == nullptr) return false;
    bool usable = false;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            bool known = false;
            for (auto candidate : kProxySchemes) known = known || candidate == scheme;
            usable = known && host[0] != '\0';
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(url);
    return usable;
}

ProxyChoice choose_proxy(const EnvLookup& environment, const std::optional<std::string>& system) {
    ProxyChoice choice;
    for (auto name : kProxyVariables) {
        auto value = environment(name);
        if (value && proxy_address_usable(*value)) {
            choice.proxy = std::move(*value);
            break;
        }
    }
    if (!choice.proxy.empty()) {
        for (auto name : kNoProxyVariables) {
            if (auto value = environment(name)) {
                choice.no_proxy = std::move(*value);
                break;
            }
        }
        return choice;
    }
    if (system && proxy_address_usable(*system)) choice.proxy = *system;
    return choice;
}

std::optional<std::string> proxy_from_setting(const ProxySettingValues& values) {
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

std::optional<std::string> system_proxy() { return std::nullopt; }

std::string mask_proxy_credentials(std::string_view address) {
    const auto scheme_end = address.find("://");
    const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    const auto authority_end = address.find_first_of("/?#", authority);
    const std::string_view host_part = address.substr(authority, authority_end == std::string_view::npos
                                                                     ? std::string_view::npos
                                                                     : authority_end - authority);
    const auto at = host_part.rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    return std::string(address.substr(0, authority)) + "***" + std::string(address.substr(authority + at));
}

}  // namespace kavrin::net
