#include "common/json_write.hpp"

#include <gtest/gtest.h>

#include "common/json.hpp"

#include <cmath>
#include <limits>

namespace kavrin::json {
namespace {

TEST(JsonWrite, FloatsShortestWithPointZero) {
    // Floats are written with the fewest digits that name the same float, and .0 is added to whole
    // numbers. Negative zero keeps its sign. Infinity and NaN are written as null, since JSON has
    // no number for them.
    const struct { float value; const char* text; } cases[] = {
        {20.0f, "20.0"}, {342.5f, "342.5"}, {16.85034f, "16.85034"}, {47.3f, "47.3"}, {0.1f, "0.1"},
        {-0.0f, "-0.0"}, {60.0f, "60.0"}, {std::numeric_limits<float>::infinity(), "null"},
        {std::nanf(""), "null"},
    };
    for (const auto& c : cases) {
        std::string out;
        write_f32(out, c.value);
        EXPECT_EQ(out, c.text);
    }
}

TEST(JsonWrite, StringsEscapeOnlyWhatJsonNeeds) {
    std::string out;
    write_string(out, "a\"b\\c\n\x01ş/é");
    EXPECT_EQ(out, "\"a\\\"b\\\\c\\n\\u0001ş/é\"");
}

// Characters that need no escape are copied in runs: each case puts a run's
// edge next to an escape, a multi-byte character or the text's ends.
TEST(JsonWrite, StringsEscapeAtEveryEdgeOfARun) {
    // The NUL case is built with an explicit length of 3, since a plain literal would end the view
    // at the NUL. Byte 0x7F counts as no control character here and stays raw.
    const struct { std::string_view text; const char* written; } cases[] = {
        {"", "\"\""},
        {"plain", "\"plain\""},
        {"\"ab", "\"\\\"ab\""},
        {"ab\\", "\"ab\\\\\""},
        {"a\tb\rc", "\"a\\tb\\rc\""},
        {"\x1F\x7F", "\"\\u001f\x7F\""},
        {std::string_view("a\0b", 3), "\"a\\u0000b\""},
        {"şç\nÖ", "\"şç\\nÖ\""},
        {"\bx\f", "\"\\bx\\f\""},
    };
    for (const auto& c : cases) {
        std::string out;
        write_string(out, c.text);
        EXPECT_EQ(out, c.written) << c.text;
    }
}

TEST(JsonWrite, ObjectKeysAreEscapedWhateverTheirLength) {
    const std::string long_plain(61, 'k');
    const std::string long_quoted = std::string(30, 'k') + "\"" + std::string(40, 'k');
    const struct { std::string first; std::string second; std::string written; } cases[] = {
        {"a", "b", R"({"a":1,"b":1})"},
        {"", "ş", R"({"":1,"ş":1})"},
        {"a\"b", "c\\", R"({"a\"b":1,"c\\":1})"},
        {"tab\there", "\x01", R"({"tab\there":1,"\u0001":1})"},
        {std::string(60, 'k'), long_plain, "{\"" + std::string(60, 'k') + "\":1,\"" + long_plain + "\":1}"},
        {long_quoted, "z", "{\"" + std::string(30, 'k') + "\\\"" + std::string(40, 'k') + "\":1,\"z\":1}"},
    };
    for (const auto& c : cases) {
        std::string out;
        {
            // The writer is scoped so the object is finished before out is compared. Each key call
            // writes the separator, the escaped key and the colon, then returns the string the
            // value goes into.
            ObjectWriter object(out);
            write_u64(object.key(c.first), 1);
            write_u64(object.key(c.second), 1);
        }
        EXPECT_EQ(out, c.written) << c.first;
        EXPECT_TRUE(parse(out)) << out;
    }
}

TEST(JsonWrite, ObjectsAndValueRoundTrip) {
    std::string out;
    {
        ObjectWriter object(out);
        write_u64(object.key("a"), 1);
        write_list(object.key("b"), std::vector<int>{1, 2}, [](std::string& o, int v) { write_u64(o, static_cast<std::uint64_t>(v)); });
    }
    EXPECT_EQ(out, "{\"a\":1,\"b\":[1,2]}");
    const char* text = "{\"x\":[1.50,null,true,\"ş\"],\"y\":{}}";
    auto value = parse(text);
    ASSERT_TRUE(value);
    std::string again;
    // write_value reproduces each number's text as parsed, so 1.50 keeps its trailing zero.
    write_value(again, *value);
    EXPECT_EQ(again, text);
}

// The ASCII text must parse to the very values of the text it came from.
TEST(JsonWrite, AsciiOnlyTextsHoldTheSameValues) {
    const struct { std::string_view json; const char* ascii; } cases[] = {
        {"", ""},
        {R"({"a":[1,2.5,null]})", R"({"a":[1,2.5,null]})"},
        {"\"Ş\"", "\"\\u015e\""},
        {"{\"ad\":\"AYŞE İNCE\"}", "{\"ad\":\"AY\\u015eE \\u0130NCE\"}"},
        {"\"é\\n€\"", "\"\\u00e9\\n\\u20ac\""},
        // Beyond the first plane: a surrogate pair.
        {"\"\xF0\x9F\x98\x80\"", "\"\\ud83d\\ude00\""},
        // Ends of the text right after a multi-byte character.
        {"\"ğ\"", "\"\\u011f\""},
    };
    for (const auto& c : cases) {
        const std::string ascii = ascii_only(c.json);
        EXPECT_EQ(ascii, c.ascii) << c.json;
        // Every output byte must be below 0x80.
        for (const char ch : ascii) EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << c.json;
        // parse refuses empty text, so that case checks only the string.
        if (c.json.empty()) continue;
        const auto before = parse(c.json);
        const auto after = parse(ascii);
        ASSERT_TRUE(before && after) << c.json;
        std::string written_before, written_after;
        write_value(written_before, *before);
        write_value(written_after, *after);
        // Values are compared by writing both parsed trees out again. The texts match only if the
        // decoded strings and the numbers do.
        EXPECT_EQ(written_before, written_after) << c.json;
    }
}

// Bytes that are no UTF-8 are not made into characters they never were.
TEST(JsonWrite, AsciiOnlyLeavesBytesThatAreNoUtf8) {
    const struct { std::string_view json; std::string_view kept; } cases[] = {
        {"\"a\xFF" "b\"", "\"a\xFF" "b\""},
        {"\"\xC3\"", "\"\xC3\""},
        {"\"\xC3(\"", "\"\xC3(\""},
        {"\"\xE2\x82\"", "\"\xE2\x82\""},
        {"\"\xED\xA0\x80\"", "\"\xED\xA0\x80\""},
    };
    // Bytes that form no valid UTF-8 character are copied unchanged rather than escaped. Several
    // of these texts are ones parse also refuses.
    for (const auto& c : cases) EXPECT_EQ(ascii_only(c.json), c.kept);
}

}  // namespace
}  // namespace kavrin::json
