// A filled-in print of each own sheet is read back with its built-in package.
// The sheet is the printable drawing with pencil marks added as dark discs,
// rendered by librsvg at scanner resolutions; the truth is the list of discs
// the test drew, never anything the reader computed.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "forms/blank_form.hpp"
#include "forms/blank_form_svg_elements.hpp"
#include "forms/builtin_packages.hpp"
#include "omr/alignment.hpp"
#include "omr/form_package.hpp"
#include "omr/read_fields.hpp"
#include "svg_raster.hpp"
#include "builtin_test_packages.hpp"

namespace kavrin::forms {
namespace {

const omr::FormPackage& builtin(std::string_view id) { return test::builtin_package(id); }

// What the test expects of one cell.
struct Expected {
    omr::CellStatus status = omr::CellStatus::Blank;
    std::optional<std::string> value;
};

// The pencil marks of one sheet and what reading them must give, per field
// and cell.
struct FilledSheet {
    std::vector<const omr::Bubble*> marks;
    std::vector<std::vector<Expected>> cells;
};

// A spread of answers over every field: most cells get one mark (a value that
// moves through all options), every fourth cell stays empty, and in each
// "answers" field the second question is marked twice.
FilledSheet fill_plan(const omr::Template& tmpl) {
    FilledSheet plan;
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        const omr::Field& field = tmpl.fields[f];
        const std::uint64_t cells = omr::cell_count(field);
        std::vector<std::vector<const omr::Bubble*>> by_cell(cells);
        for (const omr::Bubble& b : field.bubbles) by_cell[omr::cell_of(field, b)].push_back(&b);
        std::vector<Expected> expected(cells);
        for (std::uint64_t k = 0; k < cells; ++k) {
            const auto& options = by_cell[k];
            if ((k + f) % 4 == 3) continue;
            const std::size_t pick = (k * 7 + f * 3) % options.size();
            plan.marks.push_back(options[pick]);
            expected[k] = {omr::CellStatus::Ok, field.values[omr::value_index(field, *options[pick])]};
            if (field.kind == omr::FieldKind::Answers && k == 1) {
                plan.marks.push_back(options[(pick + 2) % options.size()]);
                expected[k] = {omr::CellStatus::Multi, std::nullopt};
            }
        }
        plan.cells.push_back(std::move(expected));
    }
    return plan;
}

// The drawing with a dark disc of the ring's size over every marked bubble.
std::string filled_drawing(const std::string& blank, const FilledSheet& plan, double ring_radius) {
    std::string marks;
    for (const omr::Bubble* b : plan.marks) svg::circle(marks, b->x, b->y, ring_radius, "fill=\"#222\"");
    std::string out = blank;
    out.insert(out.rfind("</svg>"), marks);
    return out;
}

struct ReadCase {
    const char* id;
    double dpi;
};

class BuiltinReadBack : public ::testing::TestWithParam<ReadCase> {};

TEST_P(BuiltinReadBack, AFilledPrintReadsWithoutMisreads) {
    const ReadCase c = GetParam();
    const omr::FormPackage& package = builtin(c.id);
    const FilledSheet plan = fill_plan(package.template_);
    auto blank = blank_form_svg(c.id);
    ASSERT_TRUE(blank);
    auto page = builtin_forms::rasterise_svg(filled_drawing(blank.value(), plan, package.template_.radius - 1.0),
                                             builtin_forms::a4_pixels(c.dpi));
    ASSERT_TRUE(page) << page.error().full();

    auto scan = omr::prepare_scan(page->view());
    ASSERT_TRUE(scan) << scan.error().full();
    auto sheet = omr::read_fields(scan.value(), package.template_);
    ASSERT_TRUE(sheet) << sheet.error().full();
    EXPECT_EQ(sheet->marks_found, package.template_.marks.size());
    EXPECT_EQ(sheet->marks_matched, package.template_.marks.size());

    ASSERT_EQ(sheet->fields.size(), plan.cells.size());
    std::map<std::string, int> outcomes;
    for (std::size_t f = 0; f < plan.cells.size(); ++f) {
        const omr::FieldRead& field = sheet->fields[f];
        ASSERT_EQ(field.cells.size(), plan.cells[f].size()) << field.name;
        for (std::size_t k = 0; k < field.cells.size(); ++k) {
            const omr::Cell& cell = field.cells[k];
            const Expected& want = plan.cells[f][k];
            const bool misread = cell.status == omr::CellStatus::Ok && cell.value != want.value;
            ++outcomes[misread ? "misread" : std::string(omr::cell_status_name(cell.status))];
            EXPECT_EQ(omr::cell_status_name(cell.status), omr::cell_status_name(want.status))
                << field.name << " cell " << cell.index << " scores " << testing::PrintToString(cell.scores);
            EXPECT_EQ(cell.value, want.value) << field.name << " cell " << cell.index;
        }
    }
    EXPECT_EQ(outcomes["misread"], 0);
    EXPECT_EQ(outcomes["doubtful"], 0);
}

INSTANTIATE_TEST_SUITE_P(OwnSheets, BuiltinReadBack,
                         ::testing::Values(ReadCase{"kavrin-160", 300}, ReadCase{"kavrin-160", 200},
                                           ReadCase{"kavrin-40", 300}, ReadCase{"kavrin-40", 200},
                                           ReadCase{"kavrin-20", 300}, ReadCase{"kavrin-20", 200}),
                         [](const ::testing::TestParamInfo<ReadCase>& param) {
                             std::string name = param.param.id;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name + "_at_" + std::to_string(static_cast<int>(param.param.dpi)) + "dpi";
                         });

}  // namespace
}  // namespace kavrin::forms
