/*
 * Tests the HTTP client against loopback fake servers: any status comes back as an ordinary
 * response, headers are looked up without regard to letter case, and body limits, truncation and
 * stalls become body errors rather than failed requests. Malformed requests must be refused before
 * any connection is made. Proxy choice is tested both as a pure function over a lookup and through
 * the real environment, where ScopedEnv saves, clears and restores the proxy variables around each
 * case. Most loops build a fresh FakeHttpServer per case, so server.requests() holds only that
 * case's traffic.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "fake_http_server.hpp"
#include "scanner/scanner_texts.hpp"
#include "scanner/http_client.hpp"

namespace kavrin::scanner {
namespace {

using testing::FakeHttpServer;
using testing::FakeReply;
using testing::FakeRequest;

// Ten seconds for ordinary loopback requests, so a slow machine does not turn a pass into a
// time-out.
constexpr std::chrono::milliseconds kGenerous{10000};
// Bodies of 64 MiB through the loopback fake take seconds on a busy machine;
// their tests are about sizes, so time must never be what fails them.
constexpr std::chrono::milliseconds kLargeBodyTime{120000};

// Sets only URL, timeout and body kind and leaves method, headers and body at HttpRequest's
// defaults; the refusal test then changes one field at a time.
HttpRequest get(std::string url, BodyKind kind = BodyKind::Text, std::chrono::milliseconds timeout = kGenerous) {
    HttpRequest request;
    request.url = std::move(url);
    request.timeout = timeout;
    request.body_kind = kind;
    return request;
}

// Redirects, client errors and server errors are all successful calls carrying status and body.
// The 302 points at another loopback address, and a single recorded request shows the client did
// not follow it.
TEST(HttpClient, EveryStatusIsAnOrdinaryResponseAndRedirectsAreNotFollowed) {
    const struct { FakeReply reply; int status; std::string body; } cases[] = {
        {{200, {}, "hello", {}, false, {}}, 200, "hello"},
        {{201, {{"Location", "/x"}}, "", {}, false, {}}, 201, ""},
        {{302, {{"Location", "http://127.0.0.99/elsewhere"}}, "moved", {}, false, {}}, 302, "moved"},
        {{404, {}, "<html>no</html>", {}, false, {}}, 404, "<html>no</html>"},
        {{409, {}, "", {}, false, {}}, 409, ""},
        {{500, {}, "boom", {}, false, {}}, 500, "boom"},
        {{503, {}, "", {}, false, {}}, 503, ""},
    };
    for (const auto& c : cases) {
        FakeHttpServer server("127.0.0.11", [&](const FakeRequest&) { return c.reply; });
        auto response = http_request(get(server.origin() + "/a"));
        ASSERT_TRUE(response) << response.error().message();
        EXPECT_EQ(response->status, c.status);
        EXPECT_FALSE(response->body_error);
        EXPECT_EQ(response->text().value(), c.body);
        EXPECT_EQ(server.requests().size(), 1u);
    }
}

// The value is trimmed of spaces and tabs at both ends. Of two headers whose names differ only in
// case, the first one sent is returned ("a", not "b").
TEST(HttpClient, HeadersAreFoundWithoutLetterCaseAndTrimmed) {
    FakeHttpServer server("127.0.0.11", [](const FakeRequest&) {
        return FakeReply{201, {{"LOCATION", "  /eSCL/ScanJobs/7 \t"}, {"X-Two", "a"}, {"x-two", "b"}}, "", {}, false, {}};
    });
    auto response = http_request(get(server.origin() + "/"));
    ASSERT_TRUE(response);
    const struct { const char* name; const char* value; } cases[] = {
        {"Location", "/eSCL/ScanJobs/7"}, {"location", "/eSCL/ScanJobs/7"}, {"X-TWO", "a"}, {"Missing", nullptr}};
    for (const auto& c : cases) {
        // header() gives a pointer to the stored value, or null when no header matches.
        const std::string* value = response->header(c.name);
        if (c.value == nullptr) {
            EXPECT_EQ(value, nullptr) << c.name;
        } else {
            ASSERT_NE(value, nullptr) << c.name;
            EXPECT_EQ(*value, c.value) << c.name;
        }
    }
}

// A text body may be exactly kTextBodyLimit bytes but not one more; a Bytes body may exceed the
// text limit and fails only past kBytesBodyLimit. In every failing case the exchange still
// succeeds with status 200, and the failure shows only in body_error, take_bytes and text.
TEST(HttpClient, BodiesBeyondTheirLimitOrCutShortFailAsBodiesOnly) {
    const struct {
        const char* what;
        std::size_t size;
        // Content-Length to announce when it differs from the real body: "cut short" announces
        // 1000 bytes and sends 10.
        std::optional<std::size_t> declared;
        BodyKind kind;
        bool body_ok;
        // Detail text expected inside the AnswerTooLong message; empty means the message is not
        // compared, as for the truncated body.
        const char* error;
    } cases[] = {
        {"text at the limit", kTextBodyLimit, {}, BodyKind::Text, true, ""},
        {"text over the limit", kTextBodyLimit + 1, {}, BodyKind::Text, false, "response body longer than 10485760 bytes"},
        {"bytes over the text limit", kTextBodyLimit + 1, {}, BodyKind::Bytes, true, ""},
        {"bytes over their limit", kBytesBodyLimit + 1, {}, BodyKind::Bytes, false,
         "response body longer than 67108864 bytes"},
        {"cut short", 10, 1000, BodyKind::Bytes, false, ""},
    };
    for (const auto& c : cases) {
        const std::string body(c.size, 'x');
        FakeHttpServer server("127.0.0.12", [&](const FakeRequest&) {
            return FakeReply{200, {}, body, c.declared, false, {}};
        });
        auto response = http_request(get(server.origin() + "/page", c.kind, kLargeBodyTime));
        ASSERT_TRUE(response) << c.what << ": " << response.error().message();
        EXPECT_EQ(response->status, 200) << c.what;
        EXPECT_EQ(!response->body_error, c.body_ok) << c.what;
        // take_bytes yields either the body or its error, so both outcomes are checked on it.
        auto bytes = response->take_bytes();
        EXPECT_EQ(static_cast<bool>(bytes), c.body_ok) << c.what;
        if (bytes) { EXPECT_EQ(bytes->size(), c.size) << c.what; }
        if (!bytes && *c.error) {
            // Rebuilds host:port of the fake from its origin, taking the port after the last
            // colon, because the failure message names the address that was used.
            const std::string address = "127.0.0.12:" + server.origin().substr(server.origin().rfind(':') + 1);
            EXPECT_EQ(bytes.error().message(), transport_failure_message(TransportFault::AnswerTooLong, address, c.error))
                << c.what;
        }
        // A body that could not be read gives no text either.
        if (!bytes) { EXPECT_FALSE(response->text()) << c.what; }
    }
}

// The timeout bounds the whole exchange, not just connecting and headers: the fake sends the
// headers and 4 of 100 announced bytes, then stalls. Within 300 ms the client still returns a
// response, and its body_error mentions the time-out.
TEST(HttpClient, TheOverallTimeoutCoversTheWholeResponse) {
    const struct { const char* what; FakeReply reply; bool response; } cases[] = {
        // Headers and part of the body arrive, the rest never does.
        {"body stalls", {200, {}, "part", 100, true, {}}, true},
    };
    for (const auto& c : cases) {
        FakeHttpServer server("127.0.0.13", [&](const FakeRequest&) { return c.reply; });
        auto response = http_request(get(server.origin() + "/slow", BodyKind::Bytes, std::chrono::milliseconds(300)));
        ASSERT_EQ(static_cast<bool>(response), c.response) << c.what;
        ASSERT_TRUE(response->body_error) << c.what;
        EXPECT_NE(response->body_error->message().find("timed out"), std::string::npos)
            << response->body_error->message();
    }
}

// Each request is wrong in one way: a scheme other than http (https included), a missing scheme or
// host, a space or NUL in the path, a zero timeout, CR LF in a header value, a space in a header
// name or in the method.
TEST(HttpClient, RefusesUnusableRequestsBeforeAnyConnection) {
    FakeHttpServer server("127.0.0.14", [](const FakeRequest&) { return FakeReply{}; });
    const std::string origin = server.origin();
    const struct { const char* what; HttpRequest request; } cases[] = {
        {"https", get("https://127.0.0.14:" + std::to_string(server.port()) + "/")},
        {"ftp", get("ftp://127.0.0.14/")},
        {"no scheme", get("127.0.0.14/x")},
        {"space", get(origin + "/a b")},
        {"not a url", get("http://")},
        {"nul", get(origin + std::string("/a\0b", 4))},
        {"no timeout", get(origin + "/", BodyKind::Text, std::chrono::milliseconds(0))},
        {"header injection", [&] { auto r = get(origin + "/"); r.headers = {{"X", "a\r\nHost: evil"}}; return r; }()},
        {"bad header name", [&] { auto r = get(origin + "/"); r.headers = {{"X Y", "a"}}; return r; }()},
        {"bad method", [&] { auto r = get(origin + "/"); r.method = "GET /x"; return r; }()},
    };
    for (const auto& c : cases) EXPECT_FALSE(http_request(c.request)) << c.what;
    // The https case targets this server's own port, so an empty log means the client refused it
    // up front rather than after connecting.
    EXPECT_TRUE(server.requests().empty());
}

// The server is destroyed at the end of the inner block, which leaves an origin whose port has no
// listener; the call must fail with a non-empty message.
TEST(HttpClient, AConnectionThatNobodyAcceptsIsAnError) {
    std::string origin;
    {
        FakeHttpServer closed("127.0.0.15", [](const FakeRequest&) { return FakeReply{}; });
        origin = closed.origin();
    }
    auto response = http_request(get(origin + "/"));
    ASSERT_FALSE(response);
    EXPECT_FALSE(response.error().message().empty());
}

// One HttpAgent sends all four requests, and each is checked against the last recorded one:
// method, target, exact body, given headers, no Expect header even for the 5000-byte body, and no
// Content-Type unless the caller supplied one.
TEST(HttpClient, SendsMethodHeadersAndBodyAsGiven) {
    FakeHttpServer server("127.0.0.16", [](const FakeRequest&) { return FakeReply{}; });
    const struct {
        const char* method;
        std::vector<HttpHeader> headers;
        std::string body;
        std::optional<std::string> content_type;
    } cases[] = {
        {"POST", {{"Content-Type", "text/xml"}}, std::string(5000, 'b'), "text/xml"},
        {"POST", {}, "x", std::nullopt},
        {"DELETE", {}, "", std::nullopt},
        {"GET", {{"X-Test", "1"}}, "", std::nullopt},
    };
    HttpAgent agent(kGenerous);
    for (const auto& c : cases) {
        auto response = agent.request(c.method, server.origin() + "/r", c.headers, c.body, BodyKind::Text);
        ASSERT_TRUE(response) << c.method << ": " << response.error().message();
        const FakeRequest seen = server.requests().back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.target, "/r");
        EXPECT_EQ(seen.body, c.body);
        EXPECT_EQ(seen.header("Expect"), nullptr);
        const std::string* type = seen.header("Content-Type");
        // Turns a missing header into nullopt so it compares directly with the expected type.
        EXPECT_EQ(type == nullptr ? std::nullopt : std::optional<std::string>(*type), c.content_type) << c.method;
        for (const auto& h : c.headers) {
            ASSERT_NE(seen.header(h.name), nullptr);
            EXPECT_EQ(*seen.header(h.name), h.value);
        }
    }
    // Exactly one recorded request per case: nothing was sent twice.
    EXPECT_EQ(server.requests().size(), std::size(cases));
}

// Uses text() with no network. Valid UTF-8 passes unchanged, and an invalid sequence becomes
// U+FFFD (EF BF BD), both for a stray 0xFF and for a lead byte 0xC5 cut off at the end.
TEST(HttpClient, TextBodiesAreMadeUtf8) {
    const struct { std::string body; std::string text; } cases[] = {
        {"Tarayıcı", "Tarayıcı"},
        {"a\xff" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC5", "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        HttpResponse response;
        response.body.assign(c.body.begin(), c.body.end());
        EXPECT_EQ(response.text().value(), c.text);
    }
}

// The cases fix the precedence: ALL beats HTTPS, which beats HTTP. ALL_PROXY beats all_proxy and
// HTTP_PROXY beats http_proxy, and an empty value counts as unset. NO_PROXY beats no_proxy and is
// returned even without a proxy; FTP_PROXY and SOCKS_PROXY are ignored.
TEST(HttpProxy, TheFirstSetVariableOfTheListWinsAndNoProxyIsKept) {
    using Env = std::map<std::string, std::string, std::less<>>;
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
    // Saves and unsets every listed variable first, then sets the given ones, so the test sees
    // only what it asks for, whatever the caller's environment holds.
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> values) {
        for (const char* name : kNames) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values) ::setenv(name, value, 1);
    }
    // Puts back each saved value and unsets the names that were absent before.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    // Only these names are saved, cleared and restored.
    static constexpr const char* kNames[] = {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy",
                                             "HTTP_PROXY", "http_proxy", "NO_PROXY", "no_proxy"};
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Shared by both fakes in the proxy test; FakeReply's default status is what the test checks as
// 200.
FakeReply answer_ok(const FakeRequest&) {
    FakeReply reply;
    reply.body = "ok";
    return reply;
}

// Each case sets the environment, requests the device URL and counts which server received it.
// Through the proxy the request target is the full absolute URL; sent directly it is only the
// path. NO_PROXY naming the device's address forces a direct request, while a non-matching
// no_proxy does not.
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
    // Running totals, because both servers keep their requests across cases.
    std::size_t proxied = 0;
    std::size_t direct = 0;
    for (const auto& c : cases) {
        std::vector<std::pair<const char*, const char*>> values;
        for (const auto& [name, value] : c.env) values.emplace_back(name, value.c_str());
        // Built empty only to save and clear the proxy variables. The case's own values are set on
        // the next line, and the destructor undoes them at the end of the iteration.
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
        if (c.through_proxy) { EXPECT_EQ(proxy.requests().back().target, device_url); }
        else { EXPECT_EQ(device.requests().back().target, "/eSCL/ScannerStatus"); }
    }
}

// Plain names (with underscores and hyphens), dotted IPv4 and bracketed IPv6 pass. Slash, @, port,
// query, fragment, spaces, CR LF, non-ASCII, unbracketed or unbalanced IPv6, empty brackets,
// non-addresses in brackets and names over 253 characters are refused.
TEST(HttpUrl, UsableHostsAreNamesIpv4AndBracketedIpv6) {
    const struct { std::string host; bool usable; } cases[] = {
        {"192.168.1.20", true},
        {"scanner.local", true},
        {"my_printer-2.lan", true},
        {"[fe80::1]", true},
        {"[::ffff:10.0.0.1]", true},
        {"", false},
        {"evil.com/x", false},
        {"user@host", false},
        {"host:8080", false},
        {"host?x", false},
        {"host#x", false},
        {"ho st", false},
        {"host\r\nX: y", false},
        {"tarayıcı", false},
        {"fe80::1", false},
        {"[fe80::1", false},
        {"[]", false},
        {"[host]", false},
        {std::string(254, 'a'), false},
        {std::string(253, 'a'), true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_usable_host(c.host), c.usable) << c.host;
}

}  // namespace
}  // namespace kavrin::scanner
