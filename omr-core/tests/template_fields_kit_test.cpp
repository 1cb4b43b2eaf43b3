// Building templates from the kit's blank forms as the template tool does, and
// reading the kit's filled sheets with them.
//
// A blank copy of a kit form is printed without any mark, its timing marks and
// printed bubbles are found, and every field is framed as a user would frame
// it: a rectangle a little outside its outermost rings (an answer area printed
// in blocks side by side gets one frame per block). The built bubbles must lie
// where the kit printed them, and sheets of the same form, filled and
// scanned, must read without a single misread through the built template.
// Truth comes from the kit's geometry only.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "omr/alignment.hpp"
#include "omr/printed_bubbles.hpp"
#include "omr/read_fields.hpp"
#include "omr/template_fields.hpp"
#include "omr/timing_marks.hpp"
#include "sheet_kit.hpp"

namespace kavrin::omr {
namespace {

// Room a user leaves between a field's outermost rings and the frame, beyond
// the ring's radius (reference pixels, scaled with the page).
constexpr double kFrameRoom = 14.0;
// A built bubble must lie this close to the centre the kit printed (page pixels).
constexpr double kPositionTolerance = 1.0;

// The kit form with each block of an answer area that is printed in blocks
// side by side made a field of its own: a frame holds one rectangular grid.
FormPackage framed_form(int variant, bool letters) {
    FormPackage form = kit::make_form(variant, letters);
    std::vector<Field> fields;
    for (const Field& field : form.template_.fields) {
        if (field.kind != FieldKind::Answers) {
            fields.push_back(field);
            continue;
        }
        // A new block starts where the first column moves sideways.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks;  // first row, row count
        for (std::uint64_t row = 0; row < field.rows; ++row) {
            const float x = field.bubbles[static_cast<std::size_t>(row * field.cols)].x;
            if (row == 0 || x != field.bubbles[static_cast<std::size_t>((row - 1) * field.cols)].x)
                blocks.push_back({row, 0});
            ++blocks.back().second;
        }
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            Field block = field;
            if (blocks.size() > 1) block.name = field.name + "_" + std::to_string(b + 1);
            block.rows = blocks[b].second;
            block.first_question = field.first_question + blocks[b].first;
            block.bubbles.clear();
            for (const Bubble& bubble : field.bubbles) {
                if (bubble.row < blocks[b].first || bubble.row >= blocks[b].first + blocks[b].second) continue;
                Bubble moved = bubble;
                moved.row -= blocks[b].first;
                block.bubbles.push_back(moved);
            }
            fields.push_back(std::move(block));
        }
    }
    form.template_.fields = std::move(fields);
    return form;
}

// What the blank-form analysis finds on a page.
Result<BlankForm> analyse_blank(const RgbImage& page) {
    Result<TimingColumn> column = detect_timing_marks(page.view());
    if (!column) return column.error();
    Result<PrintedBubbles> bubbles = detect_printed_bubbles(page.view());
    if (!bubbles) return bubbles.error();
    BlankForm blank;
    for (const MarkBox& mark : column->marks) {
        const PointF centre = mark.centre();
        blank.marks.push_back({centre.x, centre.y});
    }
    blank.boxes = std::move(bubbles->boxes);
    blank.width = page.width;
    blank.height = page.height;
    blank.radius = bubbles->radius;
    return blank;
}

// The definitions a user gives: the kit's fields, each framed on the blank page.
FormSpec user_definitions(const FormPackage& form, const kit::SheetTruth& truth, double scale) {
    FormSpec asked{form.id, form.name, {}};
    const double room = (form.template_.radius + kFrameRoom) * scale;
    for (std::size_t i = 0; i < form.template_.fields.size(); ++i) {
        const Field& field = form.template_.fields[i];
        double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
        for (const kit::Point& p : truth.fields[i].bubbles) {
            x0 = std::min(x0, p.x);
            y0 = std::min(y0, p.y);
            x1 = std::max(x1, p.x);
            y1 = std::max(y1, p.y);
        }
        FieldSpec definition;
        definition.name = field.name;
        definition.kind = field.kind;
        definition.rect = {static_cast<float>(x0 - room), static_cast<float>(y0 - room),
                           static_cast<float>(x1 + room), static_cast<float>(y1 + room)};
        definition.rows = field.rows;
        definition.cols = field.cols;
        definition.values = field.values;
        definition.first_question = field.first_question;
        asked.fields.push_back(std::move(definition));
    }
    return asked;
}

struct SheetCase {
    const char* name;
    kit::Degrade degrade;
    kit::FillPattern fill;
};

struct BlankCase {
    const char* name;
    int variant;
    int dpi;  // of the blank copy
    bool letters;
    std::vector<SheetCase> sheets;
};

void PrintTo(const BlankCase& blank_case, std::ostream* out) { *out << blank_case.name; }

const std::vector<BlankCase>& blank_cases() {
    using kit::BlurKind;
    static const std::vector<BlankCase> cases = {
        {"form0_300", 0, 300, false,
         {{"clean_300", {.dpi = 300}, {.blank_cells = 6, .double_marks = 2, .seed = 201}},
          {"rotated_200",
           {.dpi = 200, .rotation_deg = 1.5, .shift_x = 12.0},
           {.blank_cells = 6, .erasures = 4, .seed = 202}}}},
        {"form1_300", 1, 300, false,
         {{"clean_300", {.dpi = 300}, {.blank_cells = 6, .seed = 203}},
          {"jpeg_150",
           {.dpi = 150, .noise_sigma = 6.0, .jpeg_quality = 75, .seed = 3},
           {.blank_cells = 6, .strays = 6, .seed = 204}}}},
        {"form2_300_letters", 2, 300, true,
         {{"letters_300", {.dpi = 300}, {.blank_cells = 6, .double_marks = 1, .seed = 205}},
          {"letters_200_blur",
           {.dpi = 200, .blur = BlurKind::Gaussian, .blur_size = 1.0},
           {.blank_cells = 6, .seed = 206}},
          // Equal rings in long rows agree on a shift of a whole pitch as
          // well as on none: blurred, turned and low-resolution scans of the
          // wide name field must still land on its own columns.
          {"letters_150_blur",
           {.dpi = 150, .blur = BlurKind::Gaussian, .blur_size = 0.8},
           {.blank_cells = 6, .seed = 216}},
          {"letters_200_blur_rotated",
           {.dpi = 200, .rotation_deg = -1.2, .blur = BlurKind::Gaussian, .blur_size = 1.2},
           {.blank_cells = 6, .double_marks = 1, .seed = 217}},
          {"letters_300_gray_blur_jpeg",
           {.dpi = 300, .blur = BlurKind::Gaussian, .blur_size = 1.5, .gray = true, .jpeg_quality = 70},
           {.blank_cells = 6, .light = 4, .seed = 218}}}},
        {"form3_300", 3, 300, false,
         {{"rotated_300", {.dpi = 300, .rotation_deg = -2.0}, {.blank_cells = 6, .partial = 4, .seed = 207}}}},
        {"form4_300", 4, 300, false,
         {{"gray_200", {.dpi = 200, .gray = true}, {.blank_cells = 6, .light = 4, .seed = 208}}}},
        {"form5_300_letters", 5, 300, true,
         {{"shifted_300", {.dpi = 300, .shift_x = -30.0, .shift_y = 20.0}, {.blank_cells = 6, .seed = 209}},
          {"letters_200_blur", {.dpi = 200, .blur = BlurKind::Gaussian, .blur_size = 1.0}, {.blank_cells = 6, .seed = 219}},
          {"letters_150_box_blur", {.dpi = 150, .blur = BlurKind::Box, .blur_size = 1.0}, {.blank_cells = 6, .seed = 220}}}},
        {"form6_300", 6, 300, false,
         {{"black_white_300", {.dpi = 300, .black_white = true}, {.blank_cells = 6, .seed = 210}}}},
        {"form7_300", 7, 300, false,
         {{"rotated_jpeg_300",
           {.dpi = 300, .rotation_deg = 0.8, .jpeg_quality = 90},
           {.blank_cells = 6, .double_marks = 2, .seed = 211}}}},
        // Blank copies scanned at 200 dpi: the template is in that page's
        // pixels. The kit prints rings with a pale line 1.7 pixels wide at
        // this resolution; depending on where a ring falls between pixels,
        // its outline breaks into pieces under the ring mask, so only on these
        // two forms does every field keep rings enough to be placed.
        {"form1_200", 1, 200, false,
         {{"clean_300", {.dpi = 300}, {.blank_cells = 6, .seed = 212}},
          {"clean_200", {.dpi = 200}, {.blank_cells = 6, .double_marks = 1, .seed = 213}}}},
        {"form6_200_letters", 6, 200, true,
         {{"rotated_300", {.dpi = 300, .rotation_deg = 1.0}, {.blank_cells = 6, .erasures = 2, .seed = 214}},
          {"letters_150", {.dpi = 150}, {.blank_cells = 6, .seed = 215}}}},
    };
    return cases;
}

class TemplateFromBlank : public ::testing::TestWithParam<BlankCase> {};

TEST_P(TemplateFromBlank, PlacesEveryBubbleOnItsPrintAndReadsFilledSheetsWithoutMisreads) {
    const BlankCase& blank_case = GetParam();
    const FormPackage form = framed_form(blank_case.variant, blank_case.letters);

    // The blank copy, printed without any mark.
    Result<kit::Page> blank_page = kit::make_page(form, kit::SheetFill{}, blank_case.letters,
                                                  kit::Degrade{.dpi = blank_case.dpi});
    ASSERT_TRUE(blank_page) << blank_page.error().full();
    const kit::SheetTruth& printed = blank_page->truth;

    Result<BlankForm> blank = analyse_blank(blank_page->image);
    ASSERT_TRUE(blank) << blank.error().full();
    EXPECT_EQ(blank->marks.size(), form.template_.marks.size());

    const FormSpec asked = user_definitions(form, printed, blank_page->geometry.scale);
    const FieldsBuild built = build_fields(asked, *blank, blank_page->image.view());
    for (const FieldError& error : built.errors) ADD_FAILURE() << error.name << ": " << error.error;
    const Template& tmpl = built.template_;
    ASSERT_EQ(tmpl.fields.size(), form.template_.fields.size());
    EXPECT_EQ(tmpl.ref_width, blank_page->image.width);
    EXPECT_EQ(tmpl.ref_height, blank_page->image.height);

    // Every bubble where the kit printed it.
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        const Field& field = tmpl.fields[f];
        const kit::FieldTruth& truth = printed.fields[f];
        ASSERT_EQ(field.name, truth.name);
        ASSERT_EQ(field.bubbles.size(), truth.bubbles.size()) << field.name;
        double worst = 0.0;
        for (std::size_t b = 0; b < field.bubbles.size(); ++b) {
            const double error = std::hypot(field.bubbles[b].x - truth.bubbles[b].x,
                                            field.bubbles[b].y - truth.bubbles[b].y);
            worst = std::max(worst, error);
            EXPECT_LE(error, kPositionTolerance) << field.name << " bubble " << b << " at (" << field.bubbles[b].x
                                                 << ", " << field.bubbles[b].y << "), printed at ("
                                                 << truth.bubbles[b].x << ", " << truth.bubbles[b].y << ")";
        }
        RecordProperty(field.name + "_worst_px", std::to_string(worst));
    }

    // Filled sheets of the form, scanned, read through the built template.
    for (const SheetCase& sheet : blank_case.sheets) {
        SCOPED_TRACE(sheet.name);
        Result<kit::Page> page =
            kit::make_page(form, kit::make_fill(form, sheet.fill), blank_case.letters, sheet.degrade);
        ASSERT_TRUE(page) << page.error().full();
        const Result<PreparedScan> scan = prepare_scan(page->image.view());
        ASSERT_TRUE(scan) << scan.error().full();
        const Result<SheetRead> read = read_fields(*scan, tmpl);
        ASSERT_TRUE(read) << read.error().full();

        const kit::ReadCheck check = kit::check_read(page->truth, *read);
        std::string notes;
        for (const std::string& line : check.notes) notes += line + "\n";
        EXPECT_GT(check.cells, 0u);
        EXPECT_EQ(check.misreads, 0u) << notes;
        EXPECT_EQ(check.mismatches, 0u) << notes;
        EXPECT_EQ(check.missed, 0u) << notes;
    }
}

INSTANTIATE_TEST_SUITE_P(Kit, TemplateFromBlank, ::testing::ValuesIn(blank_cases()),
                         [](const ::testing::TestParamInfo<BlankCase>& param_info) {
                             return std::string(param_info.param.name);
                         });

}  // namespace
}  // namespace kavrin::omr
