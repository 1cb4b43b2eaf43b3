#pragma once
// The client of the vendor's API: two agents that differ only in their trust
// (entry 0 the system store, entry 1 the shipped roots) and the pair
// (preferred, other) of entry indices. A request goes to the preferred agent
// first; only after a transport failure is it sent once more through the
// other, which becomes the preferred one if it answers. Shared between
// threads; the pair's mutex is held only to copy or write the pair, never
// while a request is on its way.

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "common/error.hpp"
#include "net/agent.hpp"
#include "net/vendor_config.hpp"

namespace kavrin::net {

// POST bodies sent as JSON carry this content type.
inline constexpr std::string_view kJsonContentType = "application/json; charset=utf-8";

class ApiClient {
public:
    explicit ApiClient(std::array<std::unique_ptr<Agent>, 2> agents);
    // Both agents from `build_agent` with the same time limit, system first.
    static std::shared_ptr<ApiClient> create(std::chrono::seconds limit, const VendorConfig& config,
                                             const ProxySources& proxies = process_proxy_sources());

    // Builds and sends one complete request on the agent it is given; run
    // once or twice, each time on a different agent.
    using Attempt = std::function<Exchange(Agent&)>;
    // The answer of whichever attempt got one, or exactly one failure: the
    // first when it was not a transport failure, else the second.
    Exchange call(const Attempt& attempt);

    // A plain GET; only status 200 counts as success ("sunucu hatası (HTTP {})" otherwise).
    Result<Answer> get(const std::string& address);

    // The current (preferred, other) pair.
    std::pair<int, int> order() const;

private:
    std::array<std::unique_ptr<Agent>, 2> agents_;
    mutable std::mutex order_mutex_;
    std::pair<int, int> order_{0, 1};
};

// A POST of a JSON body (compact text), with the JSON content type.
Request json_post(std::string url, std::string body);

// The error an error answer stands for: the service's `detail` (a text as it
// is, any other JSON value as its compact JSON text), else "Sunucu hatası
// (HTTP {status})".
Error api_error(const Answer& answer);

// The user's sentence for a request to the vendor's service that got no
// answer: the service, what to check, then the HTTP client's own text in
// parentheses: "Sunucuya bağlanılamadı. İnternet bağlantınızı kontrol edin. ({})".
std::string service_unreachable_message(std::string_view detail);

}  // namespace kavrin::net
