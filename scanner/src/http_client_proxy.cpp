/*
 * Chooses proxy settings from environment variables through a lookup callback.
 * proxy_from_process_environment plugs in the real environment, and other callers can pass their
 * own lookup. The proxy and the no-proxy list are chosen separately, and in each case the first
 * non-empty variable in list order wins.
 */
#include <array>
#include <cstdlib>
#include <string_view>

#include "scanner/http_client.hpp"

namespace kavrin::scanner {

ProxyChoice proxy_from_environment(const EnvLookup& lookup) {
    // The upper-case name is tried before the lower-case one, and ALL_PROXY before HTTPS_PROXY
    // before HTTP_PROXY. A variable that is set but empty is skipped.
    static constexpr std::array<std::string_view, 6> kProxyVariables = {
        "ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"};
    static constexpr std::array<std::string_view, 2> kNoProxyVariables = {"NO_PROXY", "no_proxy"};
    ProxyChoice choice;
    for (const auto name : kProxyVariables) {
        auto value = lookup(name);
        if (value && !value->empty()) {
            choice.proxy = std::move(*value);
            break;
        }
    }
    for (const auto name : kNoProxyVariables) {
        auto value = lookup(name);
        if (value && !value->empty()) {
            choice.no_proxy = std::move(*value);
            break;
        }
    }
    return choice;
}

ProxyChoice proxy_from_process_environment() {
    return proxy_from_environment([](std::string_view name) -> std::optional<std::string> {
        // getenv needs a NUL-terminated string, which a string_view does not promise, so the name
        // is copied first.
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

}  // namespace kavrin::scanner
