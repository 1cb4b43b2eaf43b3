/*
 * Tests the typed readers that pull values out of a parsed json::Value: unsigned integers, floats,
 * single characters, variants given as a string or a one-member object, records from objects or
 * arrays, string maps and four-float arrays. Each test parses text through parsed and checks both
 * the values read and the exact error text. That text names the value found and what was expected,
 * and ends with the line and column where the value ends. Records are described by RecordField
 * entries made with field or field_or_default and read by read_record, which takes a type name for
 * its messages.
 */
#include "common/json_read.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kavrin::json {
namespace {

// A failed parse is recorded as a test failure but still returns a default Value, so the test goes
// on and fails in the reader instead of dereferencing an empty result.
Value parsed(const char* text) {
    auto value = parse(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : Value{};
}

TEST(JsonRead, UnsignedIntegersRefuseFractionsNegativesAndOverflow) {
    // 4294967295 and 18446744073709551615 are the u32 and u64 maxima, and one above each fails.
    // "4.0" and "1e2" count as floats even though their values are whole, and negatives and quoted
    // digits are refused too. An empty error32 skips the message check.
    const struct { const char* text; bool ok32; bool ok64; const char* error32; } cases[] = {
        {"0", true, true, ""},
        {"4294967295", true, true, ""},
        {"4294967296", false, true, "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
        {"18446744073709551615", false, true, ""},
        {"18446744073709551616", false, false, ""},
        {"4.0", false, false, "invalid type: floating point `4.0`, expected u32 at line 1 column 3"},
        {"1e2", false, false, ""},
        {"-1", false, false, "invalid value: integer `-1`, expected u32 at line 1 column 2"},
        {"\"7\"", false, false, "invalid type: string \"7\", expected u32 at line 1 column 3"},
    };
    for (const auto& c : cases) {
        const Value value = parsed(c.text);
        auto v32 = read_u32(value);
        EXPECT_EQ(static_cast<bool>(v32), c.ok32) << c.text;
        if (!v32 && *c.error32) {
            EXPECT_EQ(v32.error().message(), c.error32);
        }
        EXPECT_EQ(static_cast<bool>(read_u64(value)), c.ok64) << c.text;
    }
}

TEST(JsonRead, FloatsAcceptAnyNumber) {
    // 1e-60 underflows to 0 and is accepted, while 3.4028235e38 rounds to the float maximum.
    const struct { const char* text; float expected; } cases[] = {
        {"20", 20.0f}, {"1e2", 100.0f}, {"-0.5", -0.5f}, {"16.85034", 16.85034f}, {"1e-60", 0.0f},
        {"3.4028235e38", std::numeric_limits<float>::max()},
    };
    for (const auto& c : cases) {
        auto value = read_f32(parsed(c.text));
        ASSERT_TRUE(value) << c.text;
        EXPECT_EQ(*value, c.expected) << c.text;
    }
    // Beyond f32 the value would turn into infinity, written back as null.
    EXPECT_EQ(read_f32(parsed("3.5e38")).error().message(), "invalid value: floating point `3.5e38`, expected f32 at line 1 column 6");
    EXPECT_FALSE(read_f32(parsed("1e999")));
    EXPECT_FALSE(read_f32(parsed("-1e39")));
    EXPECT_FALSE(read_f32(parsed("true")));
}

TEST(JsonRead, CharsHoldExactlyOneCharacter) {
    // One Unicode character after UTF-8 decoding: "ş" is two bytes but one character, and the
    // escaped surrogate pair combines into a single four-byte character. Empty strings and strings
    // of two characters are refused.
    EXPECT_EQ(*read_char(parsed("\"ş\"")), "ş");
    EXPECT_EQ(*read_char(parsed("\"*\"")), "*");
    EXPECT_EQ(*read_char(parsed("\"\\ud83d\\ude00\"")), "\xF0\x9F\x98\x80");
    EXPECT_FALSE(read_char(parsed("\"\"")));
    EXPECT_FALSE(read_char(parsed("\"**\"")));
    EXPECT_FALSE(read_char(parsed("\"şş\"")));
}

TEST(JsonRead, VariantsFromStringOrSingleMemberObject) {
    const std::string_view names[] = {"columns", "choice", "answers"};
    // expected is an index into names. A bare name or a one-member object with null both select
    // the variant. An empty-object payload counts only when empty_object_allowed is set, and other
    // payloads, names differing in case, non-string non-object values and two-member objects are
    // refused.
    const struct { const char* text; bool empty_object_allowed; long expected; const char* error; } cases[] = {
        {"\"answers\"", false, 2, ""},
        {"{\"answers\":null}", false, 2, ""},
        {"{\"answers\":{}}", true, 2, ""},
        {"{\"answers\":{}}", false, -1, "invalid type: map, expected unit variant at line 1 column 13"},
        {"{\"answers\":1}", true, -1, "invalid type: integer `1`, expected unit variant at line 1 column 12"},
        {"\"Answers\"", true, -1,
         "unknown variant `Answers`, expected one of `columns`, `choice`, `answers` at line 1 column 9"},
        {"5", true, -1, "invalid type: integer `5`, expected string or map at line 1 column 1"},
        {"{\"a\":null,\"b\":null}", true, -1, "invalid length 2, expected map with a single key at line 1 column 19"},
    };
    for (const auto& c : cases) {
        auto index = read_variant(parsed(c.text), names, c.empty_object_allowed);
        if (c.expected >= 0) {
            ASSERT_TRUE(index) << c.text;
            EXPECT_EQ(*index, static_cast<std::size_t>(c.expected));
        } else {
            ASSERT_FALSE(index) << c.text;
            EXPECT_EQ(index.error().message(), c.error) << c.text;
        }
    }
}

// b starts at 9 so a test can see that field_or_default left it untouched when the member was
// absent.
struct Pair {
    std::uint32_t a = 0;
    std::uint32_t b = 9;
};

Status read_pair(const Value& value, Pair& out) {
    // The order of fields is also the array order, so [1,2] sets a then b. Only a is required.
    const RecordField fields[] = {field("a", out.a, read_u32), field_or_default("b", out.b, read_u32)};
    return read_record(value, "Pair", fields);
}

TEST(JsonRead, RecordsFromObjectsAndArrays) {
    // Objects accept members in any order and skip unknown ones, however deeply nested. Arrays may
    // leave off the trailing defaulted field but may not be empty or longer than the field list. A
    // missing required member and a repeated member both fail.
    const struct { const char* text; std::uint32_t a, b; const char* error; } cases[] = {
        {"{\"a\":1,\"b\":2}", 1, 2, ""},
        {"{\"b\":2,\"a\":1,\"x\":{\"deep\":[1,{}]}}", 1, 2, ""},
        {"{\"a\":1}", 1, 9, ""},
        {"[1,2]", 1, 2, ""},
        {"[1]", 1, 9, ""},
        {"{\"b\":2}", 0, 0, "missing field `a` at line 1 column 7"},
        {"{\"a\":1,\"a\":2}", 0, 0, "duplicate field `a` at line 1 column 12"},
        {"[]", 0, 0, "invalid length 0, expected struct Pair with 2 elements at line 1 column 2"},
        {"[1,2,3]", 0, 0, "invalid length 3, expected struct Pair with 2 elements at line 1 column 7"},
        {"\"x\"", 0, 0, "invalid type: string \"x\", expected struct Pair at line 1 column 3"},
    };
    for (const auto& c : cases) {
        Pair pair;
        Status status = read_pair(parsed(c.text), pair);
        if (*c.error == '\0') {
            ASSERT_TRUE(status) << c.text << ": " << status.error().message();
            EXPECT_EQ(pair.a, c.a);
            EXPECT_EQ(pair.b, c.b);
        } else {
            ASSERT_FALSE(status) << c.text;
            EXPECT_EQ(status.error().message(), c.error) << c.text;
        }
    }
}

// A record of many fields: the ones beyond the first 64 are marked as given,
// repeated and missing like the first.
TEST(JsonRead, RecordsOfManyFieldsFindRepeatedAndMissingOnes) {
    // The cases probe f63 and f64 on either side of the 64-field boundary, plus the last field,
    // f69.
    constexpr std::size_t kFields = 70;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kFields; ++i) names.push_back("f" + std::to_string(i));
    // Writes "fi":i in field order, skips left_out, and appends a repeated name with value 0 at
    // the end so the duplicate comes after the original.
    const auto object_of = [&](std::initializer_list<std::size_t> left_out, std::optional<std::size_t> repeated) {
        std::string text = "{";
        for (std::size_t i = 0; i < kFields; ++i) {
            if (std::find(left_out.begin(), left_out.end(), i) != left_out.end()) continue;
            if (text.size() > 1) text += ',';
            text += "\"" + names[i] + "\":" + std::to_string(i);
        }
        if (repeated) text += ",\"" + names[*repeated] + "\":0";
        return text + "}";
    };
    const struct { std::string text; const char* error; } cases[] = {
        {object_of({}, std::nullopt), ""},
        {object_of({}, 3), "duplicate field `f3`"},
        {object_of({}, 63), "duplicate field `f63`"},
        {object_of({}, 64), "duplicate field `f64`"},
        {object_of({}, 69), "duplicate field `f69`"},
        {object_of({63}, std::nullopt), "missing field `f63`"},
        {object_of({64}, std::nullopt), "missing field `f64`"},
        {object_of({69}, std::nullopt), "missing field `f69`"},
    };
    for (const auto& c : cases) {
        // 999 fills each slot, so any field read_record failed to write shows up.
        std::vector<std::uint64_t> read(kFields, 999);
        std::vector<RecordField> fields;
        for (std::size_t i = 0; i < kFields; ++i) fields.push_back(field(names[i], read[i], read_u64));
        const Status status = read_record(parsed(c.text.c_str()), "Wide", fields);
        if (*c.error == '\0') {
            ASSERT_TRUE(status) << c.text << ": " << status.error().message();
            for (std::size_t i = 0; i < kFields; ++i) EXPECT_EQ(read[i], i);
        } else {
            ASSERT_FALSE(status) << c.text;
            // rfind(prefix, 0) == 0 checks only that the message starts with the expected text,
            // leaving the position suffix unchecked.
            EXPECT_EQ(status.error().message().rfind(c.error, 0), 0u) << status.error().message();
        }
    }
}

TEST(JsonRead, StringMapKeepsLastOfRepeatedKey) {
    // The repeated "10" keeps its first position but takes the later value "X". A non-string value
    // fails the whole map.
    auto map = read_string_map(parsed("{\"10\":\"0\",\"11\":\"1\",\"10\":\"X\"}"));
    ASSERT_TRUE(map);
    ASSERT_EQ(map->size(), 2u);
    EXPECT_EQ((*map)[0].second, "X");
    EXPECT_FALSE(read_string_map(parsed("{\"a\":1}")));
}

TEST(JsonRead, FourFloats) {
    EXPECT_TRUE(read_f32x4(parsed("[1,2,3,4.5]")));
    auto three = read_f32x4(parsed("[1,2,3]"));
    ASSERT_FALSE(three);
    // Exactly four numbers are required: three and five both fail, with the message giving the
    // length found.
    EXPECT_EQ(three.error().message(), "invalid length 3, expected an array of length 4 at line 1 column 7");
    EXPECT_FALSE(read_f32x4(parsed("[1,2,3,4,5]")));
}

}  // namespace
}  // namespace kavrin::json
