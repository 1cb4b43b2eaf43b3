/*
 * Checks JobMeta's JSON form. to_pretty_json writes the members in record order with two-space
 * indents and pages sorted by number, and from_json reads that text back to an equal value. The
 * reading test runs a table of texts: accepted ones check the page numbers read, and refused ones
 * check how the error message starts and that it names a position.
 */
#include "jobs/job_meta.hpp"

#include <gtest/gtest.h>

namespace kavrin::jobs {
namespace {

TEST(JobMetaJson, WritesThePrettyLayoutInRecordOrder) {
    JobMeta meta;
    meta.id = "1741170420123";
    // The name holds quotes and a backslash so that their escaping shows in the expected text.
    meta.name = "Sınav \"A\"\\1";
    meta.created_at = 1741170420;
    meta.updated_at = 1741170500;
    meta.runs = {{1741170500, "adf", "Ofis Tarayıcı", 2}, {1741170600, "import", std::nullopt, 1}};
    // Pages are inserted out of order. The map keys are numbers, so the output runs 2, 9, 10
    // rather than the string order 10, 2, 9.
    meta.pages[10] = {"kavrin-160", true, 0};
    meta.pages[2] = {"kavrin-160", true, 3};
    // A missing form is written as null, not left out.
    meta.pages[9] = {std::nullopt, false, 0};
    const std::string expected =
        "{\n"
        "  \"id\": \"1741170420123\",\n"
        "  \"name\": \"Sınav \\\"A\\\"\\\\1\",\n"
        "  \"created_at\": 1741170420,\n"
        "  \"updated_at\": 1741170500,\n"
        "  \"runs\": [\n"
        "    {\n"
        "      \"at\": 1741170500,\n"
        "      \"source\": \"adf\",\n"
        "      \"scanner\": \"Ofis Tarayıcı\",\n"
        "      \"pages\": 2\n"
        "    },\n"
        "    {\n"
        "      \"at\": 1741170600,\n"
        "      \"source\": \"import\",\n"
        "      \"scanner\": null,\n"
        "      \"pages\": 1\n"
        "    }\n"
        "  ],\n"
        "  \"pages\": {\n"
        "    \"2\": {\n"
        "      \"form\": \"kavrin-160\",\n"
        "      \"ok\": true,\n"
        "      \"issues\": 3\n"
        "    },\n"
        "    \"9\": {\n"
        "      \"form\": null,\n"
        "      \"ok\": false,\n"
        "      \"issues\": 0\n"
        "    },\n"
        "    \"10\": {\n"
        "      \"form\": \"kavrin-160\",\n"
        "      \"ok\": true,\n"
        "      \"issues\": 0\n"
        "    }\n"
        "  }\n"
        "}";
    EXPECT_EQ(meta.to_pretty_json(), expected);
    auto back = JobMeta::from_json(expected);
    ASSERT_TRUE(back) << back.error().message();
    // Parsing the written text gives back an equal JobMeta, including the null scanner.
    EXPECT_EQ(*back, meta);
}

// Empty runs and pages print as [] and {} on their key's line instead of opening a block. Negative
// times are allowed.
TEST(JobMetaJson, WritesEmptyListsOnTheLinesOfTheirKeys) {
    JobMeta meta;
    meta.id = "5";
    meta.name = "x";
    meta.created_at = -1;
    meta.updated_at = 7;
    EXPECT_EQ(meta.to_pretty_json(),
              "{\n  \"id\": \"5\",\n  \"name\": \"x\",\n  \"created_at\": -1,\n  \"updated_at\": 7,\n"
              "  \"runs\": [],\n  \"pages\": {}\n}");
}

// id, name, created_at and updated_at are required, while runs, pages and a brief's form may be
// absent. Members may come in any order, and unknown ones are ignored. Refused texts have missing
// or repeated fields, wrong types, integers out of range, non-canonical page keys, null runs,
// trailing text or a top-level array.
TEST(JobMetaJson, ReadsByTheRules) {
    // These are the required members that every case builds on. Cases append pages or runs after
    // them.
    const std::string head = R"("id":"1","name":"n","created_at":1,"updated_at":2)";
    const struct {
        const char* what;
        std::string text;
        bool ok;
        std::string error_start;  // for refusals: how the reader's message begins
        // These are the page numbers expected after a successful read, in map order.
        std::vector<std::uint64_t> pages = {};
    } cases[] = {
        {"no runs and no pages", "{" + head + "}", true, ""},
        {"members in any order, unknown ones ignored",
         R"({"pages":{},"extra":{"a":[1,2]},"updated_at":2,"runs":[],"name":"n","created_at":1,"id":"1"})", true, ""},
        {"page keys read by number", "{" + head + R"(,"pages":{"10":{"ok":true,"issues":0},"2":{"ok":false,"issues":1}}})",
         true, "", {2, 10}},
        {"a brief without form", "{" + head + R"(,"pages":{"0":{"ok":true,"issues":0}}})", true, "", {0}},
        {"unknown brief member", "{" + head + R"(,"pages":{"3":{"ok":true,"issues":0,"x":1}}})", true, "", {3}},
        {"missing name", R"({"id":"1","created_at":1,"updated_at":2})", false, "missing field `name`"},
        {"name twice", "{" + head + R"(,"name":"m"})", false, "duplicate field `name`"},
        {"created_at as fraction", R"({"id":"1","name":"n","created_at":1.0,"updated_at":2})", false,
         "invalid type: floating point `1.0`, expected i64"},
        {"created_at beyond 64 bits", R"({"id":"1","name":"n","created_at":9223372036854775808,"updated_at":2})",
         false, "invalid value"},
        {"id as number", R"({"id":1,"name":"n","created_at":1,"updated_at":2})", false, "invalid type: integer `1`"},
        {"page key with leading zero", "{" + head + R"(,"pages":{"07":{"ok":true,"issues":0}}})", false,
         "invalid value: string \"07\""},
        {"page key with sign", "{" + head + R"(,"pages":{"+7":{"ok":true,"issues":0}}})", false, "invalid value"},
        {"page key with space", "{" + head + R"(,"pages":{" 7":{"ok":true,"issues":0}}})", false, "invalid value"},
        {"page key beyond 64 bits", "{" + head + R"(,"pages":{"18446744073709551616":{"ok":true,"issues":0}}})",
         false, "invalid value"},
        {"brief without ok", "{" + head + R"(,"pages":{"1":{"issues":0}}})", false, "missing field `ok`"},
        {"issues beyond 32 bits", "{" + head + R"(,"pages":{"1":{"ok":true,"issues":4294967296}}})", false,
         "invalid value"},
        {"run without source", "{" + head + R"(,"runs":[{"at":1,"pages":1}]})", false, "missing field `source`"},
        {"runs null", "{" + head + R"(,"runs":null})", false, "invalid type: null"},
        {"characters after the object", "{" + head + "} x", false, "trailing characters"},
        {"an array", R"(["1","n",1,2])", false, "invalid type: sequence"},
    };
    for (const auto& c : cases) {
        auto meta = JobMeta::from_json(c.text);
        ASSERT_EQ(meta.ok(), c.ok) << c.what << (meta ? "" : ": " + meta.error().message());
        if (!c.ok) {
            // rfind at position 0 tests that the message starts with the expected text.
            EXPECT_EQ(meta.error().message().rfind(c.error_start, 0), 0u) << c.what << ": " << meta.error().message();
            // Every refusal must also give its position in the text, as ' at line '.
            EXPECT_NE(meta.error().message().find(" at line "), std::string::npos) << c.what;
            continue;
        }
        std::vector<std::uint64_t> pages;
        // The map's own order gives the page numbers in ascending order.
        for (const auto& entry : meta->pages) pages.push_back(entry.first);
        EXPECT_EQ(pages, c.pages) << c.what;
    }
}

}  // namespace
}  // namespace kavrin::jobs
