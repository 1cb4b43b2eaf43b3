/*
 * Table-driven checks of the scanner's XML and text helpers. xml_elements and xml_first pull the
 * raw inner text of elements by local name with a plain tag scan, not a full parser.
 * xml_text_value turns such raw text into a value or refuses it, and xml_escape must round-trip
 * through it. utf8_lossy and the ASCII helpers clean up device bytes. Each row carries its own
 * expectation, and the element test also checks that xml_first agrees with the first element
 * found.
 */
#include "scanner/soap_xml.hpp"

#include <gtest/gtest.h>

namespace kavrin::scanner {
namespace {

// One row: the text to scan, the local name sought, and every inner text expected, in document
// order.
struct ElementsCase {
    const char* name;
    std::string text;
    std::string local_name;
    std::vector<std::string> expected;
};

// The rows pin down the scan's rules. Any prefix before the last colon is ignored, but names
// compare case-sensitively. The closing tag must repeat the exact opening name. Content ends at
// the first matching closing tag, so nesting is not tracked. Self-closing elements yield nothing.
// An opening tag with no closing tag stops the whole scan, so later elements are lost.
TEST(XmlElements, FindsElementsByLocalName) {
    const std::vector<ElementsCase> cases = {
        {"prefixed types inside a match",
         "<wsd:ProbeMatch><wsa:EndpointReference><wsa:Address>urn:uuid:1</wsa:Address></wsa:EndpointReference>"
         "<d:Types>wscn:ScanDeviceType</d:Types></wsd:ProbeMatch>",
         "Types",
         {"wscn:ScanDeviceType"}},
        {"whole inner text of the match, once",
         "<wsd:ProbeMatch><a>1</a></wsd:ProbeMatch>",
         "ProbeMatch",
         {"<a>1</a>"}},
        {"unprefixed and several in order", "<x><Width>1</Width><s:Width>2</s:Width></x>", "Width", {"1", "2"}},
        {"content is trimmed", "<a>\n\t  text here \r\n</a>", "a", {"text here"}},
        {"self-closing without space", "<a/><a>1</a>", "a", {"1"}},
        {"self-closing with space and attributes", "<p:a x=\"1\" /><p:a>2</p:a>", "a", {"2"}},
        {"opening tag without closing ends the scan", "<a>1</a><b>open<a>2</a>", "b", {}},
        {"elements after an unclosed match are not found", "<a>1</a><a>never closed<c>x</c>", "a", {"1"}},
        {"tag names compare case-sensitively", "<wsa:address>x</wsa:address>", "Address", {}},
        {"closing tag must repeat the prefix", "<p:a>1</q:a><p:a>2</p:a>", "a", {"1</q:a><p:a>2"}},
        {"nested same name ends at the inner closing tag", "<a><a>in</a>out</a>", "a", {"<a>in"}},
        {"attributes are ignored", "<a href=\"x\" id='y'>v</a>", "a", {"v"}},
        {"entities are not decoded", "<a>x &amp; y</a>", "a", {"x &amp; y"}},
        {"comments and declarations are stepped over", "<?xml version=\"1.0\"?><!-- c --><a>1</a>", "a", {"1"}},
        {"elements inside other elements are found", "<o:outer><o:mid><o:a>deep</o:a></o:mid></o:outer>", "a",
         {"deep"}},
        {"a tag name cut off by the end of the text", "<a>1</a><a", "a", {"1"}},
        {"an opening tag without '>'", "<a x=1", "a", {}},
        {"empty element content", "<a></a>", "a", {""}},
        {"prefix with several colons", "<x:y:a>1</x:y:a>", "a", {"1"}},
        {"empty text", "", "a", {}},
    };
    // xml_first must be empty when the row expects nothing and must otherwise equal the first
    // expected element, which ties both functions to the same scan.
    for (const ElementsCase& c : cases) {
        const auto found = xml_elements(c.text, c.local_name);
        // The found elements are copied into strings so they compare directly with the expected
        // vector.
        std::vector<std::string> got(found.begin(), found.end());
        EXPECT_EQ(got, c.expected) << c.name;
        const auto first = xml_first(c.text, c.local_name);
        if (c.expected.empty()) EXPECT_FALSE(first) << c.name;
        else EXPECT_EQ(first, std::optional<std::string_view>(c.expected.front())) << c.name;
    }
}

struct TextValueCase {
    const char* raw;
    std::optional<std::string> expected;
};

// Numeric references must name a code point XML allows: zero, control points below space,
// surrogates and anything past the top code point are refused, and the top code point itself comes
// out as four UTF-8 bytes. A bare ampersand, an unknown name, a reference without its semicolon,
// any '<' and raw control bytes all give an empty result. Tab, CR and LF pass through.
TEST(XmlTextValue, DecodesReferencesAndRefusesMarkup) {
    const std::vector<TextValueCase> cases = {
        {"plain", "plain"},
        {"a &amp; b &lt;c&gt; &quot;d&quot; &apos;e&apos;", "a & b <c> \"d\" 'e'"},
        {"&#65;&#x42;&#x10FFFF;", "AB\xF4\x8F\xBF\xBF"},
        {"uuid:1&#x2D;2", "uuid:1-2"},
        {"", ""},
        {"tab\tand\r\nnewlines", "tab\tand\r\nnewlines"},
        {"<b>markup</b>", std::nullopt},
        {"stray & ampersand", std::nullopt},
        {"&unknown;", std::nullopt},
        {"&amp", std::nullopt},
        {"&#0;", std::nullopt},
        {"&#1;", std::nullopt},
        {"&#xD800;", std::nullopt},
        {"&#x110000;", std::nullopt},
        {"&#;", std::nullopt},
        {"&#x;", std::nullopt},
        {"&#12a;", std::nullopt},
        {"control\x01", std::nullopt},
        {"delete\x7F", std::nullopt},
    };
    for (const TextValueCase& c : cases) EXPECT_EQ(xml_text_value(c.raw), c.expected) << c.raw;
}

TEST(XmlEscape, EscapesMarkupCharacters) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://h:80/a?b=1&c=2", "http://h:80/a?b=1&amp;c=2"},
        {"<x>", "&lt;x&gt;"},
        {"plain \"quoted\" 'text'", "plain \"quoted\" 'text'"},
        {"", ""},
    };
    // Escaping needs to cover only '&', '<' and '>'. Quotes stay as they are, and decoding the
    // escaped text must give back the input exactly.
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(xml_escape(text), expected);
        EXPECT_EQ(xml_text_value(expected), std::optional<std::string>(text)) << "round trip of " << text;
    }
}

// Each byte that cannot start or continue a valid sequence becomes one replacement character (EF
// BF BD). A forbidden three-byte sequence gives three, a sequence cut short at the end gives one
// per leftover byte, and an embedded NUL is kept.
TEST(Utf8Lossy, ReplacesEachInvalidByte) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ascii", "ascii"},
        {"T\xC3\xBCrk\xC3\xA7" "e", "T\xC3\xBCrk\xC3\xA7" "e"},
        {std::string("a\xFF" "b"), "a\xEF\xBF\xBD" "b"},
        {std::string("\xC3"), "\xEF\xBF\xBD"},
        {std::string("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("\xE2\x82\xAC\xE2\x82"), "\xE2\x82\xAC\xEF\xBF\xBD\xEF\xBF\xBD"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(utf8_lossy(bytes), expected);
}

// Whitespace here is ASCII only, including form feed and vertical tab for trimming. Lowering
// leaves bytes above 127 untouched, so multi-byte letters are not folded.
TEST(AsciiText, SplitsTrimsAndLowers) {
    const std::vector<std::string_view> pieces = split_ascii_space("  http://a/ \n\thttp://b/  c ");
    EXPECT_EQ(pieces, (std::vector<std::string_view>{"http://a/", "http://b/", "c"}));
    EXPECT_TRUE(split_ascii_space(" \t\r\n").empty());
    EXPECT_EQ(trim_ascii("\f\v x y \n"), "x y");
    EXPECT_EQ(ascii_lower("Multipart/Related; BOUNDARY=Ab"), "multipart/related; boundary=ab");
    EXPECT_EQ(ascii_lower("\xC4\xB0"), "\xC4\xB0");
}

}  // namespace
}  // namespace kavrin::scanner
