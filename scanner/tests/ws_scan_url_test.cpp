/*
 * Tests parse_service_url, which splits a plain http URL into host, port and root path, and
 * service_url, which builds such a URL back from a device record. Parsing takes only lowercase
 * http with a bare host or a bracketed IPv6 literal. It accepts an optional decimal port up to
 * 65535, defaulting to 80, and trims slashes around the root. Everything else is refused with a
 * message that repeats the input. Building trims outer slashes, percent-encodes characters that
 * would reshape the URL, and refuses a host that is not bare.
 */
#include "scanner/ws_scan_url.hpp"

#include <gtest/gtest.h>

namespace kavrin::scanner {
namespace {

// An empty expected value marks a URL that must be refused.
struct ServiceUrlCase {
    const char* url;
    std::optional<ServiceAddress> expected;
};

TEST(ParseServiceUrl, SplitsHostPortAndRoot) {
    // Doubled slashes collapse, so "//a//" gives root "a". A port with a sign, no digits, letters,
    // a value above 65535 or too many digits to fit is refused. So are userinfo, an empty host and
    // a query.
    const std::vector<ServiceUrlCase> cases = {
        {"http://10.0.0.5:5358/WDP/SCAN/", ServiceAddress{"10.0.0.5", 5358, "WDP/SCAN"}},
        {"http://10.0.0.5/scan", ServiceAddress{"10.0.0.5", 80, "scan"}},
        {"http://10.0.0.5", ServiceAddress{"10.0.0.5", 80, ""}},
        {"http://10.0.0.5:80//a//", ServiceAddress{"10.0.0.5", 80, "a"}},
        {"http://scanner.local:65535/x", ServiceAddress{"scanner.local", 65535, "x"}},
        {"http://10.0.0.5:+1/x", std::nullopt},
        {"http://[fe80::1]:5358/ws", ServiceAddress{"[fe80::1]", 5358, "ws"}},
        {"http://[fe80::1]/ws", ServiceAddress{"[fe80::1]", 80, "ws"}},
        {"http://10.0.0.5:65536/x", std::nullopt},
        {"http://10.0.0.5:99999999999999999999/x", std::nullopt},
        {"https://10.0.0.5/x", std::nullopt},
        {"HTTP://10.0.0.5/x", std::nullopt},
        {"10.0.0.5:80/x", std::nullopt},
        // A host must stand in a URL as it is: these would change the request's shape.
        {"http://10.0.0.5:/x", std::nullopt},
        {"http://10.0.0.5:8a/x", std::nullopt},
        {"http://user@10.0.0.5/x", std::nullopt},
        {"http:///x", std::nullopt},
        {"http://10.0.0.5?x=1", std::nullopt},
    };
    for (const ServiceUrlCase& c : cases) {
        const auto parsed = parse_service_url(c.url);
        if (!c.expected) {
            ASSERT_FALSE(parsed) << c.url;
            // The message is a fixed prefix followed by the input exactly as given.
            EXPECT_EQ(parsed.error().message(), std::string("geçersiz servis adresi: ") + c.url);
            continue;
        }
        // The streamed message is evaluated only when the assertion fails, so error() is read only
        // when there is an error to read.
        ASSERT_TRUE(parsed) << c.url << ": " << parsed.error().message();
        EXPECT_EQ(*parsed, *c.expected) << c.url;
    }
}

TEST(ServiceUrl, BuildsFromTheRecordWithoutReshaping) {
    struct Case {
        const char* host;
        std::uint16_t port;
        const char* root;
        const char* expected;
    };
    // An empty root still gives a single slash. Space, ? and # are percent-encoded, and the dots
    // of ".." are encoded too, so the path cannot climb above the root.
    const std::vector<Case> cases = {
        {"10.0.0.5", 5358, "WDP/SCAN", "http://10.0.0.5:5358/WDP/SCAN"},
        {"10.0.0.5", 80, "/a/b/", "http://10.0.0.5:80/a/b"},
        {"10.0.0.5", 80, "", "http://10.0.0.5:80/"},
        {"scanner", 8080, "a b?c#d", "http://scanner:8080/a%20b%3Fc%23d"},
        {"10.0.0.5", 80, "../x", "http://10.0.0.5:80/%2E%2E/x"},
    };
    for (const Case& c : cases) {
        const auto url = service_url(c.host, c.port, c.root);
        ASSERT_TRUE(url) << c.host;
        EXPECT_EQ(*url, c.expected);
    }
    // A host holding a slash and a query mark would change the request, so it is refused. The
    // rfind at position 0 checks only that the message starts with the prefix.
    const auto refused = service_url("evil.example/x?", 80, "scan");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message().rfind("geçersiz servis adresi: ", 0), 0u);
}

}  // namespace
}  // namespace kavrin::scanner
