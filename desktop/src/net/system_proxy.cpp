// The desktop's proxy settings through libproxy, which reads the GNOME and
// KDE settings, the environment and PAC scripts. A factory per question: it
// is cheap next to a request, and a changed setting reaches the next agent.

#include <proxy.h>

#include <memory>

#include "net/proxy.hpp"

namespace kavrin::net {

DesktopAnswer system_proxy(const std::string& url) {
    const std::unique_ptr<pxProxyFactory, decltype(&px_proxy_factory_free)> factory(px_proxy_factory_new(),
                                                                                     px_proxy_factory_free);
    if (!factory) return std::nullopt;
    char** proxies = px_proxy_factory_get_proxies(factory.get(), url.c_str());
    if (proxies == nullptr) return std::nullopt;
    std::vector<std::string> answer;
    for (char** entry = proxies; *entry != nullptr; ++entry) answer.emplace_back(*entry);
    px_proxy_factory_free_proxies(proxies);
    return answer;
}

}  // namespace kavrin::net
