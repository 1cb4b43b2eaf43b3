#include "common/utf8.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kavrin {
namespace {

TEST(Utf8, ValidationAndConversion) {
    const struct { std::string bytes; bool valid; } cases[] = {
        {"", true}, {"aş€😀", true}, {"\xC3", false}, {"\xC0\x80", false}, {"\xED\xA0\x80", false},
        {"\xF4\x90\x80\x80", false}, {"a\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(static_cast<bool>(validate_utf8(c.bytes)), c.valid) << c.bytes;
    EXPECT_EQ(utf8_to_scalars("aş😀"), U"aş😀");
    EXPECT_EQ(scalars_to_utf8(U"İı"), "İı");
    EXPECT_EQ(utf8_to_scalars("a\xFF" "b"), U"a\uFFFDb");
}

// Long ASCII runs are skipped in words of eight bytes: a bad or a good
// sequence on either side of a word's edge, or in the bytes short of a
// whole word at the end, is still found where it starts.
TEST(Utf8, ValidationFindsTheFirstBadSequenceAfterAsciiRuns) {
    const std::string ascii7(7, 'a');
    const std::string ascii8(8, 'a');
    const std::string ascii16(16, '{');
    const struct { std::string bytes; std::optional<std::size_t> bad_from; } cases[] = {
        {ascii16 + ascii8, std::nullopt},
        {ascii16 + "ş" + ascii16 + "€" + ascii7, std::nullopt},
        {ascii7 + "😀" + ascii16, std::nullopt},
        {ascii8 + "\xFF" + ascii16, 8},
        {ascii7 + "\xFF" + ascii16, 7},
        {ascii16 + ascii7 + "\x80", 23},
        {ascii16 + "ş" + ascii8 + "\xC3", 26},            // cut short at the very end
        {ascii7 + "\xC3" + ascii8, 7},                     // a lead byte followed by ASCII
        {ascii16 + "\xE2\x82" + ascii16, 16},             // a three-byte sequence cut short mid-text
        {"ş" + ascii16 + "\xED\xA0\x80" + ascii8, 18},   // a surrogate after a run
    };
    for (const auto& c : cases) {
        const Status status = validate_utf8(c.bytes);
        ASSERT_EQ(static_cast<bool>(status), !c.bad_from.has_value()) << c.bytes;
        if (c.bad_from) {
            EXPECT_EQ(status.error().message(), "invalid utf-8 sequence from index " + std::to_string(*c.bad_from))
                << c.bytes;
        }
    }
}

TEST(Utf8, TakeCharsCountsCharactersNotBytes) {
    const struct { const char* text; std::size_t n; const char* expected; } cases[] = {
        {"şöğü", 2, "şö"},
        {"şöğü", 4, "şöğü"},
        {"şöğü", 10, "şöğü"},
        {"abc", 0, ""},
        {"", 3, ""},
        {"a😀b", 2, "a😀"},
    };
    for (const auto& c : cases) EXPECT_EQ(take_chars(c.text, c.n), c.expected) << c.text << " " << c.n;
}

TEST(Utf8, TrimRemovesUnicodeWhiteSpaceAtBothEnds) {
    const struct { const char* text; const char* expected; } cases[] = {
        {"  Deneme  ", "Deneme"},
        {"\t\n Deneme \r\n", "Deneme"},
        {"\xc2\xa0" "Deneme\xe3\x80\x80", "Deneme"},  // no-break space, ideographic space
        {"\xe2\x80\x83" "A B\xe2\x80\xa8", "A B"},  // em space, line separator
        {"   ", ""},
        {"", ""},
        {"İç boşluk kalır", "İç boşluk kalır"},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_white_space(c.text), c.expected) << c.text;
}

TEST(Utf8, TrimLeavesInnerSpaceAndBytesThatAreNoWhiteSpace) {
    const struct { std::string in; std::string out; } cases[] = {
        {" \t\r\n\v\fx y\u2028\u3000", "x y"},
        {"\u00a0\u1680\u2000\u200a\u2029\u202f\u205fz", "z"},
        {"\u200bz\u200b", "\u200bz\u200b"},  // zero-width space is no white space
        {"\xC2\x85z", "z"},                    // next line
        {"\xC0\x89z", "\xC0\x89z"},              // an overlong tab stays
        {"\x80\x89z", "\x80\x89z"},              // stray continuation bytes stay
        {"  ", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_white_space(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kavrin
