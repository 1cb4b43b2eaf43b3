/*
 * Checks the URL helpers that need no network: which host strings may be placed in a URL, how one
 * path segment is percent-encoded, and how host and path are taken from an absolute URL.
 */
#include <gtest/gtest.h>

#include "scanner/http_client.hpp"

namespace kavrin::scanner {
namespace {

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

// Other characters become %XX per UTF-8 byte, in upper-case hex, while ":", "@" and the
// sub-delimiters stay. "." and ".." are escaped whole so they cannot act as dot segments, but
// "..." is kept.
TEST(HttpUrl, PathSegmentsArePercentEncoded) {
    const struct { std::string in; std::string out; } cases[] = {
        {"eSCL", "eSCL"},
        {"a b", "a%20b"},
        {"x?y#z", "x%3Fy%23z"},
        {"100%", "100%25"},
        {"a/b", "a%2Fb"},
        {".", "%2E"},
        {"..", "%2E%2E"},
        {"...", "..."},
        {"v1.2~_-", "v1.2~_-"},
        {"k=v;p:q@r!$&'()*+,", "k=v;p:q@r!$&'()*+,"},
        {"ş", "%C5%9F"},
        {std::string("a\0b", 3), "a%00b"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(encode_path_segment(c.in), c.out) << c.in;
}

// url_host keeps the host as written, brackets and letter case included, and drops userinfo and
// port. url_path drops query and fragment and gives "/" when no path follows. Relative, empty,
// host-less or space-containing URLs give nullopt for both.
TEST(HttpUrl, HostAndPathOfAbsoluteUrls) {
    const struct { const char* url; std::optional<std::string> host; std::optional<std::string> path; } cases[] = {
        {"http://10.0.0.5:8080/eSCL/ScanJobs/1", "10.0.0.5", "/eSCL/ScanJobs/1"},
        {"http://Scanner.Local/x?y=1#f", "Scanner.Local", "/x"},
        {"https://10.0.0.5", "10.0.0.5", "/"},
        {"http://user:pw@10.0.0.5/a", "10.0.0.5", "/a"},
        {"http://[fe80::1]:80/a", "[fe80::1]", "/a"},
        {"http://", std::nullopt, std::nullopt},
        {"/eSCL/ScanJobs/1", std::nullopt, std::nullopt},
        {"http://host name/a", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(url_host(c.url), c.host) << c.url;
        EXPECT_EQ(url_path(c.url), c.path) << c.url;
    }
}

}  // namespace
}  // namespace kavrin::scanner
