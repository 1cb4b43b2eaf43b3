/*
 * Tests the invocation key helpers: Z85 encoding of bytes, drawing a fresh random key for each
 * launch, and comparing a given key with the expected one.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "shell/invoke_key.hpp"

namespace kavrin::shell {
namespace {

// Holds the 85 characters a drawn key may contain; any other character fails the check below.
constexpr std::string_view kAlphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

TEST(ShellInvokeKey, Z85EncodesGroupsOfFourBytesBigEndian) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    const std::vector<Case> cases = {
        {{0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B}, "HelloWorld"},  // the example of ZeroMQ RFC 32
        {{0, 0, 0, 0}, "00000"},
        {{0xff, 0xff, 0xff, 0xff}, "%nSc0"},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(z85_encode(c.bytes), c.text);
}

TEST(ShellInvokeKey, EveryLaunchDrawsAFreshTwentyCharacterKey) {
    std::set<std::string> keys;
    for (int i = 0; i < 50; ++i) {
        Result<std::string> key = draw_invoke_key();
        ASSERT_TRUE(key);
        EXPECT_EQ(key->size(), kInvokeKeyChars);
        EXPECT_EQ(key->find_first_not_of(kAlphabet), std::string::npos) << *key;
        keys.insert(*key);
    }
    // All fifty draws must differ, since any repeat would leave the set smaller.
    EXPECT_EQ(keys.size(), 50u);
}

TEST(ShellInvokeKey, KeysCompareWholeAndExact) {
    const std::string key = "HelloWorldHelloWorld";
    const std::vector<std::pair<std::string, bool>> cases = {
        {key, true},
        {"helloWorldHelloWorld", false},
        {"HelloWorldHelloWorlD", false},
        {"HelloWorldHelloWorl", false},
        {key + "H", false},
        {"", false},
    };
    // Any difference in case, in the last character or in length makes keys_equal false, so only
    // the whole exact key matches.
    for (const auto& [given, equal] : cases) EXPECT_EQ(keys_equal(given, key), equal) << given;
}

}  // namespace
}  // namespace kavrin::shell
