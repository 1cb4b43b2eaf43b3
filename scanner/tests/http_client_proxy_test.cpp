/*
 * Checks how the HTTP client picks a proxy from the environment, in two steps. First,
 * proxy_from_environment is fed a table of variables through a lookup function. Then real requests
 * go out with the variables set in the process environment, against two fake HTTP servers, one
 * playing the proxy and one the device. ScopedEnv clears and restores the eight variable names
 * around each case, so settings from outside do not affect the outcome.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "fake_http_server.hpp"
#include "scanner/http_client.hpp"

namespace kavrin::scanner {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using testing::FakeRequest;

TEST(HttpProxy, TheFirstSetVariableOfTheListWinsAndNoProxyIsKept) {
    using Env = std::map<std::string, std::string, std::less<>>;
    // The cases fix the order ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY,
    // http_proxy, with the first variable that is set winning. An empty value counts as unset, so
    // ALL_PROXY="" falls through to HTTP_PROXY. NO_PROXY wins over no_proxy, and FTP_PROXY and
    // SOCKS_PROXY are ignored. Each expected value is the pair {proxy, no-proxy list}.
    const struct { Env env; ProxyChoice expected; } cases[] = {
        {{}, {"", ""}},
        {{{"http_proxy", "http://p:1"}}, {"http://p:1", ""}},
        {{{"HTTP_PROXY", "http://a:1"}, {"http_proxy", "http://b:1"}}, {"http://a:1", ""}},
        {{{"HTTPS_PROXY", "http://s:1"}, {"HTTP_PROXY", "http://h:1"}}, {"http://s:1", ""}},
        {{{"https_proxy", "http://s:1"}, {"HTTP_PROXY", "http://h:1"}}, {"http://s:1", ""}},
        {{{"all_proxy", "socks5://x:1"}, {"HTTPS_PROXY", "http://s:1"}}, {"socks5://x:1", ""}},
        {{{"ALL_PROXY", "http://A:1"}, {"all_proxy", "http://a:1"}}, {"http://A:1", ""}},
        {{{"ALL_PROXY", ""}, {"HTTP_PROXY", "http://h:1"}}, {"http://h:1", ""}},
        {{{"HTTP_PROXY", "http://h:1"}, {"NO_PROXY", "10.0.0.5,.lan"}, {"no_proxy", "x"}}, {"http://h:1", "10.0.0.5,.lan"}},
        {{{"no_proxy", "*"}}, {"", "*"}},
        {{{"FTP_PROXY", "http://f:1"}, {"SOCKS_PROXY", "http://s:1"}}, {"", ""}},
    };
    for (const auto& c : cases) {
        // The std::less<> comparator lets the map be searched with a string_view. A missing name
        // gives nullopt, while a name set to "" gives an empty string.
        const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
            const auto found = c.env.find(name);
            if (found == c.env.end()) return std::nullopt;
            return found->second;
        };
        EXPECT_EQ(proxy_from_environment(lookup), c.expected);
    }
}

// Sets environment variables for one test and restores them afterwards.
class ScopedEnv {
public:
    // All eight names are saved and unset before any value is set, so only the listed values are
    // in effect during the test.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values) ::setenv(name, value, 1);
    }
    // Each name gets back its saved value, or is unset again if it had none.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    static constexpr const char* kNames[] = {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy",
                                             "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

FakeReply answer_ok(const FakeRequest&) {
    FakeReply reply;
    reply.body = "ok";
    return reply;
}

// The two servers live across all cases, so the counts below add up. Each case must add exactly
// one request, to exactly one of them.
TEST(HttpProxy, RequestsGoThroughTheEnvironmentsProxyUnlessNoProxyNamesTheHost) {
    FakeHttpServer proxy("127.0.0.21", answer_ok);
    FakeHttpServer device("127.0.0.22", answer_ok);
    const std::string device_url = device.origin() + "/eSCL/ScannerStatus";
    const struct {
        std::vector<std::pair<const char*, std::string>> env;
        bool through_proxy;
    } cases[] = {
        {{}, false},
        {{{"HTTPS_PROXY", proxy.origin()}}, true},  // chosen for http URLs too
        {{{"http_proxy", proxy.origin()}}, true},
        {{{"ALL_PROXY", proxy.origin()}, {"NO_PROXY", "127.0.0.22"}}, false},
        {{{"HTTP_PROXY", proxy.origin()}, {"no_proxy", "127.0.0.99"}}, true},
    };
    std::size_t proxied = 0;
    std::size_t direct = 0;
    for (const auto& c : cases) {
        std::vector<std::pair<const char*, const char*>> values;
        for (const auto& [name, value] : c.env) values.emplace_back(name, value.c_str());
        // Clears the eight names, and restores them when this case ends. The case's own values are
        // then set directly from its strings.
        ScopedEnv env({});
        for (const auto& [name, value] : values) ::setenv(name, value, 1);
        HttpRequest request;
        request.url = device_url;
        request.timeout = std::chrono::milliseconds(5000);
        auto response = http_request(request);
        ASSERT_TRUE(response) << response.error().message();
        EXPECT_EQ(response->status, 200);
        if (c.through_proxy) ++proxied;
        else ++direct;
        ASSERT_EQ(proxy.requests().size(), proxied);
        ASSERT_EQ(device.requests().size(), direct);
        // Through the proxy, the request target is the full absolute URL. Sent directly, it is
        // only the path.
        if (c.through_proxy) { EXPECT_EQ(proxy.requests().back().target, device_url); }
        else { EXPECT_EQ(device.requests().back().target, "/eSCL/ScannerStatus"); }
    }
}

}  // namespace
}  // namespace kavrin::scanner
