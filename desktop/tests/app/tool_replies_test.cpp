// The template tool's replies as the page reads them: members in the page's
// order, numbers in their shortest form.

#include "app/commands_tool.hpp"

#include <gtest/gtest.h>

namespace kavrin::app {
namespace {

// Floats are written in their shortest form but keep a decimal point, so 20 is written "20.0".
// Each bubble is written as its centre only, x then y, without row, column or last value.
TEST(TemplateBuildReply, FieldsWithTheirBubbleCentresThenErrorsThenRadius) {
    omr::FieldsBuild empty;
    empty.template_.radius = 23.5f;
    omr::FieldsBuild some;
    some.template_.radius = 20.0f;
    omr::Field field;
    field.name = "cevap \"1\"";
    field.bubbles = {{0, 0, 10.0f, 20.25f, 3.0f}, {0, 1, 31.5f, 20.0f, 0.0f}};
    some.template_.fields = {field};
    some.errors = {{"ogrenci_no", "alanda yeterli baloncuk yok (0 bulundu)"}};
    const struct { omr::FieldsBuild built; const char* json; } cases[] = {
        {empty, R"({"fields":[],"errors":[],"radius":23.5})"},
        {some,
         R"({"fields":[{"name":"cevap \"1\"","bubbles":[[10.0,20.25],[31.5,20.0]]}],)"
         R"json("errors":[{"name":"ogrenci_no","error":"alanda yeterli baloncuk yok (0 bulundu)"}],"radius":20.0})json"},
    };
    for (const auto& c : cases) {
        std::string out;
        write_template_build(out, c.built);
        EXPECT_EQ(out, c.json);
    }
}

// Width and height are written as integers and the radius as a float. Marks become x/y objects,
// while rings become plain arrays of three numbers.
TEST(BlankAnalysisReply, ThePathTheSizeAndWhatWasFound) {
    const struct { tool::BlankAnalysis analysis; const char* json; } cases[] = {
        {{"/veri/sablon-araci/bos-1.jpg", 2480, 3508, 11.5f, {}, {}},
         R"({"path":"/veri/sablon-araci/bos-1.jpg","width":2480,"height":3508,"radius":11.5,"marks":[],"rings":[]})"},
        {{"/ş/bos-2.jpg", 10, 20, 3.0f, {{1.5f, 2.0f}, {1.5f, 9.0f}}, {{4.0f, 5.25f, 3.0f}}},
         R"({"path":"/ş/bos-2.jpg","width":10,"height":20,"radius":3.0,)"
         R"("marks":[{"x":1.5,"y":2.0},{"x":1.5,"y":9.0}],"rings":[[4.0,5.25,3.0]]})"},
    };
    for (const auto& c : cases) {
        std::string out;
        write_blank_analysis(out, c.analysis);
        EXPECT_EQ(out, c.json);
    }
}

TEST(TrialReadReply, TheSheetAsWrittenThenTheReviewImage) {
    omr::SheetRead sheet;
    sheet.marks_found = 40;
    sheet.marks_expected = 41;
    sheet.width = 2480;
    const tool::TrialRead trial{sheet, "/veri/sablon-araci/deneme-17.jpg"};
    std::string out;
    write_trial_read(out, trial);
    // The sheet is embedded as SheetRead::to_json gives it, and the review image path goes under
    // "control". The find check also pins one member, so the test fails if to_json dropped it.
    EXPECT_EQ(out, R"({"sheet":)" + sheet.to_json() + R"(,"control":"/veri/sablon-araci/deneme-17.jpg"})");
    EXPECT_NE(out.find(R"("marks_found":40)"), std::string::npos) << out;
}

}  // namespace
}  // namespace kavrin::app
