#include <gtest/gtest.h>

#include <map>

#include "net/proxy.hpp"

namespace kavrin::net {
namespace {

EnvLookup env(std::map<std::string, std::string> values) {
    return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
        auto found = values.find(std::string(name));
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

TEST(ChooseProxy, EnvironmentFirstUsableWinsThenSystemSetting) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::optional<std::string> system;
        ProxyChoice expected;
    };
    const Case cases[] = {
        {"nothing set", {}, std::nullopt, {}},
        {"ALL_PROXY before HTTPS_PROXY", {{"ALL_PROXY", "http://a:1"}, {"HTTPS_PROXY", "http://b:2"}}, std::nullopt, {"http://a:1", ""}},
        {"lower case counts", {{"https_proxy", "b:3128"}}, std::nullopt, {"b:3128", ""}},
        {"unusable ALL_PROXY passed over", {{"ALL_PROXY", "ftp://x:1"}, {"HTTP_PROXY", "http://c:8080"}}, std::nullopt, {"http://c:8080", ""}},
        {"empty value passed over", {{"ALL_PROXY", ""}, {"http_proxy", "http://c:8080"}}, std::nullopt, {"http://c:8080", ""}},
        {"NO_PROXY before no_proxy", {{"HTTP_PROXY", "http://c:1"}, {"NO_PROXY", "a.com"}, {"no_proxy", "b.com"}}, std::nullopt, {"http://c:1", "a.com"}},
        {"neither usable: the system setting", {{"ALL_PROXY", "ftp://x"}, {"HTTP_PROXY", "bad host"}, {"NO_PROXY", "a.com"}}, "http://sys:8080", {"http://sys:8080", ""}},
        {"environment beats system", {{"HTTP_PROXY", "http://c:1"}}, "http://sys:8080", {"http://c:1", ""}},
        {"unusable system setting: none", {}, "socks9://x", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(choose_proxy(env(c.environment), c.system), c.expected) << c.name;
}

SettingValue number(std::vector<std::uint8_t> bytes, SettingValue::Type type = SettingValue::Type::Number32) {
    SettingValue value;
    value.type = type;
    value.bytes = std::move(bytes);
    return value;
}

SettingValue text(std::u16string units) {
    SettingValue value;
    value.type = SettingValue::Type::Text;
    value.text = std::move(units);
    return value;
}

TEST(ProxyFromSetting, ReadsTheTwoValuesAsTheSettingsStoreKeepsThem) {
    const SettingValue on = number({1, 0, 0, 0});
    struct Case {
        const char* name;
        ProxySettingValues values;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"http then https entry: the https one", {on, text(u"http=h1:80;https=h2:443")}, "http://h2:443"},
        {"ftp and http with blanks", {on, text(u"ftp=f:21 ; http=h1:80 ")}, "http://h1:80"},
        {"only socks", {on, text(u"socks=s:1080")}, std::nullopt},
        {"capital entry name does not count", {on, text(u"HTTPS=h2:443")}, std::nullopt},
        {"bare host and port", {on, text(u"  proxy.okul:3128  ")}, "http://proxy.okul:3128"},
        {"address with scheme unchanged", {on, text(u"https://p:8443")}, "https://p:8443"},
        {"switched off", {number({0, 0, 0, 0}), text(u"p:1")}, std::nullopt},
        {"big-endian number", {number({0, 0, 0, 1}, SettingValue::Type::Number32BigEndian), text(u"p:1")}, "http://p:1"},
        {"enable stored as text", {text(u"1"), text(u"p:1")}, std::nullopt},
        {"enable of 8 bytes", {number({1, 0, 0, 0, 0, 0, 0, 0}), text(u"p:1")}, std::nullopt},
        {"enable missing", {std::nullopt, text(u"p:1")}, std::nullopt},
        {"server missing", {on, std::nullopt}, std::nullopt},
        {"server blank", {on, text(u"   ")}, std::nullopt},
        {"server not text", {on, number({1, 2, 3, 4})}, std::nullopt},
        {"server not decodable", {on, text(std::u16string(1, char16_t(0xD800)) + u"p:1")}, std::nullopt},
        {"terminating NUL dropped", {on, text(std::u16string(u"vekil:8080") + char16_t(0))}, "http://vekil:8080"},
        {"non-ASCII host decoded", {on, text(u"şube:80")}, "http://şube:80"},
    };
    for (const auto& c : cases) EXPECT_EQ(proxy_from_setting(c.values), c.expected) << c.name;
}

TEST(SystemProxy, LinuxKeepsNoSuchSetting) { EXPECT_EQ(system_proxy(), std::nullopt); }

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

}  // namespace
}  // namespace kavrin::net
