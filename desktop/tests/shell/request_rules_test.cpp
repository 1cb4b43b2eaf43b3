/*
 * Tests the request rules as plain functions, with no server running. host_allowed, check_call and
 * check_asset judge a sender by its host, origin, fetch site and key. decide_head turns a whole
 * request head into a refusal status and a body limit. The percent and target helpers split
 * request targets and decode them. Each test runs a table of inputs against expected results and
 * names the case that fails.
 */
#include <gtest/gtest.h>

#include "shell/request_rules.hpp"

namespace kavrin::shell {
namespace {

// Every case is judged against this port. Each host case below differs from it in one detail.
constexpr std::uint16_t kPort = 47110;
// A 20-character key. The wrong key below changes only the case of its last letter.
constexpr std::string_view kKey = "HelloWorldHelloWorld";

TEST(ShellRequestRules, OnlyTheExactLoopbackHostIsServed) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"127.0.0.1:47110", true},   {"127.0.0.1", false},         {"localhost:47110", false},
        {"127.0.0.1:47111", false},  {"127.0.0.1:047110", false},  {"[::1]:47110", false},
        {"evil.invalid:47110", false}, {"", false},                {"127.0.0.1:47110 ", false},
    };
    for (const auto& [host, allowed] : cases) EXPECT_EQ(host_allowed(host, kPort), allowed) << host;
}

TEST(ShellRequestRules, CallsNeedOurHostOriginSiteAndKey) {
    struct Case {
        std::string name;
        Credentials sender;
        Gate gate;
    };
    const std::string key(kKey);
    // Credentials are given as host, origin, fetch site and key, with one thing wrong per case. An
    // https origin on the same host and port is still foreign. Fetch site none is accepted but
    // same-site is not, and an empty key counts as missing rather than wrong.
    const std::vector<Case> cases = {
        {"all right", {"127.0.0.1:47110", "http://127.0.0.1:47110", "same-origin", key}, Gate::allowed},
        {"no origin and no site (a program)", {"127.0.0.1:47110", std::nullopt, std::nullopt, key}, Gate::allowed},
        {"typed address", {"127.0.0.1:47110", std::nullopt, "none", key}, Gate::allowed},
        {"foreign host", {"localhost:47110", std::nullopt, std::nullopt, key}, Gate::wrong_host},
        {"foreign origin", {"127.0.0.1:47110", "https://attacker.invalid", std::nullopt, key}, Gate::foreign_origin},
        {"origin null", {"127.0.0.1:47110", "null", std::nullopt, key}, Gate::foreign_origin},
        {"origin https", {"127.0.0.1:47110", "https://127.0.0.1:47110", std::nullopt, key}, Gate::foreign_origin},
        {"cross-site", {"127.0.0.1:47110", std::nullopt, "cross-site", key}, Gate::foreign_site},
        {"same-site", {"127.0.0.1:47110", std::nullopt, "same-site", key}, Gate::foreign_site},
        {"no key", {"127.0.0.1:47110", std::nullopt, std::nullopt, std::nullopt}, Gate::missing_key},
        {"empty key", {"127.0.0.1:47110", std::nullopt, std::nullopt, ""}, Gate::missing_key},
        {"wrong key", {"127.0.0.1:47110", std::nullopt, std::nullopt, "HelloWorldHelloWorlD"}, Gate::wrong_key},
    };
    for (const Case& c : cases) EXPECT_EQ(check_call(c.sender, kKey, kPort), c.gate) << c.name;
    // Images need no key but the same origin rules.
    EXPECT_EQ(check_asset({"127.0.0.1:47110", std::nullopt, "same-origin", std::nullopt}, kPort), Gate::allowed);
    // A cross-site fetch is refused for an image just as it is for a call.
    EXPECT_EQ(check_asset({"127.0.0.1:47110", std::nullopt, "cross-site", std::nullopt}, kPort), Gate::foreign_site);
}

TEST(ShellRequestRules, TheHeadAloneDecidesAndBoundsTheBody) {
    const std::string key(kKey);
    const std::string host = "127.0.0.1:47110";
    struct Case {
        const char* name;
        RequestHead head;
        int status;  // 0: let through
        std::size_t body_limit;
    };
    // Each head gives method, target, whether it asks for a socket upgrade, credentials and, last,
    // whether credentials were repeated. Of these cases, only the accepted POST to /ipc/echo gets
    // kMaxCallBytes; every other head, page files included, gets a body limit of 0.
    const std::vector<Case> cases = {
        {"a call with the key", {"POST", "/ipc/echo", false, {host, std::nullopt, std::nullopt, key}}, 0, kMaxCallBytes},
        {"a call without the key", {"POST", "/ipc/echo", false, {host, std::nullopt, std::nullopt, std::nullopt}}, 403, 0},
        {"a call with another key", {"POST", "/ipc/echo", false, {host, std::nullopt, std::nullopt, "x"}}, 403, 0},
        {"a call to another host", {"POST", "/ipc/echo", false, {"localhost:47110", std::nullopt, std::nullopt, key}}, 421, 0},
        {"repeated credentials", {"POST", "/ipc/echo", false, {host, std::nullopt, std::nullopt, key}, true}, 400, 0},
        {"the socket with the key", {"GET", "/ipc?key=x", true, {host, std::nullopt, std::nullopt, key}}, 0, 0},
        {"the socket without it", {"GET", "/ipc", true, {host, std::nullopt, std::nullopt, std::nullopt}}, 403, 0},
        {"a socket elsewhere", {"GET", "/other", true, {host, std::nullopt, std::nullopt, key}}, 404, 0},
        {"a page file", {"GET", "/", false, {host, std::nullopt, std::nullopt, std::nullopt}}, 0, 0},
        {"a POST that is no call", {"POST", "/upload", false, {host, std::nullopt, std::nullopt, key}}, 0, 0},
    };
    // Expected codes: 403 for a missing or wrong key, 421 for a foreign host, 400 for repeated
    // credentials, and 404 for an upgrade anywhere but /ipc. In the socket case the query holds
    // key=x, yet the head passes on the key in its credentials.
    for (const Case& c : cases) {
        const HeadDecision decision = decide_head(c.head, key, kPort);
        EXPECT_EQ(decision.refusal ? decision.refusal->status : 0, c.status) << c.name;
        EXPECT_EQ(decision.body_limit, c.body_limit) << c.name;
    }
}

TEST(ShellRequestRules, PercentDecodingIsStrict) {
    // A + stays a +, and hex digits of either case decode. A cut or non-hex escape gives nullopt,
    // %00 gives a single NUL byte, and empty input gives an empty string.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"abc", "abc"},
        {"%2Fhome%2Fay%C5%9Fe", "/home/ayşe"},
        {"a+b", "a+b"},
        {"%2e%2E", ".."},
        {"%", std::nullopt},
        {"%2", std::nullopt},
        {"%zz", std::nullopt},
        {"%00", std::string(1, '\0')},
        {"", ""},
    };
    for (const auto& [text, decoded] : cases) EXPECT_EQ(percent_decode(text), decoded) << text;
    // A space becomes %20, not +. The characters ~ - . _ are kept, and every other listed
    // character is escaped, the bytes of ş included.
    EXPECT_EQ(percent_encode("/home/ayşe a&b=c#d%e+f~-._"), "%2Fhome%2Fay%C5%9Fe%20a%26b%3Dc%23d%25e%2Bf~-._");
    // Encoding and then decoding returns the original text, % itself included.
    EXPECT_EQ(percent_decode(percent_encode("k&<>()%?/")), "k&<>()%?/");
}

TEST(ShellRequestRules, TargetsSplitIntoPathAndQuery) {
    // The target splits at the ?. query_param matches a name and percent-decodes its value, so
    // a%26b comes back as a&b.
    const Target target = split_target("/ipc?key=a%26b&x=1");
    EXPECT_EQ(target.path, "/ipc");
    EXPECT_EQ(target.query, "key=a%26b&x=1");
    EXPECT_EQ(query_param(target.query, "key"), "a&b");
    EXPECT_EQ(query_param(target.query, "x"), "1");
    // A name must be equal, not a prefix: ke does not find key.
    EXPECT_EQ(query_param(target.query, "ke"), std::nullopt);
    // A name with no = has an empty value. A value with a bad escape gives nullopt rather than raw
    // text.
    EXPECT_EQ(query_param("key", "key"), "");
    EXPECT_EQ(query_param("key=%zz", "key"), std::nullopt);
    // A target without ? has an empty query.
    EXPECT_EQ(split_target("/asset/x").query, "");
}

}  // namespace
}  // namespace kavrin::shell
