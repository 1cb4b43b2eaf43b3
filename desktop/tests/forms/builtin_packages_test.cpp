/*
 * Checks the eight built-in form packages, obtained through the shared test helpers, against fixed
 * expectations: installation order, compact JSON round trips, identity and counts, row-major
 * bubble grids, enclosing rectangles, timing marks, baselines, and the export profile's columns
 * and value maps. Packages whose id starts with "kavrin-" are the drawn own sheets and get tighter
 * geometric tolerances than the measured publisher sheets. Case tables name a package by id and a
 * field by name, and a field that cannot be found fails that case with an assertion.
 */
#include "forms/builtin_packages.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "omr/form_package.hpp"
#include "builtin_test_packages.hpp"

namespace kavrin::forms {
namespace {

using omr::FieldKind;
using omr::FormPackage;

// Thin wrappers so the tests below can refer to the shared package list and lookup by short names.
const std::vector<FormPackage>& packages() { return test::builtin_packages(); }

const FormPackage& package(std::string_view id) { return test::builtin_package(id); }

// An own sheet is recognised only by the "kavrin-" id prefix; a publisher id with that prefix
// would get the own-sheet tolerances.
bool is_own(std::string_view id) { return id.starts_with("kavrin-"); }

// Both the count of raw texts and the exact id order of the parsed packages are pinned, so adding,
// removing or reordering a package fails here.
TEST(BuiltinPackages, AreTheEightFormsInInstallationOrder) {
    ASSERT_EQ(builtin_package_texts().size(), 8u);
    std::vector<std::string> ids;
    for (const FormPackage& p : packages()) ids.push_back(p.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"optik-129", "optik-840", "ynt-lgs-01", "3d-tyt", "aydin-tornel",
                                             "kavrin-160", "kavrin-40", "kavrin-20"}));
}

// Parsing a text and writing it back must give the identical string, so each stored text must
// already be in the exact compact form to_json emits; any change of spacing or key order fails.
TEST(BuiltinPackages, TextsAreTheCompactWrittenForm) {
    for (std::string_view text : builtin_package_texts()) {
        auto package = FormPackage::from_json(text);
        ASSERT_TRUE(package);
        EXPECT_EQ(package->to_json(), text) << package->id;
    }
}

// Per package: name, publisher, version, reference size, radius, mark, field and total bubble
// counts, and its single profile's name and line width; the radius is compared as an exact float.
TEST(BuiltinPackages, IdentityAndSizes) {
    const struct {
        const char* id;
        const char* name;
        const char* publisher;
        std::uint32_t version;
        std::uint32_t width, height;
        float radius;
        std::size_t marks, fields, bubbles;
        std::uint64_t line_width;
        const char* profile;
    } cases[] = {
        {"optik-129", "OPTİK-129 YKS (TYT/AYT) Cevap Kağıdı", "ERTEM", 4, 2400, 3441, 20.0f, 61, 14, 1722, 222,
         "Okulizyon — OPTİK-129"},
        {"optik-840", "ERTEM OPTİK-840 İlkokul-Ortaokul Cevap Kağıdı", "ERTEM", 1, 2400, 3441, 20.0f, 60, 20, 1721,
         276, "Kavrin TXT (OPTİK-840)"},
        {"ynt-lgs-01", "Anında Sonuç İlkokul/Ortaokul Cevap Kağıdı (YNT-LGS-01)", "Yanıt Yayıncılık (Anında Sonuç)", 1,
         2400, 3438, 21.0f, 54, 19, 1557, 242, "Kavrin TXT (YNT-LGS-01)"},
        {"3d-tyt", "3D Yayınları TYT Cevap Kağıdı", "3D Yayınları", 1, 2400, 3441, 20.75f, 65, 13, 1645, 190,
         "Kavrin TXT (3D TYT)"},
        {"aydin-tornel", "Aydın-Tornel", "Aydın Yayınları", 1, 2400, 3100, 19.5f, 54, 15, 1417, 176,
         "Kavrin TXT (Aydın-Tornel)"},
        {"kavrin-160", "Kavrin Standart Cevap Kağıdı (160 soru)", "Kavrin", 1, 2480, 3508, 19.5f, 66, 10, 1567, 200,
         "Kavrin TXT (KAVRIN-160)"},
        {"kavrin-40", "Kavrin Cevap Kağıdı (40 soru)", "Kavrin", 1, 2480, 3508, 22.0f, 56, 6, 861, 70,
         "Kavrin TXT (KAVRIN-40)"},
        {"kavrin-20", "Kavrin Cevap Kağıdı (20 soru)", "Kavrin", 1, 2480, 3508, 23.0f, 50, 6, 761, 50,
         "Kavrin TXT (KAVRIN-20)"},
    };
    for (const auto& c : cases) {
        const FormPackage& p = package(c.id);
        EXPECT_EQ(p.name, c.name) << c.id;
        EXPECT_EQ(p.publisher, c.publisher) << c.id;
        EXPECT_EQ(p.version, c.version) << c.id;
        // The template must repeat the package's id and name.
        EXPECT_EQ(p.template_.id, p.id) << c.id;
        EXPECT_EQ(p.template_.name, p.name) << c.id;
        EXPECT_EQ(p.template_.ref_width, c.width) << c.id;
        EXPECT_EQ(p.template_.ref_height, c.height) << c.id;
        EXPECT_EQ(p.template_.radius, c.radius) << c.id;
        EXPECT_EQ(p.template_.marks.size(), c.marks) << c.id;
        EXPECT_EQ(p.template_.fields.size(), c.fields) << c.id;
        // Bubbles are summed over all fields, so a bubble moved from one field to another keeps
        // this count unchanged.
        std::size_t bubbles = 0;
        for (const auto& field : p.template_.fields) bubbles += field.bubbles.size();
        EXPECT_EQ(bubbles, c.bubbles) << c.id;
        // Exactly one profile is required before profiles[0] is read below.
        ASSERT_EQ(p.profiles.size(), 1u) << c.id;
        EXPECT_EQ(p.profiles[0].name, c.profile) << c.id;
        EXPECT_EQ(p.profiles[0].line_width, c.line_width) << c.id;
    }
}

// The number of options a field's bubbles stand for, by its kind and shape.
std::uint64_t expected_value_count(const omr::Field& field) {
    switch (field.kind) {
        case FieldKind::Columns: return field.rows;
        case FieldKind::Answers: return field.cols;
        case FieldKind::Choice: return field.rows < 2 ? field.cols : field.rows;
    }
    return 0;
}

// Every field must start at question 1, list as many values as its shape implies, and hold the
// full rows × cols grid in row-major order.
TEST(BuiltinPackages, FieldsHoldTheirWholeGridRowByRow) {
    for (const FormPackage& p : packages())
        for (const omr::Field& field : p.template_.fields) {
            const std::string where = p.id + "/" + field.name;
            EXPECT_EQ(field.first_question, 1u) << where;
            EXPECT_EQ(field.values.size(), expected_value_count(field)) << where;
            // ASSERT stops this test before the loop below relies on the bubble count matching
            // rows × cols.
            ASSERT_EQ(field.bubbles.size(), field.rows * field.cols) << where;
            for (std::size_t i = 0; i < field.bubbles.size(); ++i) {
                EXPECT_EQ(field.bubbles[i].row, i / field.cols) << where << " #" << i;
                EXPECT_EQ(field.bubbles[i].col, i % field.cols) << where << " #" << i;
            }
        }
}

// The rect is read as left, top, right, bottom; each bubble's disc of the template radius must lie
// wholly inside it, touching edges allowed.
TEST(BuiltinPackages, RectsEncloseEveryBubbleWithItsRadius) {
    for (const FormPackage& p : packages()) {
        const float r = p.template_.radius;
        for (const omr::Field& field : p.template_.fields)
            for (const omr::Bubble& b : field.bubbles) {
                EXPECT_LE(field.rect[0], b.x - r) << p.id << "/" << field.name;
                EXPECT_LE(field.rect[1], b.y - r) << p.id << "/" << field.name;
                EXPECT_GE(field.rect[2], b.x + r) << p.id << "/" << field.name;
                EXPECT_GE(field.rect[3], b.y + r) << p.id << "/" << field.name;
            }
    }
}

// Each bubble must lie within the tolerance of the point a straight grid between the field's first
// and last centres would give: 0.3 px for own sheets, 6 px for measured ones.
TEST(BuiltinPackages, BubblesLieOnTheGridBetweenFirstAndLastCentre) {
    for (const FormPackage& p : packages()) {
        // Measured publishers' sheets stray from a straight grid; the own
        // sheets are drawn on one.
        const float tolerance = is_own(p.id) ? 0.3f : 6.0f;
        for (const omr::Field& field : p.template_.fields) {
            const omr::Bubble& first = field.bubbles.front();
            const omr::Bubble& last = field.bubbles.back();
            for (const omr::Bubble& b : field.bubbles) {
                // One row or one column runs along the line between the ends.
                const float along_cols = field.cols > 1 ? static_cast<float>(b.col) / static_cast<float>(field.cols - 1) : 0.0f;
                const float along_rows = field.rows > 1 ? static_cast<float>(b.row) / static_cast<float>(field.rows - 1) : 0.0f;
                const float tx = field.cols > 1 ? along_cols : along_rows;
                const float ty = field.rows > 1 ? along_rows : along_cols;
                EXPECT_NEAR(b.x, first.x + tx * (last.x - first.x), tolerance) << p.id << "/" << field.name;
                EXPECT_NEAR(b.y, first.y + ty * (last.y - first.y), tolerance) << p.id << "/" << field.name;
            }
        }
    }
}

// Pins the exact first and last centres of chosen fields, so any change to the measured endpoints
// of these fields fails.
TEST(BuiltinPackages, FirstAndLastCentresOfSomeFields) {
    const struct {
        const char* id;
        const char* field;
        float x0, y0, x1, y1;
    } cases[] = {
        {"optik-129", "okul_kodu", 161, 343, 512, 795.5f},
        {"optik-129", "sosyal", 1560.5f, 1092.5f, 1754, 3348},
        {"optik-840", "kitapcik", 2102, 438.5f, 2252, 438},
        {"ynt-lgs-01", "ad_soyad", 158, 749.5f, 1112.5f, 2152},
        {"3d-tyt", "sube", 1257.5f, 833.5f, 2356, 825.5f},
        {"aydin-tornel", "ad_soyad", 231, 398, 1184, 1794.9f},
        {"aydin-tornel", "fen", 2137, 2038.5f, 2282.5f, 2985},
    };
    for (const auto& c : cases) {
        const auto& fields = package(c.id).template_.fields;
        // Fields are looked up by name; the first match is used.
        const auto field = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == c.field; });
        ASSERT_NE(field, fields.end()) << c.id << "/" << c.field;
        EXPECT_EQ(field->bubbles.front().x, c.x0) << c.id << "/" << c.field;
        EXPECT_EQ(field->bubbles.front().y, c.y0) << c.id << "/" << c.field;
        EXPECT_EQ(field->bubbles.back().x, c.x1) << c.id << "/" << c.field;
        EXPECT_EQ(field->bubbles.back().y, c.y1) << c.id << "/" << c.field;
    }
}

// Marks must stay within an x band, start and end at given y values, and keep every gap between
// neighbours inside a range; the own sheets allow 1 px on the ends, the publisher sheets none.
TEST(BuiltinPackages, MarksRunDownTheLeftMarginAtTheirPitch) {
    const struct {
        const char* id;
        float x_min, x_max;  // range of the marks' x
        float y_first, y_last;
        float gap_min, gap_max;  // range of the distance between neighbouring marks
        float tolerance;         // on the first and last y
    } cases[] = {
        {"optik-129", 50.5f, 57.5f, 342.5f, 3339.0f, 48.5f, 51.0f, 0.0f},
        {"optik-840", 44.5f, 55.0f, 401.5f, 3339.0f, 48.0f, 51.0f, 0.0f},
        {"ynt-lgs-01", 50.5f, 64.5f, 699.0f, 3351.0f, 48.0f, 52.0f, 0.0f},
        {"3d-tyt", 51.0f, 61.0f, 90.5f, 3279.5f, 47.0f, 51.5f, 0.0f},
        {"aydin-tornel", 134.5f, 139.5f, 350.0f, 2982.5f, 48.0f, 51.0f, 0.0f},
        // The own sheets' marks are the drawn ones, within 1 px of a
        // measurement of the printed sheet.
        {"kavrin-160", 120.0f, 122.0f, 329.5f, 3384.0f, 46.5f, 47.0f, 1.0f},
        {"kavrin-40", 120.0f, 122.0f, 329.5f, 3299.0f, 53.5f, 54.0f, 1.0f},
        {"kavrin-20", 120.0f, 122.0f, 329.5f, 3171.0f, 57.5f, 58.0f, 1.0f},
    };
    for (const auto& c : cases) {
        const auto& marks = package(c.id).template_.marks;
        // Two marks are the least for a first, a last and one gap.
        ASSERT_GE(marks.size(), 2u) << c.id;
        EXPECT_NEAR(marks.front().y, c.y_first, c.tolerance) << c.id;
        EXPECT_NEAR(marks.back().y, c.y_last, c.tolerance) << c.id;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_GE(marks[i].x, c.x_min) << c.id << " mark " << i;
            EXPECT_LE(marks[i].x, c.x_max) << c.id << " mark " << i;
            // The first mark has no predecessor, so only its x is checked.
            if (i == 0) continue;
            const float gap = marks[i].y - marks[i - 1].y;
            EXPECT_GE(gap, c.gap_min) << c.id << " mark " << i;
            EXPECT_LE(gap, c.gap_max) << c.id << " mark " << i;
        }
    }
}

// On own sheets each bubble's y must be within 0.5 px of some mark's y, so every bubble row lines
// up with a timing mark.
TEST(BuiltinPackages, OwnSheetsHaveABubbleRowOnEveryMarkRow) {
    for (const FormPackage& p : packages()) {
        if (!is_own(p.id)) continue;
        for (const omr::Field& field : p.template_.fields)
            for (const omr::Bubble& b : field.bubbles) {
                const bool on_mark_row = std::any_of(p.template_.marks.begin(), p.template_.marks.end(),
                                                     [&](const omr::Mark& m) { return std::abs(m.y - b.y) <= 0.5f; });
                EXPECT_TRUE(on_mark_row) << p.id << "/" << field.name << " y " << b.y;
            }
    }
}

// Baselines must fall in 0–4 for own sheets and 2–28 for publisher sheets, bounds inclusive.
TEST(BuiltinPackages, BaselinesAreThoseOfEmptyPrintedBubbles) {
    for (const FormPackage& p : packages()) {
        // Publishers' bubbles carry printed letters; the own sheets' rings
        // hold only a thin pink label in the measured disc.
        const float low = is_own(p.id) ? 0.0f : 2.0f;
        const float high = is_own(p.id) ? 4.0f : 28.0f;
        for (const omr::Field& field : p.template_.fields)
            for (const omr::Bubble& b : field.bubbles) {
                EXPECT_GE(b.baseline, low) << p.id << "/" << field.name;
                EXPECT_LE(b.baseline, high) << p.id << "/" << field.name;
            }
    }
}

// Each profile must use windows-1254, CRLF, " " for blank, "*" for multiple marks, and three
// notes; its columns must come in ascending start order without overlap, gaps allowed.
TEST(BuiltinPackages, ProfilesPlaceEveryFieldOnceWithoutOverlap) {
    for (const FormPackage& p : packages()) {
        const omr::Profile& profile = p.profiles[0];
        EXPECT_EQ(profile.encoding, "windows-1254") << p.id;
        EXPECT_TRUE(profile.crlf) << p.id;
        EXPECT_EQ(profile.blank, " ") << p.id;
        EXPECT_EQ(profile.multi, "*") << p.id;
        EXPECT_EQ(profile.notes.size(), 3u) << p.id;

        // Comparing multisets requires each field name to appear among the columns exactly as many
        // times as among the fields, and no column to name anything else.
        std::multiset<std::string> fields;
        for (const auto& field : p.template_.fields) fields.insert(field.name);
        std::multiset<std::string> columns;
        std::uint64_t end = 0;
        std::uint64_t previous_start = 0;
        for (const omr::Column& column : profile.columns) {
            columns.insert(column.field);
            EXPECT_GE(column.start, previous_start) << p.id << ": columns in ascending start";
            // end is the previous column's start + width, so a column beginning inside the one
            // before fails.
            EXPECT_GE(column.start, end) << p.id << ": " << column.field << " overlaps the column before it";
            previous_start = column.start;
            end = column.start + column.width;
        }
        EXPECT_EQ(columns, fields) << p.id;
        // The line must end where the last column ends, with no trailing padding.
        EXPECT_EQ(profile.line_width, end) << p.id << ": line width is the end of the last column";
    }
}

TEST(BuiltinPackages, ColumnMaps) {
    using Map = std::vector<std::pair<std::string, std::string>>;
    const Map class_digits = {{"9", "9"}, {"10", "0"}, {"11", "1"}, {"12", "2"}, {"Mezun", "M"}};
    const Map graduate = {{"Mezun", "M"}};
    const struct {
        const char* id;
        const char* field;
        Map map;
    } cases[] = {
        {"optik-129", "sinif", class_digits},
        {"optik-129", "alan", {{"SÖZ", "S"}, {"SAY", "Y"}, {"EA", "E"}, {"DİL", "D"}}},
        {"3d-tyt", "sinif", graduate},
        {"kavrin-160", "sinif", class_digits},
        {"kavrin-40", "sinif", graduate},
        {"kavrin-20", "sinif", graduate},
    };
    std::size_t mapped = 0;
    for (const FormPackage& p : packages())
        for (const omr::Column& column : p.profiles[0].columns) mapped += column.map.empty() ? 0 : 1;
    EXPECT_EQ(mapped, std::size(cases));
    for (const auto& c : cases) {
        const auto& columns = package(c.id).profiles[0].columns;
        const auto column =
            std::find_if(columns.begin(), columns.end(), [&](const omr::Column& col) { return col.field == c.field; });
        ASSERT_NE(column, columns.end()) << c.id << "/" << c.field;
        // Maps are ordered vectors of pairs, so the entries must also appear in the listed order.
        EXPECT_EQ(column->map, c.map) << c.id << "/" << c.field;
    }
}

}  // namespace
}  // namespace kavrin::forms
