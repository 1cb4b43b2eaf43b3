/*
 * Tests standard and URL-safe base64 decoding against tables of accepted and refused texts, and
 * checks that both encoders round-trip.
 */
#include "common/base64.hpp"

#include <gtest/gtest.h>

namespace kavrin {
namespace {

TEST(Base64, StandardNeedsCanonicalPadding) {
    // The standard form needs padding to a multiple of four and zero unused bits. "Zh==" fails
    // because 'h' leaves bits set after the single byte. Extra padding, padding mid-text, '-' and
    // spaces also fail.
    const struct { const char* text; bool ok; const char* bytes; } cases[] = {
        {"", true, ""}, {"Zg==", true, "f"}, {"Zm8=", true, "fo"}, {"Zm9v", true, "foo"}, {"+/+/", true, "\xfb\xff\xbf"},
        {"Zg=", false, ""}, {"Zg", false, ""}, {"Zh==", false, ""}, {"Zm9v====", false, ""}, {"Zm=v", false, ""},
        {"Zm9-", false, ""}, {"Zm 9", false, ""},
    };
    for (const auto& c : cases) {
        auto bytes = decode_base64(c.text);
        EXPECT_EQ(static_cast<bool>(bytes), c.ok) << c.text;
        if (bytes && c.ok) {
            EXPECT_EQ(*bytes, c.bytes) << c.text;
        }
    }
}

TEST(Base64, UrlSafeIsUnpaddedAndStrict) {
    // URL-safe takes '-' and '_' in place of '+' and '/' and takes no padding. A single leftover
    // character cannot carry a whole byte, so "Z" fails.
    const struct { const char* text; bool ok; const char* bytes; } cases[] = {
        {"", true, ""}, {"Zg", true, "f"}, {"Zm8", true, "fo"}, {"-_-_", true, "\xfb\xff\xbf"},
        {"Z", false, ""}, {"Zh", false, ""}, {"Zg==", false, ""}, {"+/+/", false, ""}, {"Zm9v\n", false, ""},
        {"Zm 9v", false, ""},
    };
    for (const auto& c : cases) {
        auto bytes = decode_base64url(c.text);
        EXPECT_EQ(static_cast<bool>(bytes), c.ok) << c.text;
        if (bytes && c.ok) {
            EXPECT_EQ(*bytes, c.bytes) << c.text;
        }
    }
}

TEST(Base64, EncodeRoundTrips) {
    for (const std::string bytes : {"", "f", "fo", "foo", "foob", "fooba", "\xff\x00\xfe"}) {
        EXPECT_EQ(*decode_base64(encode_base64(bytes)), bytes);
        EXPECT_EQ(*decode_base64url(encode_base64url(bytes)), bytes);
    }
}

}  // namespace
}  // namespace kavrin
