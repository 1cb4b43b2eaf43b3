#pragma once
// How an agent of the vendor client finds its proxy. The environment comes
// first (ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY,
// http_proxy: the first that is set and usable, with NO_PROXY, else no_proxy,
// as the hosts reached directly); failing that, the desktop's own proxy
// settings for the address (GNOME or KDE settings, a PAC script, as libproxy
// reads them), with no bypass list of ours. The parser of the per-user
// setting that other systems keep is the pure function that reads its two
// values.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/http_client.hpp"

namespace kavrin::net {

using http::EnvLookup;
using http::process_environment;
// The proxy an agent uses: `proxy` empty means a direct connection.
using http::ProxyChoice;

// Whether the HTTP client can use the text as a proxy address: a host, with
// or without a port, behind no scheme or an http, https or socks scheme.
bool proxy_address_usable(std::string_view text);

// What the desktop's proxy settings answer for one address: the proxies to
// try in order ("direct://" for none, "pac+http://..." or "wpad://" for a
// script that could not be run here), or none when they could not be asked.
using DesktopAnswer = std::optional<std::vector<std::string>>;
using DesktopProxyLookup = std::function<DesktopAnswer(const std::string& url)>;

// Where an agent's proxy may come from. An empty `desktop` is no desktop
// source (tests, which must not depend on the machine's settings).
struct ProxySources {
    EnvLookup environment;
    DesktopProxyLookup desktop;
};
// This process's environment and the desktop's settings through libproxy.
ProxySources process_proxy_sources();

enum class ProxySource { None, Environment, Desktop };

// The proxy chosen and where it came from; `variable` names the environment
// variable that gave it.
struct ProxyDecision {
    ProxyChoice choice;
    ProxySource source = ProxySource::None;
    std::string variable;
    bool operator==(const ProxyDecision&) const = default;
};

// The first usable proxy of the desktop's answer; none when the answer says
// "direct://" before any usable one, names only proxies the HTTP client cannot
// use (a PAC script that could not be run, a generic "socks://"), or is none.
std::optional<std::string> proxy_from_desktop_answer(const DesktopAnswer& answer);

// The proxy for `url`: the environment first; only when it names no usable
// proxy are the desktop's settings asked. Never fails.
ProxyDecision choose_proxy(const ProxySources& sources, const std::string& url);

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

// The desktop's proxy settings for `url`, asked through libproxy: its answer,
// or none when libproxy could not be started. It may run the desktop's PAC
// script, which can fetch that script over the network.
DesktopAnswer system_proxy(const std::string& url);

using http::mask_proxy_credentials;

}  // namespace kavrin::net
