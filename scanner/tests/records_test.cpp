/*
 * Checks how scanner records and scan options are read from parsed JSON, member by member. The
 * scanner_json helper builds a full record text with one member replaced or removed, and
 * full_record gives the matching ScannerInfo to compare against. Cases cover the numeric ranges
 * and types, the defaults of absent optional members, repeated and unknown members, exact text
 * read back, the positional array form, backend names with their stored text, and the four
 * required ScanOptions members. Expected error messages hold a line and column, which point at the
 * last character of the offending value.
 */
#include "scanner/records.hpp"

#include <gtest/gtest.h>

#include "common/json.hpp"

namespace kavrin::scanner {
namespace {

// A text that fails to parse records a test failure and hands the reader an empty Value, so the
// case goes on and fails on its own check rather than crashing.
json::Value parsed(const std::string& text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value{};
}

// A full record's members with one of them replaced (or removed with "").
std::string scanner_json(const std::string& name, const std::string& value) {
    const std::pair<std::string, std::string> members[] = {
        {"id", R"("uuid-1")"},     {"name", R"("Model X")"}, {"host", R"("192.168.1.20")"},
        {"port", "80"},            {"root", R"("eSCL")"},    {"has_adf", "true"},
        {"duplex", "false"},       {"feeder_capacity", "50"}, {"resolutions", "[150,300,600]"},
        {"serial", R"("SN1")"},    {"backend", R"("escl")"},
    };
    std::string out = "{";
    for (const auto& [key, text] : members) {
        const std::string& shown = key == name ? value : text;
        if (key == name && value.empty()) continue;
        // The text starts as "{", so a comma is written only once a member is already there.
        if (out.size() > 1) out += ',';
        out += "\"" + key + "\":" + shown;
    }
    return out + "}";
}

// This record equals what scanner_json with no replacement reads to, so tests can change one field
// and compare.
ScannerInfo full_record() {
    return {.id = "uuid-1", .name = "Model X", .host = "192.168.1.20", .port = 80, .root = "eSCL", .has_adf = true,
            .duplex = false, .feeder_capacity = 50, .resolutions = {150, 300, 600}, .serial = "SN1",
            .backend = Backend::Escl};
}

TEST(ScannerInfoJson, ReadsMembersByTheRules) {
    struct Case {
        const char* member;
        const char* value;  // "" removes the member
        bool ok;
        const char* error;  // outermost message when refused
    };
    // Each case changes one member of the full record. In the record text the port value starts at
    // column 62, so "65536" ends at column 66 and "-1" ends at column 63, the columns the messages
    // name. feeder_capacity takes the full unsigned 32-bit range, 0 to 4294967295. The reading
    // refuses an absent resolutions but accepts an empty one, and accepts an absent backend but
    // refuses a null one.
    const Case cases[] = {
        {"port", "65535", true, ""},
        {"port", "0", true, ""},
        {"port", "65536", false, "invalid value: integer `65536`, expected u16 at line 1 column 66"},
        {"port", "-1", false, "invalid value: integer `-1`, expected u16 at line 1 column 63"},
        {"port", "80.5", false, "invalid type: floating point `80.5`, expected u16 at line 1 column 65"},
        {"port", R"("80")", false, "invalid type: string \"80\", expected u16 at line 1 column 65"},
        {"serial", "null", true, ""},
        {"serial", "", true, ""},
        {"feeder_capacity", "null", true, ""},
        {"feeder_capacity", "", true, ""},
        {"feeder_capacity", "4294967295", true, ""},
        {"feeder_capacity", "4294967296", false, ""},
        {"feeder_capacity", "-5", false, ""},
        {"resolutions", "[300,1.5]", false, ""},
        {"resolutions", "[]", true, ""},
        {"resolutions", "", false, ""},
        {"backend", "", true, ""},
        {"backend", "null", false, ""},
        {"backend", R"("wia")", true, ""},
        {"has_adf", "1", false, ""},
        {"has_adf", R"("true")", false, ""},
        {"id", "null", false, ""},
        {"id", "", false, ""},
        {"name", "", false, ""},
        {"host", "", false, ""},
        {"root", "", false, ""},
        {"duplex", "", false, ""},
    };
    for (const auto& c : cases) {
        const std::string text = scanner_json(c.member, c.value);
        auto read = read_scanner_info(parsed(text));
        EXPECT_EQ(static_cast<bool>(read), c.ok) << text;
        // Only cases with a message check it. The others test only acceptance.
        if (!read && *c.error) { EXPECT_EQ(read.error().message(), c.error) << text; }
    }
}

// Removing serial or feeder_capacity yields an empty optional. Removing backend yields Escl.
TEST(ScannerInfoJson, AbsentOptionalsAndBackendTakeTheirDefaults) {
    const struct {
        const char* member;
        ScannerInfo (*expected)();
    } cases[] = {
        {"serial", [] { auto i = full_record(); i.serial.reset(); return i; }},
        {"feeder_capacity", [] { auto i = full_record(); i.feeder_capacity.reset(); return i; }},
        {"backend", [] { auto i = full_record(); i.backend = Backend::Escl; return i; }},
    };
    for (const auto& c : cases) {
        auto read = read_scanner_info(parsed(scanner_json(c.member, "")));
        ASSERT_TRUE(read) << c.member;
        EXPECT_EQ(*read, c.expected()) << c.member;
    }
}

// The member in front is prepended to the full record by cutting its opening brace. An unknown "x"
// is skipped, but a second id or serial is refused. The check is a prefix match, because the
// serial case gives no position.
TEST(ScannerInfoJson, RefusesARepeatedMemberAndSkipsUnknownOnes) {
    // The id duplicate is reported at column 23, the end of the second id's value, after the 10
    // characters of {"id":"a",.
    const struct { std::string text; bool ok; std::string error; } cases[] = {
        {R"({"x":1,)" + scanner_json("", "").substr(1), true, ""},
        {R"({"id":"a",)" + scanner_json("", "").substr(1), false, "duplicate field `id` at line 1 column 23"},
        {R"({"serial":null,)" + scanner_json("", "").substr(1), false, "duplicate field `serial`"},
        {R"("scanner")", false, "invalid type: string \"scanner\", expected struct ScannerInfo at line 1 column 9"},
        {"null", false, "invalid type: null, expected struct ScannerInfo at line 1 column 4"},
    };
    for (const auto& c : cases) {
        auto read = read_scanner_info(parsed(c.text));
        EXPECT_EQ(static_cast<bool>(read), c.ok) << c.text;
        if (!read) { EXPECT_TRUE(read.error().message().starts_with(c.error)) << read.error().message(); }
    }
}

// Absent optionals appear as null and an empty array, and the escaped quote and newline in the
// name decode to the characters stored in the record.
TEST(ScannerInfoJson, ReadsEveryMemberBack) {
    ScannerInfo without_optionals = full_record();
    without_optionals.feeder_capacity.reset();
    without_optionals.serial.reset();
    without_optionals.resolutions.clear();
    ScannerInfo turkish = full_record();
    turkish.name = "Tarayıcı \"Ön\"\n";
    const struct { ScannerInfo info; const char* json; } cases[] = {
        {full_record(),
         R"({"id":"uuid-1","name":"Model X","host":"192.168.1.20","port":80,"root":"eSCL","has_adf":true,)"
         R"("duplex":false,"feeder_capacity":50,"resolutions":[150,300,600],"serial":"SN1","backend":"escl"})"},
        {without_optionals,
         R"({"id":"uuid-1","name":"Model X","host":"192.168.1.20","port":80,"root":"eSCL","has_adf":true,)"
         R"("duplex":false,"feeder_capacity":null,"resolutions":[],"serial":null,"backend":"escl"})"},
        {turkish,
         R"({"id":"uuid-1","name":"Tarayıcı \"Ön\"\n","host":"192.168.1.20","port":80,"root":"eSCL","has_adf":true,)"
         R"("duplex":false,"feeder_capacity":50,"resolutions":[150,300,600],"serial":"SN1","backend":"escl"})"},
    };
    for (const auto& c : cases) {
        auto back = read_scanner_info(parsed(c.json));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, c.info);
    }
}

// The array gives the members by position in field order. Ten elements without the trailing
// backend are still accepted, but seven are refused.
TEST(ScannerInfoJson, ReadsTheArrayFormInFieldOrder) {
    const struct { const char* text; bool ok; } cases[] = {
        {R"(["u","n","h",80,"eSCL",true,false,null,[300],null,"wsd"])", true},
        {R"(["u","n","h",80,"eSCL",true,false,null,[300],null])", true},
        {R"(["u","n","h",80,"eSCL",true,false])", false},
    };
    for (const auto& c : cases) EXPECT_EQ(static_cast<bool>(read_scanner_info(parsed(c.text))), c.ok) << c.text;
    auto read = read_scanner_info(parsed(cases[0].text));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->backend, Backend::Wsd);
    EXPECT_EQ(read->resolutions, std::vector<std::uint32_t>{300});
}

// Matching is exact: case, surrounding spaces and unknown names all fall back to Escl. The final
// loop checks that each backend's name reads back to that backend.
TEST(ScannerInfoJson, OnlyTheExactBackendNamesLeaveEscl) {
    const std::pair<std::string_view, Backend> cases[] = {
        {"wia", Backend::Wia},   {"wsd", Backend::Wsd},  {"escl", Backend::Escl},
        {"WIA", Backend::Escl},  {"Wsd", Backend::Escl}, {"wsd ", Backend::Escl},
        {" wia", Backend::Escl}, {"", Backend::Escl},    {"airscan", Backend::Escl},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(backend_from_text(text), expected) << text;
    for (const Backend backend : {Backend::Escl, Backend::Wsd, Backend::Wia})
        EXPECT_EQ(backend_from_text(backend_name(backend)), backend);
}

// backend_text gives back the stored text, not the name of the parsed backend. "airscan" reads as
// Escl yet is written as "airscan", while an absent member is written as "escl".
TEST(ScannerInfoJson, ABackendTextIsWrittenBackAsItWasStored) {
    const struct { const char* member; Backend backend; const char* written; } cases[] = {
        {R"(,"backend":"escl")", Backend::Escl, "escl"},   {R"(,"backend":"wsd")", Backend::Wsd, "wsd"},
        {R"(,"backend":"wia")", Backend::Wia, "wia"},      {"", Backend::Escl, "escl"},
        {R"(,"backend":"airscan")", Backend::Escl, "airscan"}, {R"(,"backend":"WIA")", Backend::Escl, "WIA"},
        {R"(,"backend":"")", Backend::Escl, ""},
    };
    for (const auto& c : cases) {
        const std::string text = std::string(R"({"id":"u","name":"n","host":"h","port":80,"root":"eSCL",)") +
                                 R"("has_adf":true,"duplex":false,"resolutions":[300])" + c.member + "}";
        auto read = read_scanner_info(parsed(text));
        ASSERT_TRUE(read) << text;
        EXPECT_EQ(read->backend, c.backend) << text;
        EXPECT_EQ(backend_text(*read), c.written) << text;
    }
}

// Members may come in any order and unknown ones are skipped. The source variant is
// case-sensitive, and a missing, repeated or negative member is refused, matched by message
// prefix.
TEST(ScanOptionsJson, ReadsTheFourRequiredMembers) {
    const struct { const char* text; std::optional<ScanOptions> expected; const char* error; } cases[] = {
        {R"({"source":"Feeder","dpi":300,"duplex":true,"color":false})", ScanOptions{ScanSource::Feeder, 300, true, false}, ""},
        {R"({"color":true,"duplex":false,"dpi":200,"source":"Platen","x":1})", ScanOptions{ScanSource::Platen, 200, false, true}, ""},
        {R"({"source":"feeder","dpi":300,"duplex":true,"color":false})", std::nullopt,
         "unknown variant `feeder`, expected one of `Feeder`, `Platen`"},
        {R"({"source":"Feeder","dpi":300,"duplex":true})", std::nullopt, "missing field `color`"},
        {R"({"source":"Feeder","dpi":300,"dpi":300,"duplex":true,"color":false})", std::nullopt, "duplicate field `dpi`"},
        {R"({"source":"Feeder","dpi":-1,"duplex":true,"color":false})", std::nullopt, "invalid value: integer `-1`"},
    };
    for (const auto& c : cases) {
        auto read = read_scan_options(parsed(c.text));
        ASSERT_EQ(static_cast<bool>(read), c.expected.has_value()) << c.text;
        if (read) { EXPECT_EQ(*read, *c.expected); }
        else { EXPECT_TRUE(read.error().message().starts_with(c.error)) << read.error().message(); }
    }
}

// The default backend and the one in a value-initialised ScannerInfo are both Escl.
TEST(ScannerRecords, NamesAndDefaults) {
    EXPECT_EQ(backend_name(default_backend()), "escl");
    EXPECT_EQ(ScannerInfo{}.backend, Backend::Escl);
    EXPECT_EQ(scan_source_name(ScanSource::Feeder), "Feeder");
    EXPECT_EQ(scan_source_name(ScanSource::Platen), "Platen");
}

}  // namespace
}  // namespace kavrin::scanner
