#include "scanner/escl_text.hpp"

#include <gtest/gtest.h>

namespace kavrin::scanner {
namespace {

TEST(EsclText, FindsTheFirstElementByItsLiteralTag) {
    const struct { const char* document; const char* tag; std::optional<std::string> text; } cases[] = {
        {"<scan:UUID>abc</scan:UUID>", "scan:UUID", "abc"},
        {"<scan:UUID>  abc \n</scan:UUID>", "scan:UUID", "abc"},
        {"<scan:UUID>\xC2\xA0" "abc\xE3\x80\x80</scan:UUID>", "scan:UUID", "abc"},  // no-break and ideographic spaces
        {"<scan:UUID></scan:UUID>", "scan:UUID", ""},
        {"<scan:UUID>a</scan:UUID><scan:UUID>b</scan:UUID>", "scan:UUID", "a"},
        {"<scan:UUID>a &amp; b</scan:UUID>", "scan:UUID", "a &amp; b"},
        {"<scan:UUID>a<x>b</x></scan:UUID>", "scan:UUID", "a<x>b</x>"},
        {"<UUID>abc</UUID>", "scan:UUID", std::nullopt},
        {"<e:UUID>abc</e:UUID>", "scan:UUID", std::nullopt},
        {"<scan:UUID id=\"1\">abc</scan:UUID>", "scan:UUID", std::nullopt},
        {"<scan:UUID >abc</scan:UUID>", "scan:UUID", std::nullopt},
        {"<scan:UUID>abc", "scan:UUID", std::nullopt},
        {"</scan:UUID><scan:UUID>abc", "scan:UUID", std::nullopt},
        {"</scan:UUID>x<scan:UUID>abc</scan:UUID>", "scan:UUID", "abc"},
        {"", "scan:UUID", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_text(c.document, c.tag), c.text) << c.document;
}

TEST(EsclText, FindsEveryOccurrenceInOrder) {
    const struct { const char* document; std::vector<std::string> texts; } cases[] = {
        {"<a>1</a><a> 2 </a><b><a>3</a></b>", {"1", "2", "3"}},
        {"<a>1</a><a>2", {"1"}},
        {"<a><a>1</a>2</a>", {"<a>1"}},
        {"none", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_texts(c.document, "a"), c.texts) << c.document;
}

TEST(EsclText, TrimsUnicodeWhiteSpaceOnlyAtTheEnds) {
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
    for (const auto& c : cases) EXPECT_EQ(trim_unicode_space(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kavrin::scanner
