/*
 * Tests SheetRead's JSON reading and writing. Reading kFull and writing it back must reproduce the
 * text exactly, while writing with CellMeasures::Left turns each field's cells into compact
 * columns: a first index or an index list, the values, and one status letter per cell. Bubbles are
 * never written, absent members take defaults, and the positional array form is accepted.
 * Malformed input is refused with a message, and read_value gives the same message whether or not
 * it keeps the measures.
 */
#include "omr/sheet_read.hpp"

#include <gtest/gtest.h>

namespace kavrin::omr {
namespace {

// The one field holds a cell with a value, one with a null value and one with an empty text. Their
// scores are filled, empty and single, and the region is present once and null twice. The
// threshold is spelled 60.0 so the writer's output can be compared character for character.
const char* const kFull =
    R"({"threshold":60.0,"marks_found":40,"marks_expected":42,"marks_matched":40,)"
    R"("fields":[{"name":"ogrenci_no","kind":"columns","cells":[)"
    R"({"index":1,"value":"7","status":"ok","scores":[0.0,47.3],"region":[10.0,20.5,30.0,40.0]},)"
    R"({"index":2,"value":null,"status":"blank","scores":[],"region":null},)"
    R"({"index":3,"value":"","status":"doubtful","scores":[1.5],"region":null}]}],)"
    R"("millis":123,"width":1654,"height":2339})";

TEST(SheetRead, WriteReadWriteIsExact) {
    auto sheet = SheetRead::from_json(kFull);
    ASSERT_TRUE(sheet) << sheet.error().full();
    // Equality with the input shows the writer keeps kFull's member order and number forms, e.g.
    // 47.3 comes back as 47.3 and 0.0 as 0.0.
    EXPECT_EQ(sheet->to_json(), kFull);
    const Cell& empty_text = sheet->fields[0].cells[2];
    ASSERT_TRUE(empty_text.value.has_value());  // empty text is not the same as no value
    EXPECT_EQ(*empty_text.value, "");
}

TEST(SheetRead, WrittenWithoutMeasuresEachFieldsCellsAreColumnsOfIndexValueAndStatus) {
    auto sheet = SheetRead::from_json(kFull);
    ASSERT_TRUE(sheet);
    std::string out;
    // kFull's indices 1, 2, 3 run one by one and so become "first":1. The statuses ok, blank and
    // doubtful become the letters "obd", and no scores or regions are written.
    sheet->write_json(out, CellMeasures::Left);
    EXPECT_EQ(out, R"({"threshold":60.0,"marks_found":40,"marks_expected":42,"marks_matched":40,)"
                   R"("fields":[{"name":"ogrenci_no","kind":"columns","first":1,"values":["7",null,""],)"
                   R"("statuses":"obd"}],"millis":123,"width":1654,"height":2339})");
}

TEST(SheetRead, WrittenWithoutMeasuresTheIndicesAreListedUnlessTheyRunOneByOne) {
    // Every made cell has the value "A", the status Multi (letter m), no scores and no region, so
    // only the indices differ between cases.
    const auto cells = [](std::initializer_list<std::uint64_t> indices) {
        std::vector<Cell> made;
        for (const std::uint64_t index : indices) made.push_back({index, "A", CellStatus::Multi, {}, std::nullopt});
        return made;
    };
    // "first" is written only when each index is one more than the one before, including a run
    // ending on the largest uint64_t without wrapping. A gap, a descending pair, a repeat, or a
    // step from the largest value to 0 gets the full "indices" list, and no cells give "first":0.
    const struct {
        const char* what;
        std::vector<Cell> cells;
        const char* columns;
    } cases[] = {
        {"no cells", {}, R"("first":0,"values":[],"statuses":"")"},
        {"one cell", cells({7}), R"("first":7,"values":["A"],"statuses":"m")"},
        {"a run up to the largest index", cells({18446744073709551614u, 18446744073709551615u}),
         R"("first":18446744073709551614,"values":["A","A"],"statuses":"mm")"},
        {"a gap", cells({1, 3}), R"("indices":[1,3],"values":["A","A"],"statuses":"mm")"},
        {"going down", cells({2, 1}), R"("indices":[2,1],"values":["A","A"],"statuses":"mm")"},
        {"the same twice", cells({4, 4}), R"("indices":[4,4],"values":["A","A"],"statuses":"mm")"},
        {"past the largest index", cells({18446744073709551615u, 0}),
         R"("indices":[18446744073709551615,0],"values":["A","A"],"statuses":"mm")"},
    };
    for (const auto& c : cases) {
        SheetRead sheet;
        // The FieldRead is built from name, kind, cells and bubbles, with the case's cells put in
        // as they are.
        sheet.fields.push_back({"f", FieldKind::Answers, c.cells, {}});
        std::string out;
        sheet.write_json(out, CellMeasures::Left);
        // The sought text ends with the columns and a closing brace, so the columns must also be
        // the field's last members, right after name and kind.
        EXPECT_NE(out.find(std::string(R"({"name":"f","kind":"answers",)") + c.columns + "}"), std::string::npos)
            << c.what << ": " << out;
    }
}

TEST(SheetRead, BubblesAreNeverWritten) {
    auto sheet = SheetRead::from_json(kFull);
    ASSERT_TRUE(sheet);
    SheetRead with_bubbles = *sheet;
    // Whatever the bubble's five members hold, the write-then-read below must drop it.
    with_bubbles.fields[0].bubbles.push_back({0, 1, 10.5f, 20.5f, 47.25f});
    auto back = SheetRead::from_json(with_bubbles.to_json());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->fields[0].bubbles.empty());
    // Equality with the sheet read from kFull shows that dropping bubbles is the only change the
    // round trip makes.
    EXPECT_EQ(*back, *sheet);
}

TEST(SheetRead, DefaultsAndAbsentOptionals) {
    // Kind and status are given as a map from the variant name to null and are accepted like plain
    // strings. marks_expected, marks_matched, width, height and the cell's value and region are
    // all absent.
    auto sheet = SheetRead::from_json(
        R"({"threshold":60,"marks_found":3,"millis":5,"fields":[{"name":"k","kind":{"choice":null},)"
        R"("cells":[{"index":0,"status":{"blank":null},"scores":[12]}]}]})");
    ASSERT_TRUE(sheet) << sheet.error().full();
    // The integers 60 and 12 come back as 60.0 and 12.0, the absent counts and sizes as 0, and the
    // absent value and region as null.
    EXPECT_EQ(sheet->to_json(),
              R"({"threshold":60.0,"marks_found":3,"marks_expected":0,"marks_matched":0,"fields":[{"name":"k",)"
              R"("kind":"choice","cells":[{"index":0,"value":null,"status":"blank","scores":[12.0],"region":null}]}],)"
              R"("millis":5,"width":0,"height":0})");
    // Members go by position: threshold, marks_found, marks_expected, marks_matched, fields,
    // millis. Width and height are left to their defaults, and the cell [5,"A","ok",[80.5]] has no
    // region.
    auto array_form = SheetRead::from_json(R"([60,1,0,0,[["f","answers",[[5,"A","ok",[80.5]]]]],2])");
    ASSERT_TRUE(array_form) << array_form.error().full();
    EXPECT_EQ(array_form->fields[0].cells[0].value, std::optional<std::string>("A"));
}

TEST(SheetRead, Refusals) {
    // cell_head opens a sheet with one "choice" field, so each case only adds its cell text and
    // the closing brackets.
    const std::string cell_head = R"({"threshold":60,"marks_found":3,"millis":5,"fields":[{"name":"k","kind":"choice","cells":[)";
    const struct { std::string text; const char* cause_start; } cases[] = {
        {cell_head + R"({"index":0,"status":"ok","scores":[],"region":[1,2,3]}]}]})", "invalid length 3, expected an array of length 4"},
        {cell_head + R"({"index":0,"status":"ok","scores":[],"region":[1,2,3,4,5]}]}]})", "invalid length 5, expected an array of length 4"},
        {cell_head + R"({"index":0,"status":"OK","scores":[]}]}]})", "unknown variant `OK`, expected one of `ok`, `blank`, `multi`, `doubtful`"},
        {cell_head + R"({"index":0,"status":{"ok":{}},"scores":[]}]}]})", "invalid type: map, expected unit variant"},
        {cell_head + R"({"index":-1,"status":"ok","scores":[]}]}]})", "invalid value: integer `-1`, expected u64"},
        {R"({"threshold":60,"marks_found":3,"millis":1.5,"fields":[]})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"threshold":60,"marks_found":3,"fields":[]})", "missing field `millis`"},
        {R"({"threshold":60,"marks_found":3,"millis":1,"fields":[{"name":"k","kind":"choice","cells":[],"cells":[]}]})", "duplicate field `cells`"},
        // Defaulted members count toward the reported length, as the array is read in member order.
        {R"([60,1])", "invalid length 4, expected struct SheetRead with 8 elements"},
        {R"({"threshold":60,"marks_found":3,"millis":1,"fields":[["k","choice",[[0]]]]})", "invalid length 2, expected struct Cell with 5 elements"},
        {cell_head + R"({"index":0,"status":"ok"}]}]})", "missing field `scores`"},
        {cell_head + R"({"index":0,"status":"ok","scores":null}]}]})", "invalid type: null, expected a sequence"},
        {cell_head + R"({"index":0,"status":"ok","scores":{}}]}]})", "invalid type: map, expected a sequence"},
        {cell_head + R"({"index":0,"status":"ok","scores":[1.5,"2"]}]}]})", "invalid type: string \"2\", expected f32"},
        {cell_head + R"({"index":0,"status":"ok","scores":[1.5,1e39]}]}]})", "invalid value: floating point `1e39`, expected f32"},
        {cell_head + R"({"index":0,"status":"ok","scores":[],"scores":[]}]}]})", "duplicate field `scores`"},
        {cell_head + R"({"index":0,"status":"ok","scores":[],"region":[1,2,"3",4]}]}]})", "invalid type: string \"3\", expected f32"},
        {cell_head + R"({"index":0,"status":"ok","scores":[],"region":null,"region":null}]}]})", "duplicate field `region`"},
        {cell_head + R"({"index":0,"status":"ok","scores":[],"region":{}}]}]})", "invalid type: map, expected an array of length 4"},
    };
    for (const auto& c : cases) {
        auto sheet = SheetRead::from_json(c.text);
        ASSERT_FALSE(sheet) << c.text;
        // rfind at position 0 checks that the message begins with cause_start, so any text after
        // the cause is not compared.
        EXPECT_EQ(sheet.error().message().rfind(c.cause_start, 0), 0u) << sheet.error().message();
        // Read without keeping the measures, the same text is refused with the same message.
        auto light = SheetRead::read_value(json::parse(c.text).value(), CellMeasures::Left);
        ASSERT_FALSE(light) << c.text;
        // Here the whole messages must agree, not just their start.
        EXPECT_EQ(light.error().message(), sheet.error().message());
    }
}

TEST(SheetRead, ReadWithoutMeasuresKeepsAllButTheCellsScoresAndRegions) {
    const char* const texts[] = {
        kFull,
        R"([60,1,0,0,[["f","answers",[[5,"A","ok",[80.5],[1,2,3,4]],[6,null,"multi",[1,2]]]],["g","choice",[]]],2])",
    };
    for (const char* text : texts) {
        // The expected sheet is a from_json read with every cell's scores cleared and region
        // reset; all other members of fields and cells must match the light read.
        SheetRead expected = SheetRead::from_json(text).value();
        ASSERT_FALSE(expected.fields.empty());
        for (FieldRead& field : expected.fields)
            for (Cell& cell : field.cells) {
                cell.scores.clear();
                cell.region.reset();
            }
        auto light = SheetRead::read_value(json::parse(text).value(), CellMeasures::Left);
        ASSERT_TRUE(light) << light.error().message();
        EXPECT_EQ(*light, expected) << text;
        // Reading with CellMeasures::Kept must give exactly what from_json gives.
        EXPECT_EQ(SheetRead::read_value(json::parse(text).value(), CellMeasures::Kept).value(),
                  SheetRead::from_json(text).value());
    }
}

}  // namespace
}  // namespace kavrin::omr
