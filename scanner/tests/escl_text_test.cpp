/*
 * Tests the plain string search in escl_text. xml_text returns the trimmed text between the first
 * literal open tag and the next matching close tag, and xml_texts repeats that search after each
 * match.
 */
#include "scanner/escl_text.hpp"

#include <gtest/gtest.h>

namespace kavrin::scanner {
namespace {

TEST(EsclText, FindsTheFirstElementByItsLiteralTag) {
    // The tag must match as written, with no other prefix, no attributes and no space before '>'.
    // The text is not decoded, so entities and child markup come back raw. A missing close tag
    // after the open gives nullopt, while a stray close tag before the open is skipped.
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
    // The nested case shows that the search does not balance tags: the text of the second open tag
    // runs to the first close, giving "<a>1". The search then resumes after that close and finds
    // no further open tag.
    const struct { const char* document; std::vector<std::string> texts; } cases[] = {
        {"<a>1</a><a> 2 </a><b><a>3</a></b>", {"1", "2", "3"}},
        {"<a>1</a><a>2", {"1"}},
        {"<a><a>1</a>2</a>", {"<a>1"}},
        {"none", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(xml_texts(c.document, "a"), c.texts) << c.document;
}

}  // namespace
}  // namespace kavrin::scanner
