// Reading every standard synthetic sheet with the template of the form it was
// printed from: no misread anywhere, and every plainly filled, plainly empty
// and doubly filled cell decided as such.
//
// Sheets whose end timing marks were cut off the page's top or bottom edge
// are the exception. The alignment recovers missing end marks only where they
// would still lie on the page (marks lost at the page's left border); marks
// beyond the top or bottom edge leave it the fallback hypothesis, which lines
// up the first marks of both columns and so misplaces every bubble. Such a
// sheet must still read without error and must be flagged by the map's
// fallback flag (form identification lowers its confidence); its cells are
// not checked.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "omr/read_page.hpp"
#include "omr/sheet_read.hpp"
#include "sheet_kit.hpp"

namespace kavrin::omr {
namespace {

// Standard cases whose end marks lie beyond the page's top or bottom edge.
constexpr std::string_view kMarksCutOffPage[] = {"top_marks_cropped", "bottom_marks_cropped", "both_ends_cropped"};

bool marks_cut_off_page(std::string_view name) {
    return std::find(std::begin(kMarksCutOffPage), std::end(kMarksCutOffPage), name) != std::end(kMarksCutOffPage);
}

class ReadKitCase : public ::testing::TestWithParam<kit::KitCase> {};

TEST_P(ReadKitCase, ReadsWithoutMisreads) {
    const kit::KitCase& kit_case = GetParam();
    Result<kit::Page> made = kit::make_case(kit_case);
    ASSERT_TRUE(made) << made.error().full();
    kit::Page& page = made.value();

    // The page's own form, given, as a user who chose it would.
    kit::SheetTruth truth = page.truth;
    const std::vector<FormPackageHandle> forms = {std::make_shared<const FormPackage>(page.form)};
    const PageRead read = read_page(page.image.view(), forms, page.form.id);
    if (read.turned) truth = kit::upright(truth);
    ASSERT_TRUE(read.sheet) << read.sheet.error().full();
    ASSERT_TRUE(read.map);
    if (marks_cut_off_page(kit_case.name)) {
        EXPECT_TRUE(read.map->fallback);
        return;
    }
    EXPECT_FALSE(read.map->fallback);

    const kit::ReadCheck check = kit::check_read(truth, *read.sheet);
    std::string notes;
    for (const std::string& line : check.notes) notes += line + "\n";
    EXPECT_EQ(check.misreads, 0u) << notes;
    EXPECT_EQ(check.mismatches, 0u) << notes;
    EXPECT_GT(check.cells, 0u);

    for (const kit::FieldTruth& field_truth : truth.fields) {
        const FieldRead* field = nullptr;
        for (const FieldRead& f : read.sheet->fields)
            if (f.name == field_truth.name) field = &f;
        ASSERT_NE(field, nullptr) << field_truth.name;
        for (const kit::CellTruth& cell_truth : field_truth.cells) {
            if (cell_truth.lenient) continue;
            const Cell* cell = nullptr;
            for (const Cell& c : field->cells)
                if (c.index == cell_truth.index) cell = &c;
            ASSERT_NE(cell, nullptr) << field_truth.name << " " << cell_truth.index;
            EXPECT_EQ(cell->status, cell_truth.status)
                << field_truth.name << " cell " << cell_truth.index << " read "
                << cell_status_name(cell->status) << " " << cell->value.value_or("-") << ", threshold "
                << read.sheet->threshold;
            if (cell_truth.status == CellStatus::Ok) {
                EXPECT_EQ(cell->value, cell_truth.value) << field_truth.name << " cell " << cell_truth.index;
            }
        }
    }
}

std::string case_name(const ::testing::TestParamInfo<kit::KitCase>& param_info) {
    return std::string(param_info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Standard, ReadKitCase, ::testing::ValuesIn(kit::standard_cases()), case_name);

// A sheet scanned at 600 dpi against the 300 dpi reference (a scale of 2) is
// an ordinary page, well inside the scales that alignment accepts.
const kit::KitCase kHighResolutionCases[] = {
    {.name = "rotated_jpeg_600",
     .variant = 5,
     .degrade = {.dpi = 600, .rotation_deg = -1.0, .jpeg_quality = 85},
     .fill = {.blank_cells = 6, .double_marks = 2, .seed = 601}},
};

INSTANTIATE_TEST_SUITE_P(HighResolution, ReadKitCase, ::testing::ValuesIn(kHighResolutionCases), case_name);

// At 150 dpi a mark pitch of an odd number of reference pixels lies on half
// pixels of the page (65 -> 32.5), and the page's pitch, an upper median of
// gaps between centres, comes out half a pixel long: a column whose every mark
// was found looks most of a mark short. Such a page is aligned on its whole
// column, not taken as a fallback map, reads without misreads, and is
// identified among the eight forms.
TEST(ReadKitOddPitch, AWholeColumnAt150DpiIsNoFallback) {
    const struct {
        int variant;
        float pitch;  // reference pixels
    } cases[] = {{3, 63.0f}, {3, 65.0f}, {3, 67.0f}, {5, 85.0f}, {0, 51.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE("variant " + std::to_string(c.variant) + " pitch " + std::to_string(c.pitch));
        FormPackage form = kit::make_form(c.variant);
        std::vector<Mark>& marks = form.template_.marks;
        for (std::size_t k = 1; k < marks.size(); ++k) marks[k].y = marks[0].y + c.pitch * static_cast<float>(k);
        kit::FillPattern pattern;
        pattern.blank_cells = 6;
        pattern.seed = 150;
        const Result<kit::Page> page = kit::make_page(form, kit::make_fill(form, pattern), false, {.dpi = 150});
        ASSERT_TRUE(page) << page.error().full();

        std::vector<FormPackageHandle> forms = kit::make_forms();
        forms[static_cast<std::size_t>(c.variant)] = std::make_shared<const FormPackage>(form);
        const PageRead read = read_page(page->image.view(), forms, std::nullopt);
        ASSERT_TRUE(read.sheet) << read.sheet.error().full();
        EXPECT_EQ(read.form->id, form.id);
        ASSERT_TRUE(read.map);
        EXPECT_FALSE(read.map->fallback);
        EXPECT_EQ(read.map->pairs.size(), marks.size());
        EXPECT_EQ(read.sheet->marks_found, marks.size());
        const kit::ReadCheck check = kit::check_read(page->truth, *read.sheet);
        EXPECT_EQ(check.misreads, 0u);
        EXPECT_EQ(check.mismatches, 0u);
    }
}

}  // namespace
}  // namespace kavrin::omr
