#pragma once
// How an agent of the vendor client finds its proxy. The environment comes
// first (ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY,
// http_proxy: the first that is set and usable, with NO_PROXY, else no_proxy,
// as the hosts reached directly); failing that, the per-user system setting,
// which on Linux names nothing. Its parser is kept as the pure function that
// reads the two values such a setting holds.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::net {

// Looks up an environment variable; none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_environment();

// The proxy an agent uses: `proxy` empty means a direct connection.
struct ProxyChoice {
    std::string proxy;
    std::string no_proxy;
    bool operator==(const ProxyChoice&) const = default;
};

// Whether the HTTP client can use the text as a proxy address: a host, with
// or without a port, behind no scheme or an http, https or socks scheme.
bool proxy_address_usable(std::string_view text);

// The proxy from the environment, else from `system` (with no bypass list).
ProxyChoice choose_proxy(const EnvLookup& environment, const std::optional<std::string>& system);

// One value of the per-user proxy setting, as the settings store hands it over.
struct SettingValue {
    enum class Type { Number32, Number32BigEndian, Text, Other };
    Type type = Type::Other;
    std::vector<std::uint8_t> bytes;  // the raw value for the number types
    std::u16string text;              // the raw value for Text
};

// The two values of the per-user proxy setting, absent when missing.
struct ProxySettingValues {
    std::optional<SettingValue> enable;  // "ProxyEnable"
    std::optional<SettingValue> server;  // "ProxyServer"
};

// The proxy address the setting names, written with a scheme; none when the
// setting is off, malformed or names only other protocols.
std::optional<std::string> proxy_from_setting(const ProxySettingValues& values);

// The per-user system proxy. Linux keeps no such setting: always none.
std::optional<std::string> system_proxy();

// The address with any user name and password replaced by "***", for reports.
std::string mask_proxy_credentials(std::string_view address);

}  // namespace kavrin::net
