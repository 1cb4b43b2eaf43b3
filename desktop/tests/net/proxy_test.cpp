#include <gtest/gtest.h>

#include <cstdlib>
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
    for (const auto& c : cases) {
        ProxySources sources{env(c.environment), {}};
        if (c.system) sources.desktop = [system = *c.system](const std::string&) { return DesktopAnswer({system}); };
        EXPECT_EQ(choose_proxy(sources, "https://api.kavrin.test").choice, c.expected) << c.name;
    }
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

TEST(ChooseProxy, TheEnvironmentFirstThenTheDesktopsAnswer) {
    const std::string url = "https://api.kavrin.test";
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::optional<DesktopAnswer> desktop;  // none: no desktop source at all
        ProxyDecision expected;
        bool desktop_asked;
    };
    using List = std::vector<std::string>;
    const auto from_desktop = [](std::string proxy) {
        return ProxyDecision{ProxyChoice{std::move(proxy), ""}, ProxySource::Desktop, ""};
    };
    const Case cases[] = {
        {"environment set: the desktop is not asked", {{"HTTPS_PROXY", "http://e:1"}, {"no_proxy", "a.com"}},
         DesktopAnswer(List{"http://d:2"}), {{"http://e:1", "a.com"}, ProxySource::Environment, "HTTPS_PROXY"}, false},
        {"lower-case variable named as set", {{"http_proxy", "e:8080"}}, DesktopAnswer(List{"http://d:2"}),
         {{"e:8080", ""}, ProxySource::Environment, "http_proxy"}, false},
        {"unusable environment: the desktop's proxy, no bypass list", {{"ALL_PROXY", "ftp://x"}, {"NO_PROXY", "a.com"}},
         DesktopAnswer(List{"http://vekil.okul:3128"}), from_desktop("http://vekil.okul:3128"), true},
        {"desktop socks5 proxy", {}, DesktopAnswer(List{"socks5://s:1080"}), from_desktop("socks5://s:1080"), true},
        {"direct:// is none", {}, DesktopAnswer(List{"direct://"}), {}, true},
        {"direct:// before a proxy is none", {}, DesktopAnswer(List{"direct://", "http://d:2"}), {}, true},
        {"a PAC script that could not be run is none", {}, DesktopAnswer(List{"pac+http://wpad.okul/wpad.dat"}), {}, true},
        {"automatic discovery that could not be run is none", {}, DesktopAnswer(List{"wpad://"}), {}, true},
        {"a generic socks entry is passed over", {}, DesktopAnswer(List{"socks://s:1080", "http://d:2"}),
         from_desktop("http://d:2"), true},
        {"an empty answer is none", {}, DesktopAnswer(List{}), {}, true},
        {"libproxy unavailable is none", {}, DesktopAnswer(std::nullopt), {}, true},
        {"no desktop source", {}, std::nullopt, {}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> asked;
        ProxySources sources{env(c.environment), {}};
        if (c.desktop) {
            sources.desktop = [&asked, answer = *c.desktop](const std::string& address) {
                asked.push_back(address);
                return answer;
            };
        }
        EXPECT_EQ(choose_proxy(sources, url), c.expected) << c.name;
        EXPECT_EQ(asked, c.desktop_asked ? std::vector<std::string>{url} : std::vector<std::string>{}) << c.name;
    }
}

// Sets environment variables for one scope and puts the old values back.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::map<std::string, std::optional<std::string>> values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old == nullptr ? std::nullopt : std::optional<std::string>(old));
            set(name, value);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) set(name, value);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    static void set(const std::string& name, const std::optional<std::string>& value) {
        if (value) ::setenv(name.c_str(), value->c_str(), 1);
        else ::unsetenv(name.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// libproxy itself, held to its environment reader (no desktop settings, no
// PAC script, so nothing is looked up or fetched) with a proxy always set:
// without one it would go on to discover a PAC script on the network.
TEST(SystemProxy, LibproxyAnswersWithTheProxyItReadsOrDirect) {
    struct Case {
        const char* name;
        std::string url;
        std::optional<std::string> no_proxy;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"the configured proxy", "https://127.0.0.1:47457/health", std::nullopt, {"http://127.0.0.1:3128"}},
        {"a host it bypasses: direct", "https://127.0.0.2:47457/health", "127.0.0.2", {"direct://"}},
    };
    for (const auto& c : cases) {
        const ScopedEnvironment environment({{"PX_CONFIG_ORDER", "config_envvar"},
                                             {"https_proxy", "http://127.0.0.1:3128"},
                                             {"HTTPS_PROXY", std::nullopt},
                                             {"no_proxy", c.no_proxy},
                                             {"NO_PROXY", std::nullopt}});
        EXPECT_EQ(system_proxy(c.url), DesktopAnswer(c.expected)) << c.name;
    }
}

}  // namespace
}  // namespace kavrin::net
