/*
 * Tests parse, which turns JSON text into a value tree or into an error whose message ends with
 * the line and column where reading stopped. The cases cover accepted documents, string decoding
 * around escapes and multi-byte characters, exact error messages, number literals kept as written,
 * member order, value end positions and the nesting limit.
 */
#include "common/json.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kavrin::json {
namespace {

TEST(JsonParse, AcceptsValidDocuments) {
    // Duplicate keys, surrounding whitespace, an escaped surrogate pair and raw multi-byte UTF-8
    // are all accepted.
    const char* cases[] = {
        "null", " true ", "false\n", "0", "-0", "12", "-3.25e+2", "1E5", "\"a\\u00e7\\n\\\"\"",
        "[]", "{}", "[1,[2,{\"a\":null}]]", "{\"a\":1,\"a\":2}", "\"\\ud83d\\ude00\"", "\"ş\"",
    };
    for (const char* text : cases) EXPECT_TRUE(parse(text)) << text;
}

// Plain characters are copied in runs: each case puts a run's edge next to an
// escape, a multi-byte character or the string's ends.
TEST(JsonParse, DecodesStringsAcrossRunsOfPlainCharacters) {
    const struct { const char* text; const char* decoded; } cases[] = {
        {"\"\"", ""},
        {"\"plain text\"", "plain text"},
        {"\"\\nab\"", "\nab"},
        {"\"ab\\n\"", "ab\n"},
        {"\"a\\\"b\\\\c\\/d\"", "a\"b\\c/d"},
        {"\"\\t\\r\\b\\f\"", "\t\r\b\f"},
        {"\"şa\"", "şa"},
        {"\"aş\"", "aş"},
        {"\"Ayşe Gül Öztürk\"", "Ayşe Gül Öztürk"},
        {"\"a\xE2\x82\xAC" "b\xF0\x9F\x98\x80" "c\"", "a\xE2\x82\xAC" "b\xF0\x9F\x98\x80" "c"},
        {"\"x\\u015fy\\ud83d\\ude00z\"", "xşy\xF0\x9F\x98\x80z"},
        {"\"a\x7F b\"", "a\x7F b"},
    };
    for (const auto& c : cases) {
        auto value = parse(c.text);
        ASSERT_TRUE(value) << c.text;
        // value->text holds a string value's decoded characters. The last case shows that byte
        // 0x7F passes through, because only 0x00 to 0x1F are refused inside strings.
        EXPECT_EQ(value->text, c.decoded) << c.text;
    }
}

TEST(JsonParse, RefusesInvalidDocumentsWithPosition) {
    // Columns count bytes from 1 and point at the byte where reading failed. At end of input they
    // point at the last byte read, so empty text gives column 0. For example, in the case with ş:
    // the quote is column 1, the two bytes of ş are 2 and 3, and a and b are 4 and 5, so the bad
    // byte is 6.
    const struct { const char* text; const char* message; } cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"{}{}", "trailing characters at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{a:1}", "key must be a string at line 1 column 2"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"1.", "EOF while parsing a value at line 1 column 2"},
        {"1.e5", "invalid number at line 1 column 3"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"nul", "expected ident at line 1 column 1"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 8"},
        {"\"\xC3\"", "invalid unicode code point at line 1 column 2"},
        {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
        {"[\n1,\n  x]", "expected value at line 3 column 3"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"\"ab\\", "EOF while parsing a string at line 1 column 4"},
        {"\"abc\x01\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 5"},
        {"\"ab\tc\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 4"},
        {"\"şab\xC3(\"", "invalid unicode code point at line 1 column 6"},
        {"\"ab\xFF\"", "invalid unicode code point at line 1 column 4"},
        {"\"ab\\qc\"", "invalid escape at line 1 column 5"},
        {"[\"ab\",\n \"cd\x02\"]", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 5"},
    };
    for (const auto& c : cases) {
        auto result = parse(c.text);
        // ASSERT_FALSE stops the case before error() is called on a result that parsed.
        ASSERT_FALSE(result) << c.text;
        EXPECT_EQ(result.error().message(), c.message) << c.text;
    }
}

TEST(JsonParse, KeepsLiteralsMembersAndEndPositions) {
    // The key "b" appears twice and both members are kept in order. The number 4.0 keeps its text
    // as written.
    auto value = parse("{\"b\": 4.0,\n \"a\": [1e2, \"\\u015f\"], \"b\": -1}");
    ASSERT_TRUE(value);
    ASSERT_EQ(value->members.size(), 3u);
    EXPECT_EQ(value->members[0].key, "b");
    EXPECT_EQ(value->members[0].value.text, "4.0");
    EXPECT_FALSE(value->members[0].value.is_integer_literal());
    // end is the position of the value's last character. On the first line the 0 of 4.0 is column
    // 9.
    EXPECT_EQ(value->members[0].value.end.line, 1u);
    EXPECT_EQ(value->members[0].value.end.column, 9u);
    EXPECT_EQ(value->members[1].value.items[1].text, "ş");
    EXPECT_TRUE(value->members[2].value.is_integer_literal());
    // With duplicate keys, find returns the first member.
    EXPECT_EQ(value->find("b")->text, "4.0");
}

TEST(JsonParse, NestingLimit) {
    // Exactly kMaxDepth nested arrays parse. One level more fails with a message that begins with
    // the limit text, which rfind from position 0 checks.
    const std::string deep_ok = std::string(kMaxDepth, '[') + std::string(kMaxDepth, ']');
    EXPECT_TRUE(parse(deep_ok));
    const std::string too_deep = std::string(kMaxDepth + 1, '[') + std::string(kMaxDepth + 1, ']');
    auto result = parse(too_deep);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message().rfind("recursion limit exceeded", 0), 0u);
    // A hostile depth far beyond the limit is refused without exhausting the stack.
    EXPECT_FALSE(parse(std::string(1000000, '[')));
}

}  // namespace
}  // namespace kavrin::json
