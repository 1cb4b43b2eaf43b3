#include <gtest/gtest.h>

#include <map>

#include "common/http_client.hpp"

namespace kavrin::http {
namespace {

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

TEST(MaskProxyCredentials, HidesUserAndPasswordOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://ali:gizli@vekil:8080", "http://***@vekil:8080"},
        {"http://ali@vekil:8080/yol", "http://***@vekil:8080/yol"},
        {"ali:gizli@vekil:8080", "***@vekil:8080"},
        {"http://vekil:8080", "http://vekil:8080"},
        {"http://vekil:8080/a@b", "http://vekil:8080/a@b"},
        {"http://a:p@ss@vekil:1", "http://***@vekil:1"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(mask_proxy_credentials(input), expected) << input;
}

TEST(HttpUrl, OriginsComparableAcrossSpellings) {
    const struct { const char* url; std::optional<Origin> origin; } cases[] = {
        {"https://API.Kavrin.test/v1", Origin{"https", "api.kavrin.test", "443"}},
        {"https://api.kavrin.test:8443", Origin{"https", "api.kavrin.test", "8443"}},
        {"http://10.0.0.5/x", Origin{"http", "10.0.0.5", "80"}},
        {"ftp://files.test/a", Origin{"ftp", "files.test", "21"}},
        {"/v1/forms", std::nullopt},
        {"https://", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(url_origin(c.url), c.origin) << c.url;
}

TEST(ProxyVariables, TheFirstAcceptedValueWithItsName) {
    const std::map<std::string, std::string> values = {{"ALL_PROXY", ""}, {"https_proxy", "h:1"}, {"HTTP_PROXY", "p:2"}};
    const EnvLookup lookup = [&values](std::string_view name) -> std::optional<std::string> {
        auto found = values.find(std::string(name));
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    const auto set = [](const std::string& value) { return !value.empty(); };
    const auto any = [](const std::string&) { return true; };
    const auto found = first_variable(lookup, kProxyVariables, set);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "https_proxy");
    EXPECT_EQ(found->value, "h:1");
    ASSERT_TRUE(first_variable(lookup, kProxyVariables, any));
    EXPECT_EQ(first_variable(lookup, kProxyVariables, any)->name, "ALL_PROXY");
    EXPECT_FALSE(first_variable(lookup, kNoProxyVariables, any));
}

}  // namespace
}  // namespace kavrin::http
