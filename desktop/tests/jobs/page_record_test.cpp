/*
 * Tests the JSON of page records. PageResult and StoredPage are written compactly, with every key
 * in a fixed order and explicit nulls, and read back equal. StoredPage adds "edited" after
 * "error". record_json gives the text of a page stored with no edits, and page_json_of_record
 * turns that text back into the page's own JSON. Reading errors start with a fixed message and
 * name a position. Absent members read as defaults, and read_sheet_list reads an array of sheets.
 */
#include "jobs/page_record.hpp"

#include <gtest/gtest.h>

#include "test_files.hpp"
#include "test_records.hpp"

namespace kavrin::jobs {
namespace {

using test::cell;
using omr::CellStatus;

// A page whose image could not be opened.
PageResult failed_page() {
    // No sheet, only an error. form_confident is set anyway, to show that it is written as it is.
    PageResult failed;
    failed.session = "17";
    failed.page = 3;
    failed.image = "/veri/taramalar/17/sayfa-003.jpg";
    failed.form_confident = true;
    failed.error = "Görüntü açılamadı: bozuk";
    return failed;
}

TEST(PageRecordJson, WritesAllKeysCompactInRecordOrder) {
    const PageResult failed = failed_page();
    // PageResult's own text ends at "error" and has no "edited" key.
    EXPECT_EQ(failed.to_json(),
              R"({"session":"17","page":3,"image":"/veri/taramalar/17/sayfa-003.jpg","control":null,"form":null,)"
              R"("form_confident":true,"sheet":null,"error":"Görüntü açılamadı: bozuk"})");

    omr::Cell scored = cell(0, CellStatus::Ok, "A");
    scored.scores = {60.0f, 0.1f};
    scored.region = std::array<float, 4>{1.0f, 2.5f, 3.0f, 4.0f};
    StoredPage read;
    read.result.session = "17";
    read.result.page = 1;
    read.result.image = "i";
    read.result.control = "c";
    read.result.form = "f";
    // The expected text shows what test::sheet_with and test::cell fill in: threshold 30.5, the
    // mark counts, millis, the size, and scores [12.0, 0.5] for the blank cell.
    read.result.sheet = test::sheet_with({scored, cell(1, CellStatus::Blank)});
    read.edited = {"cevap:1"};
    // Floats always carry a fraction digit (60.0, 1.0), and a missing region is written as null.
    EXPECT_EQ(read.to_json(),
              R"({"session":"17","page":1,"image":"i","control":"c","form":"f","form_confident":false,)"
              R"("sheet":{"threshold":30.5,"marks_found":40,"marks_expected":40,"marks_matched":39,"fields":[)"
              R"({"name":"cevap","kind":"answers","cells":[)"
              R"({"index":0,"value":"A","status":"ok","scores":[60.0,0.1],"region":[1.0,2.5,3.0,4.0]},)"
              R"({"index":1,"value":null,"status":"blank","scores":[12.0,0.5],"region":null}]}],)"
              R"("millis":120,"width":2480,"height":3508},"error":null,"edited":["cevap:1"]})");
    auto back = StoredPage::from_json(read.to_json());
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, read);
}

// The record a session stores for a page is the one the page reads back
// from, with no edits: the same text whether the page was read or not. The
// page's event made from that record is the page's own text.
TEST(PageRecordJson, ARecordOfANewPageIsThatOfThePageWithoutEdits) {
    omr::Cell scored = cell(0, CellStatus::Ok, "A");
    scored.scores = {60.0f, 0.1f};
    PageResult read;
    read.session = "17";
    read.page = 2;
    read.image = "/veri/taramalar/17/sayfa-002.jpg";
    read.control = "/veri/taramalar/17/sayfa-002-kontrol.jpg";
    read.form = "tyt";
    read.sheet = test::sheet_with({scored, cell(1, CellStatus::Doubtful)});
    const PageResult failed = failed_page();
    PageResult ending_as_a_record = failed;
    // The error text copies the end of a record, so page_json_of_record must still find the page's
    // own text when such text sits inside a string.
    ending_as_a_record.error = R"(x","edited":[]})";
    // PageResult{} checks that an all-default page goes through the same way.
    for (const PageResult& page : {read, failed, ending_as_a_record, PageResult{}}) {
        const std::string record = record_json(page);
        EXPECT_EQ(record, (StoredPage{page, {}}.to_json()));
        EXPECT_EQ(page_json_of_record(record), page.to_json());
        auto back = StoredPage::from_json(record);
        ASSERT_TRUE(back) << back.error().message();
        EXPECT_EQ(back->result, page);
        EXPECT_TRUE(back->edited.empty());
    }
}

TEST(PageRecordJson, ReadsByTheRules) {
    // The four members a record cannot do without. The cases append others after a comma and close
    // the braces.
    const std::string base = R"("session":"17","page":3,"image":"i","form_confident":true)";
    // Opens a sheet whose single field's cells array the case goes on to fill.
    const std::string sheet_head = R"("threshold":30,"marks_found":1,"fields":[{"name":"a","kind":"choice","cells":[)";
    const struct {
        const char* what;
        std::string text;
        // A prefix of the expected error message, checked at the start of the message.
        std::string error_start;  // empty: the record reads
    } cases[] = {
        {"only the required members", "{" + base + "}", ""},
        {"surrounding white space", " \n{" + base + "}\n ", ""},
        {"unknown members, even repeated", "{" + base + R"(,"x":1,"x":[null])" + "}", ""},
        {"null optionals", "{" + base + R"(,"control":null,"form":null,"sheet":null,"error":null)" + "}", ""},
        {"empty object", "{}", "missing field `session`"},
        {"no form_confident", R"({"session":"17","page":3,"image":"i"})", "missing field `form_confident`"},
        {"page as 3.0", R"({"session":"17","page":3.0,"image":"i","form_confident":true})", "invalid type"},
        {"page as -1", R"({"session":"17","page":-1,"image":"i","form_confident":true})", "invalid value"},
        {"edited twice", "{" + base + R"(,"edited":[],"edited":[])" + "}", "duplicate field `edited`"},
        {"edited null", "{" + base + R"(,"edited":null)" + "}", "invalid type: null"},
        {"edited with a number", "{" + base + R"(,"edited":[1])" + "}", "invalid type: integer `1`"},
        {"session twice", "{" + base + R"(,"session":"18")" + "}", "duplicate field `session`"},
        {"trailing characters", "{" + base + "}{}", "trailing characters"},
        {"an array", "[\"17\",3,\"i\",null,null,true,null,null]", "invalid type: sequence"},
        {"region of three", "{" + base + R"(,"sheet":{)" + sheet_head +
                                R"({"index":0,"status":"ok","scores":[],"region":[1,2,3]}]}],"millis":1}})",
         "invalid length 3"},
        {"unknown status", "{" + base + R"(,"sheet":{)" + sheet_head + R"({"index":0,"status":"okay","scores":[]}]}],"millis":1}})",
         "unknown variant `okay`, expected one of `ok`, `blank`, `multi`, `doubtful`"},
        {"sheet without millis", "{" + base + R"(,"sheet":{)" + sheet_head + "]}]}}", "missing field `millis`"},
        {"score null", "{" + base + R"(,"sheet":{)" + sheet_head + R"({"index":0,"status":"ok","scores":[null]}]}],"millis":1}})",
         "invalid type: null"},
    };
    for (const auto& c : cases) {
        auto page = StoredPage::from_json(c.text);
        if (c.error_start.empty()) {
            EXPECT_TRUE(page) << c.what << ": " << (page ? "" : page.error().message());
            continue;
        }
        ASSERT_FALSE(page) << c.what;
        // rfind with position 0 can match only at the start, so this is a starts-with test.
        EXPECT_EQ(page.error().message().rfind(c.error_start, 0), 0u) << c.what << ": " << page.error().message();
        // Every error names where in the text it was found.
        EXPECT_NE(page.error().message().find(" at line "), std::string::npos) << c.what;
    }
}

// This sheet has no width, height or marks_expected, and the page has no control, form, error or
// edited.
TEST(PageRecordJson, AbsentAndDefaultedMembersReadAsNone) {
    auto page = StoredPage::from_json(
        R"({"image":"i","form_confident":false,"page":5,"session":"3","sheet":{"threshold":12,"marks_found":2,)"
        R"("fields":[{"name":"a","kind":"columns","cells":[{"index":0,"status":"doubtful","scores":[12],"region":null}]}],)"
        R"("millis":4}})");
    ASSERT_TRUE(page) << page.error().message();
    EXPECT_EQ(page->result.page, 5u);
    EXPECT_FALSE(page->result.control);
    EXPECT_FALSE(page->result.form);
    EXPECT_FALSE(page->result.error);
    EXPECT_TRUE(page->edited.empty());
    ASSERT_TRUE(page->result.sheet);
    // Missing sheet sizes and counts read as 0.
    EXPECT_EQ(page->result.sheet->width, 0u);
    EXPECT_EQ(page->result.sheet->height, 0u);
    EXPECT_EQ(page->result.sheet->marks_expected, 0u);
    // A whole score keeps its fraction when written back, a null region stays null.
    EXPECT_NE(page->to_json().find(R"("scores":[12.0],"region":null)"), std::string::npos) << page->to_json();
    EXPECT_NE(page->to_json().find(R"("threshold":12.0,)"), std::string::npos);
}

// A list must be an array, and each element must be a complete sheet. The last case lacks
// marks_found, so that one sheet fails the whole list.
TEST(SheetList, ReadsArraysOfSheetsInOrder) {
    const struct { const char* text; std::size_t count; bool ok; } cases[] = {
        {"[]", 0, true},
        {R"([{"threshold":1,"marks_found":0,"fields":[],"millis":1},{"threshold":2,"marks_found":0,"fields":[],"millis":2}])",
         2, true},
        {R"({"threshold":1,"marks_found":0,"fields":[],"millis":1})", 0, false},
        {"null", 0, false},
        {R"([{"threshold":1,"fields":[],"millis":1}])", 0, false},
    };
    for (const auto& c : cases) {
        // Every text here is valid JSON, so only the sheet reading can fail.
        auto value = json::parse(c.text);
        ASSERT_TRUE(value) << c.text;
        auto sheets = read_sheet_list(*value);
        ASSERT_EQ(sheets.ok(), c.ok) << c.text;
        if (!c.ok) continue;
        ASSERT_EQ(sheets->size(), c.count);
        // The sheets' millis are 1 and 2, so this checks that the order is kept.
        for (std::size_t i = 0; i < c.count; ++i) EXPECT_EQ((*sheets)[i].millis, i + 1);
    }
}

}  // namespace
}  // namespace kavrin::jobs
