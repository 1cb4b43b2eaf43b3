// Reading the update endpoint's release description.

#include <gtest/gtest.h>

#include "update/release.hpp"

namespace kavrin::update {
namespace {

// Checks read_release, update_info_json and check_address. read parses the text, expecting valid
// JSON, and hands the value and optional kind to read_release. The cases show how read_release
// chooses its entry: the top-level url and signature, or else the linux-x86_64 entry under
// `platforms`. With kind "appimage" the -appimage entry is used only if it carries a signature.
// Each missing or mistyped field fails with its own message. update_info_json writes version then
// notes, with null when there are none, and check_address appends the version percent-encoded to a
// fixed path.
Result<Release> read(std::string_view text, std::optional<std::string_view> kind = std::nullopt) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    return read_release(*value, kind);
}

TEST(Release, ChoosesTheEntryOfThisSystem) {
    struct Case {
        const char* text;
        std::optional<std::string_view> kind;
        const char* url;  // null: the read fails with `failure`
        const char* failure;
    };
    // A null url means the read must fail with exactly the given message.
    const Case cases[] = {
        {R"({"version":"1.0.0","url":"https://a/k","signature":"s"})", std::nullopt, "https://a/k", nullptr},
        {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://w","signature":"s"},
            "linux-x86_64":{"url":"https://l","signature":"s"}}})", std::nullopt, "https://l", nullptr},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64-appimage":{"url":"https://k","signature":"s"},
            "linux-x86_64":{"url":"https://l","signature":"s"}}})", "appimage", "https://k", nullptr},
        {R"({"version":"1.0.0","platforms":{"linux-x86_64-appimage":{"url":"https://k"},
            "linux-x86_64":{"url":"https://l","signature":"s"}}})", "appimage", "https://l", nullptr},
        {R"({"version":"1.0.0","platforms":{"windows-x86_64":{"url":"https://w","signature":"s"}}})", std::nullopt,
         nullptr, "the platform `linux-x86_64` was not found on the response `platforms` object"},
        {R"({"version":"1.0.0","signature":"s"})", std::nullopt, nullptr,
         "the `url` field was not set on the updater response"},
        {R"({"version":"1.0.0","url":"https://a"})", std::nullopt, nullptr,
         "the `signature` field was not set on the updater response"},
        {R"({"url":"https://a","signature":"s"})", std::nullopt, nullptr,
         "the `version` field was not set on the updater response"},
        {R"({"version":1,"url":"https://a","signature":"s"})", std::nullopt, nullptr, "`version` alanı metin değil"},
        {R"([])", std::nullopt, nullptr, "güncelleme yanıtı bir JSON nesnesi değil"},
    };
    for (const Case& one : cases) {
        auto release = read(one.text, one.kind);
        if (one.url != nullptr) {
            ASSERT_TRUE(release) << one.text << ": " << release.error().message();
            EXPECT_EQ(release->url, one.url);
        } else {
            ASSERT_FALSE(release) << one.text;
            EXPECT_EQ(release.error().message(), one.failure);
        }
    }
}

TEST(Release, UpdateInfoHasVersionThenNotes) {
    auto with_notes = read(R"({"version":"1.0.0","notes":"Yeni \"özellikler\"","url":"u","signature":"s"})");
    // pub_date is read but left out of the info text.
    auto without = read(R"({"version":"1.0.0","url":"u","signature":"s","pub_date":"2026-01-01T00:00:00Z"})");
    EXPECT_EQ(update_info_json(*with_notes), R"({"version":"1.0.0","notes":"Yeni \"özellikler\""})");
    EXPECT_EQ(update_info_json(*without), R"({"version":"1.0.0","notes":null})");
}

TEST(Release, CheckAddressFillsTheEndpointVariables) {
    EXPECT_EQ(check_address("https://api.test", "0.9.5"), "https://api.test/v1/updates/linux/x86_64/0.9.5");
    // '+' and '/' in the version are encoded as %2B and %2F, so the version stays one path
    // segment, while '-' and '.' are kept.
    EXPECT_EQ(check_address("https://api.test", "1.0.0-rc.1+b/2"), "https://api.test/v1/updates/linux/x86_64/1.0.0-rc.1%2Bb%2F2");
}

}  // namespace
}  // namespace kavrin::update
