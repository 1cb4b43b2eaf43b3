#include "common/utf8.hpp"

#include <gtest/gtest.h>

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
