/*
 * Tests build_fields, which turns a FormSpec of framed field definitions, a BlankForm (timing
 * marks, detected bubble boxes, page size, radius) and a page image into a Template plus per-field
 * errors. It also tests the separate steps estimate_pitch, row_clusters, column_gaps and
 * fill_missing, and form_spec_from_value. The fixtures print a synthetic grid of 20-pixel boxes
 * with pitches kDx and kDy on a 1000-pixel page and frame it as a user would, 1.3 radii outside
 * the outer centres. build_one builds one definition and returns its field or its error. The cases
 * pin the refusal messages and their order, how many boxes a frame must hold, how missing bubbles,
 * rows and origins are placed, which of two boxes on one bubble is kept, and how baselines are
 * measured and replaced.
 */
#include "omr/template_fields.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/json.hpp"

namespace kavrin::omr {
namespace {

// ---------------------------------------------------------------- fixtures

// Bubble radius of the blank forms below (pixels); the frame inset is 1.3 r.
constexpr float kRadius = 10.0f;
// Width and height of every synthetic page, painted or white, and of the BlankForm made by
// blank_of.
constexpr std::uint32_t kPage = 1000;

// Grid of printed bubbles: column j of row i at (x + j * dx, y + i * dy).
constexpr std::uint32_t kX = 100;
constexpr std::uint32_t kY = 100;
// The column and row pitches differ, so mixing up rows and columns shows in the positions.
constexpr std::uint32_t kDx = 40;
constexpr std::uint32_t kDy = 50;

// These texts are compared verbatim with FieldError::error, so they must match build_fields'
// messages character for character.
const std::string kRowsCols = "satır ve sütun sayısı en az 1 olmalı";
const std::string kTooLarge = "satır ve sütun sayısı çok büyük";
const std::string kBadRadius = "baloncuk yarıçapı geçersiz";
const std::string kNoRowPitch = "satır adımı bulunamadı";
const std::string kNoColPitch = "sütun adımı bulunamadı";

// The count is the number of boxes build_fields found inside the frame, e.g. too_few(5) when five
// lie in it.
std::string too_few(std::size_t found) { return "alanda yeterli baloncuk yok (" + std::to_string(found) + " bulundu)"; }

// A printed bubble's box centred on (cx, cy).
MarkBox box_at(std::uint32_t cx, std::uint32_t cy) {
    constexpr std::uint32_t half = 10;
    // The box spans 10 pixels each way from (cx, cy), so its centre is exactly the grid point and
    // detected centres can be compared with ==. Every caller keeps cx and cy at 100 or more, so
    // the unsigned corners stay positive.
    return {cx - half, cy - half, cx + half, cy + half, 120};
}

using GridCell = std::pair<std::uint32_t, std::uint32_t>;  // row, column

// Boxes come out row-major over rows x cols, skipping each (row, column) listed in missing, so
// tests can leave gaps in the printed grid.
std::vector<MarkBox> grid_boxes(std::uint32_t rows, std::uint32_t cols, const std::set<GridCell>& missing = {}) {
    std::vector<MarkBox> boxes;
    for (std::uint32_t i = 0; i < rows; ++i)
        for (std::uint32_t j = 0; j < cols; ++j)
            if (missing.count({i, j}) == 0) boxes.push_back(box_at(kX + j * kDx, kY + i * kDy));
    return boxes;
}

// The frame a user draws around a rows x cols grid: the outer centres 1.3 r inside it.
std::array<float, 4> frame_of(std::uint64_t rows, std::uint64_t cols) {
    // With kRadius 10 the inset is 13, so a 3 x 3 frame is {87, 87, 193, 213}: centres 100 to 180
    // across and 100 to 200 down.
    const float inset = 1.3f * kRadius;
    return {static_cast<float>(kX) - inset, static_cast<float>(kY) - inset,
            static_cast<float>(kX + (cols - 1) * kDx) + inset, static_cast<float>(kY + (rows - 1) * kDy) + inset};
}

std::vector<std::string> values_of(std::uint64_t count) {
    std::vector<std::string> values;
    for (std::uint64_t i = 0; i < count; ++i) values.push_back("v" + std::to_string(i));
    return values;
}

// The number of values each kind must be given: one per row for columns, one per cell for choice
// and one per column for answers. The refusal cases expect messages built on these counts, e.g.
// answers 20 x 5 needs 5.
std::uint64_t value_count(FieldKind kind, std::uint64_t rows, std::uint64_t cols) {
    switch (kind) {
        case FieldKind::Columns: return rows;
        case FieldKind::Choice: return rows * cols;
        case FieldKind::Answers: return cols;
    }
    // Reached only for a kind value outside the three cases.
    return 0;
}

// The definition has exactly the values its kind needs and the tight frame_of frame, so a fully
// printed grid of the same size builds.
FieldSpec field_spec(std::string name, FieldKind kind, std::uint64_t rows, std::uint64_t cols) {
    FieldSpec asked;
    asked.name = std::move(name);
    asked.kind = kind;
    asked.rows = rows;
    asked.cols = cols;
    asked.values = values_of(value_count(kind, rows, cols));
    asked.rect = frame_of(rows, cols);
    return asked;
}

BlankForm blank_of(std::vector<MarkBox> boxes, float radius = kRadius) {
    BlankForm blank;
    // Two fixed timing-mark points; the template test checks they reach Template::marks unchanged.
    blank.marks = {{30.0f, 40.0f}, {30.0f, 90.0f}};
    blank.boxes = std::move(boxes);
    blank.width = kPage;
    blank.height = kPage;
    blank.radius = radius;
    return blank;
}

// Built once and shared by every build_one call that passes no page of its own; every pixel is
// 255.
const RgbImage& white_page() {
    static const RgbImage page(kPage, kPage, 255);
    return page;
}

// Builds one field; either its Field or its error text.
struct OneField {
    std::optional<Field> field;
    std::string error;
};

OneField build_one(const FieldSpec& asked, const BlankForm& blank, const RgbImage& page = white_page()) {
    // One-field form with id "f" and name "F"; the definition's own name is kept for the field or
    // error.
    const FieldsBuild built = build_fields(FormSpec{"f", "F", {asked}}, blank, page.view());
    OneField out;
    if (!built.template_.fields.empty()) out.field = built.template_.fields.front();
    if (!built.errors.empty()) out.error = built.errors.front().error;
    // Each definition must give a field or an error, never both and never neither.
    EXPECT_EQ(built.template_.fields.size() + built.errors.size(), 1u);
    return out;
}

PointF grid_point(std::uint32_t row, std::uint32_t col) {
    // e.g. grid_point(1, 2) is (180, 150).
    return {static_cast<float>(kX + col * kDx), static_cast<float>(kY + row * kDy)};
}

// The bubbles' positions in the field's order.
std::vector<PointF> positions_of(const Field& field) {
    std::vector<PointF> points;
    for (const Bubble& b : field.bubbles) points.push_back({b.x, b.y});
    return points;
}

void expect_near(const std::vector<PointF>& got, const std::vector<PointF>& want, float tolerance) {
    // ASSERT stops on a size mismatch before any index past the shorter vector is read.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tolerance) << "bubble " << i;
        EXPECT_NEAR(got[i].y, want[i].y, tolerance) << "bubble " << i;
    }
}

std::vector<PointF> full_grid(std::uint32_t rows, std::uint32_t cols) {
    std::vector<PointF> points;
    for (std::uint32_t i = 0; i < rows; ++i)
        for (std::uint32_t j = 0; j < cols; ++j) points.push_back(grid_point(i, j));
    return points;
}

// Paints the square of half-size `half` around (cx, cy) with the gray level `level`.
void paint_square(RgbImage& page, std::uint32_t cx, std::uint32_t cy, std::uint32_t half, std::uint8_t level) {
    // The square is 2 x half + 1 pixels wide with its edges included, e.g. half 4 paints 9 x 9
    // pixels.
    for (std::uint32_t y = cy - half; y <= cy + half; ++y) {
        for (std::uint32_t x = cx - half; x <= cx + half; ++x) {
            std::uint8_t* p = page.at(x, y);
            p[0] = p[1] = p[2] = level;
        }
    }
}

// ---------------------------------------------------------------- failures

TEST(FormSpecReader, ReadsEveryMemberWithItsDefault) {
    // "extra" is a member the reader must skip. Field b is in array form, its members by position:
    // name, kind, rect, rows, cols, values, first_question.
    const auto value = json::parse(
        R"({"id":"t","name":"T","extra":1,"fields":[)"
        R"({"name":"a","kind":"choice","rect":[100,200,400,600],"rows":1,"cols":2,"values":["A","B"]},)"
        R"(["b","answers",[0.5,1,2,3],2,3,[],0]]})");
    ASSERT_TRUE(value);
    auto spec = form_spec_from_value(*value);
    ASSERT_TRUE(spec) << spec.error().full();
    // Field a gives no first_question and is expected with 1, while b's array gives 0 explicitly.
    const FormSpec expected{"t", "T",
                            {{"a", FieldKind::Choice, {100.0f, 200.0f, 400.0f, 600.0f}, 1, 2, {"A", "B"}, 1},
                             {"b", FieldKind::Answers, {0.5f, 1.0f, 2.0f, 3.0f}, 2, 3, {}, 0}}};
    EXPECT_EQ(*spec, expected);
}

TEST(BuildFields, RefusesEachFaultyDefinitionWithItsMessageInCheckOrder) {
    // 2^32 squared is 2^64, one past the largest uint64_t, so rows x cols overflows; most is the
    // largest value itself.
    const std::uint64_t huge = std::uint64_t{1} << 32;
    const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        FieldKind kind;
        std::uint64_t rows, cols;
        std::optional<std::size_t> values;  // none: the number the kind needs
        std::vector<MarkBox> boxes;
        std::optional<std::array<float, 4>> rect;  // none: the frame around the grid
        float radius;
        std::string error;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The cases pin this order: zero rows or cols and the size limit each come before the value
    // count. The value count comes before the box count, the row pitch before the column pitch,
    // and the box count before the radius. A frame that is reversed, off the page or NaN holds no
    // box. Edges count as inside: {100, 100, 100, 149} holds only the box centred at (100, 100),
    // since the next one down lies at 150.
    const Case cases[] = {
        {"zero rows", FieldKind::Columns, 0, 3, 0, grid_boxes(3, 3), std::nullopt, kRadius, kRowsCols},
        {"zero cols", FieldKind::Answers, 3, 0, 0, grid_boxes(3, 3), std::nullopt, kRadius, kRowsCols},
        {"zero rows before the value count", FieldKind::Choice, 0, 0, 7, {}, std::nullopt, kRadius, kRowsCols},
        {"answers 20 x 5 with 4 values", FieldKind::Answers, 20, 5, 4, grid_boxes(3, 5), std::nullopt, kRadius,
         "5 değer gerekli, 4 verildi"},
        {"choice 2 x 3 with 5 values", FieldKind::Choice, 2, 3, 5, grid_boxes(2, 3), std::nullopt, kRadius,
         "6 değer gerekli, 5 verildi"},
        {"columns 10 x 9 with 9 values", FieldKind::Columns, 10, 9, 9, grid_boxes(10, 9), std::nullopt, kRadius,
         "10 değer gerekli, 9 verildi"},
        {"value count before the bubble count", FieldKind::Columns, 4, 2, 0, {}, std::nullopt, kRadius,
         "4 değer gerekli, 0 verildi"},
        {"frame with x0 > x1", FieldKind::Columns, 3, 3, std::nullopt, grid_boxes(3, 3),
         std::array<float, 4>{200.0f, 87.0f, 87.0f, 213.0f}, kRadius, too_few(0)},
        {"frame with y0 > y1", FieldKind::Columns, 3, 3, std::nullopt, grid_boxes(3, 3),
         std::array<float, 4>{87.0f, 213.0f, 193.0f, 87.0f}, kRadius, too_few(0)},
        {"frame left of the page", FieldKind::Columns, 3, 3, std::nullopt, grid_boxes(3, 3),
         std::array<float, 4>{-500.0f, 87.0f, -10.0f, 213.0f}, kRadius, too_few(0)},
        {"frame below the page", FieldKind::Columns, 3, 3, std::nullopt, grid_boxes(3, 3),
         std::array<float, 4>{87.0f, 5000.0f, 193.0f, 9000.0f}, kRadius, too_few(0)},
        {"frame of no number", FieldKind::Columns, 3, 3, std::nullopt, grid_boxes(3, 3),
         std::array<float, 4>{nan, 87.0f, 193.0f, 213.0f}, kRadius, too_few(0)},
        {"frame edges count as inside", FieldKind::Columns, 3, 1, std::nullopt, grid_boxes(2, 1),
         std::array<float, 4>{100.0f, 100.0f, 100.0f, 149.0f}, kRadius, too_few(1)},
        {"one row of a three-row field", FieldKind::Columns, 3, 1, std::nullopt,
         {box_at(100, 100), box_at(140, 100)}, std::array<float, 4>{87.0f, 87.0f, 153.0f, 213.0f}, kRadius,
         kNoRowPitch},
        {"two boxes on one bubble of a one-row field", FieldKind::Answers, 1, 3, std::nullopt,
         {box_at(100, 100), box_at(105, 100)}, std::nullopt, kRadius, kNoColPitch},
        {"one column of a two-column field", FieldKind::Columns, 2, 2, std::nullopt, grid_boxes(2, 1),
         std::nullopt, kRadius, kNoColPitch},
        {"row pitch before column pitch", FieldKind::Columns, 2, 2, std::nullopt,
         {box_at(100, 100), box_at(103, 100)}, std::nullopt, kRadius, kNoRowPitch},
        // Beyond the defined checks: grids no page can hold, radii no bubble has.
        {"rows x cols overflows", FieldKind::Choice, huge, huge, 0, grid_boxes(3, 3), std::nullopt, kRadius,
         kTooLarge},
        {"most rows", FieldKind::Columns, most, 2, 0, grid_boxes(3, 3), std::nullopt, kRadius, kTooLarge},
        {"most cols", FieldKind::Answers, 1, most, 0, grid_boxes(3, 3), std::nullopt, kRadius, kTooLarge},
        {"20001 cells", FieldKind::Columns, 20'001, 1, 0, grid_boxes(3, 3), std::nullopt, kRadius, kTooLarge},
        {"20000 cells pass to the value count", FieldKind::Columns, 100, 200, 3, grid_boxes(3, 3), std::nullopt,
         kRadius, "100 değer gerekli, 3 verildi"},
        {"20000 cells pass to the bubble count", FieldKind::Columns, 20'000, 1, std::nullopt, grid_boxes(3, 3),
         std::nullopt, kRadius, too_few(3)},
        {"zero radius", FieldKind::Columns, 3, 3, std::nullopt, grid_boxes(3, 3), std::nullopt, 0.0f, kBadRadius},
        {"negative radius", FieldKind::Columns, 3, 3, std::nullopt, grid_boxes(3, 3), std::nullopt, -4.0f,
         kBadRadius},
        {"radius of no number", FieldKind::Columns, 3, 3, std::nullopt, grid_boxes(3, 3), std::nullopt, nan,
         kBadRadius},
        {"endless radius", FieldKind::Columns, 3, 3, std::nullopt, grid_boxes(3, 3), std::nullopt, inf,
         kBadRadius},
        {"radius beyond 400", FieldKind::Columns, 3, 3, std::nullopt, grid_boxes(3, 3), std::nullopt, 400.5f,
         kBadRadius},
        {"radius checked after the bubble count", FieldKind::Columns, 3, 3, std::nullopt, {}, std::nullopt, nan,
         too_few(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldSpec asked;
        asked.name = "alan";
        asked.kind = c.kind;
        asked.rows = c.rows;
        asked.cols = c.cols;
        asked.values = values_of(c.values ? *c.values : value_count(c.kind, c.rows, c.cols));
        // Without a case frame, rows and cols are clamped to 1 through 10 for frame_of, so zero or
        // huge counts still give a finite frame around the printed boxes.
        asked.rect = c.rect ? *c.rect : frame_of(std::max<std::uint64_t>(std::min<std::uint64_t>(c.rows, 10), 1),
                                                std::max<std::uint64_t>(std::min<std::uint64_t>(c.cols, 10), 1));
        const OneField out = build_one(asked, blank_of(c.boxes, c.radius));
        EXPECT_FALSE(out.field.has_value());
        EXPECT_EQ(out.error, c.error);
    }
}

// The cases fit a need of 0.6 times the longer side rounded up, capped at rows x cols: 10 x 1 and
// 10 x 5 need 6, 4 x 1 needs 3 (2.4 up), 1 x 2 needs 2 and 1 x 1 needs 1.
TEST(BuildFields, NeedsSixTenthsOfTheLongerSideButAtMostEveryCell) {
    struct Case {
        std::uint32_t rows, cols;
        std::uint32_t printed_rows, printed_cols;  // the top-left part of the grid that is printed
        std::string error;                         // empty: built
    };
    const Case cases[] = {
        {10, 1, 5, 1, too_few(5)}, {10, 1, 6, 1, ""},  // 6 for 10 x 1
        {10, 5, 5, 1, too_few(5)}, {10, 5, 3, 2, ""},  // 6 for 10 x 5
        {4, 1, 2, 1, too_few(2)},  {4, 1, 3, 1, ""},   // 3 for 4 x 1
        {1, 2, 1, 1, too_few(1)},  {1, 2, 1, 2, ""},   // 2 for 1 x 2
        {1, 1, 0, 0, too_few(0)},  {1, 1, 1, 1, ""},   // 1 for 1 x 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols) + " with " +
                     std::to_string(c.printed_rows * c.printed_cols));
        const FieldSpec asked = field_spec("alan", FieldKind::Columns, c.rows, c.cols);
        // Only the top-left printed part has boxes, but the frame from field_spec spans the whole
        // rows x cols grid.
        const OneField out = build_one(asked, blank_of(grid_boxes(c.printed_rows, c.printed_cols)));
        EXPECT_EQ(out.error, c.error);
        if (c.error.empty()) {
            ASSERT_TRUE(out.field.has_value());
            // A built field holds one bubble for every cell, whether found or filled.
            EXPECT_EQ(out.field->bubbles.size(), std::size_t{c.rows} * c.cols);
        }
    }
}

// ---------------------------------------------------------------- the template

TEST(BuildFields, CopiesTheFormAndTheBlankIntoTheTemplate) {
    BlankForm blank = blank_of(grid_boxes(2, 2));
    // The size differs from the 1000-pixel page image, so the template's reference size must come
    // from the blank, not from the image.
    blank.width = 900;
    blank.height = 800;
    // A form without definitions builds with neither fields nor errors.
    const FieldsBuild built = build_fields(FormSpec{"yeni-form", "Yeni Form", {}}, blank, white_page().view());
    const Template& tmpl = built.template_;
    EXPECT_EQ(tmpl.id, "yeni-form");
    EXPECT_EQ(tmpl.name, "Yeni Form");
    EXPECT_EQ(tmpl.ref_width, 900u);
    EXPECT_EQ(tmpl.ref_height, 800u);
    EXPECT_EQ(tmpl.radius, kRadius);
    EXPECT_EQ(tmpl.marks, blank.marks);
    EXPECT_TRUE(tmpl.fields.empty());
    EXPECT_TRUE(built.errors.empty());
}

TEST(BuildFields, KeepsTheOrderOfTheDefinitionsAndReportsFailuresByName) {
    struct Case {
        const char* what;
        std::vector<bool> fits;  // per definition: whether it can be built
    };
    const Case cases[] = {
        {"second of three fails", {true, false, true}},
        {"all fail", {false, false}},
        {"none fails", {true, true, true}},
        {"first fails", {false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FormSpec form{"f", "F", {}};
        for (std::size_t i = 0; i < c.fits.size(); ++i) {
            // Each definition is an answers 2 x 3 field with first_question 10 + i. Dropping one
            // of its three values makes it fail with the value-count message expected below.
            FieldSpec asked = field_spec("alan" + std::to_string(i), FieldKind::Answers, 2, 3);
            asked.first_question = 10 + i;
            if (!c.fits[i]) asked.values.pop_back();
            form.fields.push_back(asked);
        }
        const FieldsBuild built = build_fields(form, blank_of(grid_boxes(2, 3)), white_page().view());
        std::vector<std::string> fields, errors;
        for (const Field& f : built.template_.fields) fields.push_back(f.name);
        for (const FieldError& e : built.errors) {
            errors.push_back(e.name);
            EXPECT_EQ(e.error, "3 değer gerekli, 2 verildi");
        }
        std::vector<std::string> want_fields, want_errors;
        for (std::size_t i = 0; i < c.fits.size(); ++i)
            (c.fits[i] ? want_fields : want_errors).push_back("alan" + std::to_string(i));
        EXPECT_EQ(fields, want_fields);
        EXPECT_EQ(errors, want_errors);
        for (const Field& f : built.template_.fields) {
            // The definition is found by the last character of the field name, which holds while a
            // case has fewer than ten definitions.
            const FieldSpec& asked = form.fields[static_cast<std::size_t>(f.name.back() - '0')];
            EXPECT_EQ(f.kind, asked.kind);
            EXPECT_EQ(f.rect, asked.rect);
            EXPECT_EQ(f.rows, asked.rows);
            EXPECT_EQ(f.cols, asked.cols);
            EXPECT_EQ(f.values, asked.values);
            EXPECT_EQ(f.first_question, asked.first_question);
        }
    }
}

TEST(BuildFields, GivesEveryCellOfTheGridABubbleInRowMajorOrder) {
    struct Case {
        const char* what;
        FieldKind kind;
        std::uint32_t rows, cols;
        std::set<GridCell> missing;
    };
    const Case cases[] = {
        {"a single bubble", FieldKind::Choice, 1, 1, {}},
        {"a full grid", FieldKind::Columns, 3, 4, {}},
        {"a one-column field", FieldKind::Answers, 4, 1, {{2, 0}}},
        {"a cell inside a row", FieldKind::Columns, 3, 4, {{1, 2}}},
        {"the first cell of a row", FieldKind::Answers, 3, 4, {{1, 0}}},
        {"the last cell of a row", FieldKind::Choice, 3, 4, {{2, 3}}},
        {"two cells of a row", FieldKind::Columns, 3, 4, {{1, 1}, {1, 2}}},
        {"a whole middle row", FieldKind::Columns, 4, 3, {{1, 0}, {1, 1}, {1, 2}}},
        {"a whole last row", FieldKind::Answers, 4, 3, {{3, 0}, {3, 1}, {3, 2}}},
        {"a whole first row", FieldKind::Columns, 4, 3, {{0, 0}, {0, 1}, {0, 2}}},
        {"a whole first column", FieldKind::Columns, 4, 3, {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"scattered cells", FieldKind::Answers, 5, 5, {{0, 4}, {1, 0}, {2, 2}, {3, 3}, {4, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FieldSpec asked = field_spec("alan", c.kind, c.rows, c.cols);
        const OneField out = build_one(asked, blank_of(grid_boxes(c.rows, c.cols, c.missing)));
        ASSERT_TRUE(out.field.has_value()) << out.error;
        const Field& field = *out.field;
        // Missing cells are filled, so bubble i is at row i / cols and column i % cols. Found
        // bubbles keep their detected centres exactly, and filled ones must lie within 1e-3 of the
        // grid point.
        ASSERT_EQ(field.bubbles.size(), std::size_t{c.rows} * c.cols);
        for (std::size_t i = 0; i < field.bubbles.size(); ++i) {
            EXPECT_EQ(field.bubbles[i].row, i / c.cols);
            EXPECT_EQ(field.bubbles[i].col, i % c.cols);
        }
        expect_near(positions_of(field), full_grid(c.rows, c.cols), 1e-3f);
        for (std::uint32_t i = 0; i < c.rows; ++i)
            for (std::uint32_t j = 0; j < c.cols; ++j)
                if (c.missing.count({i, j}) == 0) {
                    const Bubble& b = field.bubbles[std::size_t{i} * c.cols + j];
                    EXPECT_EQ(b.x, grid_point(i, j).x) << "detected centres stay exact";
                    EXPECT_EQ(b.y, grid_point(i, j).y) << "detected centres stay exact";
                }
    }
}

TEST(BuildFields, PlacesAMissingBubbleOnItsRowsLinesOrAtTheRowOriginAndLevel) {
    // Row 0 is flat and whole; row 1 is slanted, 2 pixels down per column.
    struct Case {
        const char* what;
        std::vector<std::uint32_t> printed;  // columns of row 1 that are printed
        std::vector<PointF> row1;            // the expected positions of row 1
    };
    const Case cases[] = {
        // Three or more found: the least-squares lines keep the slant.
        {"three found", {0, 1, 3}, {{100, 150}, {140, 152}, {180, 154}, {220, 156}}},
        {"three found at one end", {0, 1, 2}, {{100, 150}, {140, 152}, {180, 154}, {220, 156}}},
        // One or two found: origin plus column times pitch, at the row's level.
        {"two found", {0, 3}, {{100, 150}, {140, 153}, {180, 153}, {220, 156}}},
        {"one found", {3}, {{100, 156}, {140, 156}, {180, 156}, {220, 156}}},
        // A later row takes its columns from the origin of the row before.
        {"only a middle one found", {1}, {{100, 152}, {140, 152}, {180, 152}, {220, 152}}},
    };
    // Row 1's boxes lie at y 150 + 2 j. With three found, a line fits them exactly, so column 2
    // goes to (180, 154). With columns 0 and 3 found, the level is (150 + 156) / 2 = 153 for the
    // filled ones while found ones keep their own y. With only column 3 at x 220, column 0 is 220
    // - 3 x 40 = 100.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MarkBox> boxes = grid_boxes(1, 4);
        // Each printed column of row 1 sits 2 pixels lower than the one before, making the slant.
        for (std::uint32_t j : c.printed) boxes.push_back(box_at(kX + j * kDx, 150 + 2 * j));
        const FieldSpec asked = field_spec("alan", FieldKind::Answers, 2, 4);
        const OneField out = build_one(asked, blank_of(boxes));
        ASSERT_TRUE(out.field.has_value()) << out.error;
        // Row 0 is printed whole and flat, so its expected positions are the plain grid.
        std::vector<PointF> want = full_grid(1, 4);
        want.insert(want.end(), c.row1.begin(), c.row1.end());
        expect_near(positions_of(*out.field), want, 1e-3f);
    }
}

TEST(BuildFields, FillsRowsWithoutBubblesFromTheRowsFound) {
    // A 5 x 3 grid whose rows 3 and 4 are printed 4 pixels further right.
    const auto shifted = [](std::uint32_t row, std::uint32_t col) {
        return box_at(kX + col * kDx + (row >= 3 ? 4 : 0), kY + row * kDy);
    };
    struct Case {
        const char* what;
        std::vector<std::uint32_t> printed_rows;
        std::vector<PointF> origins_levels;  // per grid row: (origin, level) expected
    };
    // With rows 0, 3 and 4 printed, rows 1 and 2 lie a third and two thirds of the way from row 0
    // (origin 100, level 100) to row 3 (104, 250): origins 101.33 and 102.67, levels 150 and 200.
    // With rows 0 to 2 printed, rows 3 and 4 take levels 200 + 50 and 200 + 100 and origin 100.
    const Case cases[] = {
        // Interpolated between the nearest rows found above and below.
        {"middle row", {0, 1, 3, 4}, {{100, 100}, {100, 150}, {102, 200}, {104, 250}, {104, 300}}},
        {"two middle rows", {0, 3, 4}, {{100, 100}, {101.333336f, 150}, {102.666664f, 200}, {104, 250}, {104, 300}}},
        // Beyond the last row found: its level plus one pitch per row, its origin copied.
        {"last rows", {0, 1, 2}, {{100, 100}, {100, 150}, {100, 200}, {100, 250}, {100, 300}}},
        // The rows found stand on the bottom of the frame: the top rows are missing.
        {"first rows", {2, 3, 4}, {{100, 100}, {100, 150}, {100, 200}, {104, 250}, {104, 300}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MarkBox> boxes;
        for (std::uint32_t row : c.printed_rows)
            for (std::uint32_t col = 0; col < 3; ++col) boxes.push_back(shifted(row, col));
        const FieldSpec asked = field_spec("alan", FieldKind::Columns, 5, 3);
        const OneField out = build_one(asked, blank_of(boxes));
        ASSERT_TRUE(out.field.has_value()) << out.error;
        std::vector<PointF> want;
        for (std::uint32_t row = 0; row < 5; ++row) {
            const bool printed = std::find(c.printed_rows.begin(), c.printed_rows.end(), row) != c.printed_rows.end();
            for (std::uint32_t col = 0; col < 3; ++col) {
                if (printed) {
                    const MarkBox b = shifted(row, col);
                    want.push_back(b.centre());
                } else {
                    // A filled row's bubbles are expected at its origin plus column times kDx, all
                    // at the row's level.
                    want.push_back({c.origins_levels[row].x + static_cast<float>(col * kDx), c.origins_levels[row].y});
                }
            }
        }
        expect_near(positions_of(*out.field), want, 1e-3f);
    }
}

TEST(BuildFields, PlacesTheRowsFoundByWhereTheyStandInTheFrame) {
    // A 10 x 2 field printed at rows kY + 50 i; one end row is not printed.
    struct Case {
        const char* what;
        std::vector<std::uint32_t> printed_rows;
        float frame_top, frame_bottom;
        std::uint32_t first_grid_row;  // where the first printed row is placed
    };
    const float inset = 1.3f * kRadius;
    // With the frame at 87 and 563, rows printed from 150 to 550 stand 13 (1.3 r) above the
    // bottom, so they are grid rows 1 to 9. In the third case, eight rows from 150 to 500 sit 33
    // inside each edge; with equal distances the first found row becomes grid row 0 and the rest
    // are filled below. In the last case the frame fits nine found rows tightly, so the tenth is
    // filled at 600, below the frame.
    const Case cases[] = {
        {"top row missing, lowest row 1.3 r above the bottom", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 100 - inset,
         550 + inset, 1},
        {"bottom row missing, top row 1.3 r below the top", {0, 1, 2, 3, 4, 5, 6, 7, 8}, 100 - inset, 550 + inset,
         0},
        {"equal distances hang from the top", {1, 2, 3, 4, 5, 6, 7, 8}, 150 - inset - 20, 500 + inset + 20, 0},
        {"frame drawn tight around the rows found", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 150 - inset, 550 + inset, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MarkBox> boxes;
        for (std::uint32_t row : c.printed_rows)
            for (std::uint32_t col = 0; col < 2; ++col) boxes.push_back(box_at(kX + col * kDx, kY + row * kDy));
        FieldSpec asked = field_spec("alan", FieldKind::Columns, 10, 2);
        asked.rect[1] = c.frame_top;
        asked.rect[3] = c.frame_bottom;
        const OneField out = build_one(asked, blank_of(boxes));
        ASSERT_TRUE(out.field.has_value()) << out.error;
        std::vector<PointF> want;
        const auto first_level = static_cast<float>(kY + c.printed_rows.front() * kDy);
        for (std::uint32_t row = 0; row < 10; ++row) {
            // Each grid row is expected one 50-pixel pitch away per row from the first printed
            // row, counted from first_grid_row. The int casts let rows above it come out negative.
            const float level =
                first_level + static_cast<float>(static_cast<int>(row) - static_cast<int>(c.first_grid_row)) * 50.0f;
            for (std::uint32_t col = 0; col < 2; ++col) want.push_back({static_cast<float>(kX + col * kDx), level});
        }
        expect_near(positions_of(*out.field), want, 1e-3f);
    }
}

TEST(BuildFields, TakesTheFirstOriginFromTheEndOfTheRowNearerToColumnZero) {
    // A row printed at 100, 140 and 200: column pitch 40, so the left end puts
    // column 0 at 100 and the right end at 200 - 2 x 40 = 120. Column 0 is
    // expected 1.3 r inside the frame's left edge.
    struct Case {
        const char* what;
        float frame_left;
        std::vector<PointF> want;
    };
    // Column 0 is wanted at frame_left + 13. At 87 that is 100, 0 from the left end and 20 from
    // the right end's 120. At 99 it is 112, 12 from 100 and 8 from 120, so the right end wins and
    // the box at 100 goes unused. At 97 both ends are 10 away.
    const Case cases[] = {
        {"left end nearer", 87.0f, {{100, 100}, {140, 100}, {180, 100}}},
        {"right end nearer", 99.0f, {{120, 100}, {140, 100}, {200, 100}}},
        {"equal distances take the left end", 97.0f, {{100, 100}, {140, 100}, {180, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldSpec asked = field_spec("alan", FieldKind::Answers, 1, 3);
        asked.rect = {c.frame_left, 87.0f, 213.0f, 113.0f};
        const OneField out = build_one(asked, blank_of({box_at(100, 100), box_at(140, 100), box_at(200, 100)}));
        ASSERT_TRUE(out.field.has_value()) << out.error;
        // Tolerance 0: found centres and origin-plus-pitch positions must come out exact.
        expect_near(positions_of(*out.field), c.want, 0.0f);
    }
}

TEST(BuildFields, UsesOnlyTheUpperRowForAOneRowField) {
    struct Case {
        const char* what;
        FieldKind kind;
        std::uint32_t cols;
        std::uint32_t rows_in_frame;
    };
    const Case cases[] = {
        {"two rows in the frame", FieldKind::Choice, 3, 2},
        {"three rows in the frame", FieldKind::Answers, 4, 3},
        {"one column, two rows", FieldKind::Columns, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FieldSpec asked = field_spec("alan", c.kind, 1, c.cols);
        // The frame is drawn around rows_in_frame printed rows while the definition asks for one,
        // and only the top row's bubbles may be used.
        asked.rect = frame_of(c.rows_in_frame, c.cols);
        const OneField out = build_one(asked, blank_of(grid_boxes(c.rows_in_frame, c.cols)));
        ASSERT_TRUE(out.field.has_value()) << out.error;
        expect_near(positions_of(*out.field), full_grid(1, c.cols), 0.0f);
    }
}

TEST(BuildFields, TakesTheRightOfTwoBoxesFoundOnOneBubble) {
    struct Case {
        const char* what;
        std::vector<MarkBox> boxes;
        std::vector<PointF> want;
    };
    // When two boxes lie closer than a radius on one bubble, the right one is kept: 180 and 184
    // give 184, 133 and 140 give 140, and 100 and 106 give 106, which also becomes the row's
    // origin.
    const Case cases[] = {
        {"second box right of the last bubble",
         {box_at(100, 100), box_at(140, 100), box_at(180, 100), box_at(184, 100)},
         {{100, 100}, {140, 100}, {184, 100}}},
        {"second box left of the middle bubble",
         {box_at(100, 100), box_at(133, 100), box_at(140, 100), box_at(180, 100)},
         {{100, 100}, {140, 100}, {180, 100}}},
        {"second box right of the first bubble, the row's origin",
         {box_at(100, 100), box_at(106, 100), box_at(140, 100), box_at(180, 100)},
         {{106, 100}, {140, 100}, {180, 100}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FieldSpec asked = field_spec("alan", FieldKind::Answers, 1, 3);
        const OneField out = build_one(asked, blank_of(c.boxes));
        ASSERT_TRUE(out.field.has_value()) << out.error;
        expect_near(positions_of(*out.field), c.want, 0.0f);
    }
}

// ---------------------------------------------------------------- baselines

TEST(BuildFields, MeasuresEachBaselineInTheDiscOfSixTenthsOfTheRadius) {
    // Each bubble's disc of radius 6 is painted one gray; the ring of pixels
    // just outside it, still within the radius, is black.
    RgbImage page(kPage, kPage, 255);
    // Each disc's ink is 255 minus its gray: 5, 55, 20 and 15, the baselines expected below.
    const std::uint8_t grays[] = {250, 200, 235, 240};
    for (std::uint32_t j = 0; j < 4; ++j) {
        // A black 19 x 19 square is painted first and a gray 9 x 9 centre over it, so any black
        // pixel inside the measured area would pull the baseline off the gray.
        paint_square(page, kX + j * kDx, kY, 9, 0);
        paint_square(page, kX + j * kDx, kY, 4, grays[j]);
    }
    // A disc of radius 6 around a pixel reaches 4 pixels along the diagonals
    // and 6 along the axes: paint the axes' ends with the disc's gray too.
    for (std::uint32_t j = 0; j < 4; ++j) {
        const std::uint32_t cx = kX + j * kDx;
        for (std::uint32_t y = kY - 6; y <= kY + 6; ++y)
            for (std::uint32_t x = cx - 6; x <= cx + 6; ++x) {
                const auto dx = static_cast<int>(x) - static_cast<int>(cx);
                const auto dy = static_cast<int>(y) - static_cast<int>(kY);
                // Pixels within distance 6 of the centre: the disc of 0.6 x kRadius.
                if (dx * dx + dy * dy <= 36) {
                    std::uint8_t* p = page.at(x, y);
                    p[0] = p[1] = p[2] = grays[j];
                }
            }
    }
    const FieldSpec asked = field_spec("alan", FieldKind::Choice, 1, 4);
    const OneField out = build_one(asked, blank_of(grid_boxes(1, 4)), page);
    ASSERT_TRUE(out.field.has_value()) << out.error;
    // "choice": dark only beyond the lower median (15) + 45, so 55 stays.
    const float want[] = {5.0f, 55.0f, 20.0f, 15.0f};
    // Each disc is one flat gray, so its baseline must be exact and EXPECT_EQ on floats is meant.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out.field->bubbles[i].baseline, want[i]) << i;
}

TEST(BuildFields, GivesBubblesFilledOnTheBlankTheBaselineOfTheirValue) {
    struct Case {
        const char* what;
        FieldKind kind;
        std::uint32_t rows, cols;
        std::vector<std::uint8_t> ink;  // per bubble, row-major
        std::vector<float> want;
    };
    // A group is a row for columns, a column for answers and the whole field for choice. M is the
    // field's lower median, and for columns T = M + 25, so 35 stays and 36 is dark. A dark bubble
    // takes the upper median of its group's bubbles that are not dark: row {10, 12, 200, 14} gives
    // 12, and column {20, 150, 24} gives 24. A wholly dark group takes the field's lower median,
    // e.g. 14 for {10, 12, 14, 180, 190, 200}.
    const Case cases[] = {
        // "columns": a row is one value. M = 10, T = 35.
        {"columns: dark bubble takes its row's upper median",
         FieldKind::Columns, 3, 4,
         {10, 10, 10, 10, 10, 12, 200, 14, 10, 10, 10, 10},
         {10, 10, 10, 10, 10, 12, 12, 14, 10, 10, 10, 10}},
        {"columns: a bubble 25 above the median is not dark",
         FieldKind::Columns, 2, 3,
         {10, 10, 35, 10, 10, 36},
         {10, 10, 35, 10, 10, 10}},
        {"columns: a wholly dark row takes the field's lower median",
         FieldKind::Columns, 2, 3,
         {200, 190, 180, 10, 12, 14},
         {14, 14, 14, 10, 12, 14}},
        // "answers": a column is one value.
        {"answers: dark bubble takes its column's upper median",
         FieldKind::Answers, 3, 3,
         {10, 20, 10, 10, 150, 10, 10, 24, 10},
         {10, 20, 10, 10, 24, 10, 10, 24, 10}},
        {"answers: a wholly dark column takes the field's lower median",
         FieldKind::Answers, 2, 3,
         {10, 120, 11, 12, 130, 13},
         {10, 12, 11, 12, 12, 13}},
        // "choice": the whole field is one group, T = M + 45.
        {"choice: only beyond 45 above the median",
         FieldKind::Choice, 1, 4,
         {10, 10, 20, 60},
         {10, 10, 20, 10}},
        {"choice: 45 above the median is not dark",
         FieldKind::Choice, 2, 2,
         {10, 10, 20, 55},
         {10, 10, 20, 55}},
        {"choice: the threshold follows the lower median of an even count",
         FieldKind::Choice, 2, 2,
         {10, 10, 30, 60},
         {10, 10, 30, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RgbImage page(kPage, kPage, 255);
        // Each bubble gets a flat 17 x 17 square of gray 255 minus its ink, which covers the
        // measured disc.
        for (std::uint32_t i = 0; i < c.rows; ++i)
            for (std::uint32_t j = 0; j < c.cols; ++j)
                paint_square(page, kX + j * kDx, kY + i * kDy, 8,
                             static_cast<std::uint8_t>(255 - c.ink[std::size_t{i} * c.cols + j]));
        const FieldSpec asked = field_spec("alan", c.kind, c.rows, c.cols);
        const OneField out = build_one(asked, blank_of(grid_boxes(c.rows, c.cols)), page);
        ASSERT_TRUE(out.field.has_value()) << out.error;
        std::vector<float> got;
        for (const Bubble& b : out.field->bubbles) got.push_back(b.baseline);
        // Exact float comparison, since every painted square is flat.
        EXPECT_EQ(got, c.want);
    }
}

// ---------------------------------------------------------------- the steps

TEST(EstimatePitch, TakesTheUpperMedianOfTheGapsNearTheSmallest) {
    struct Case {
        const char* what;
        std::vector<float> gaps;
        std::optional<float> want;
    };
    // Gaps of 1.5 times the smallest or more count as spanning a missing bubble and are dropped,
    // and the upper median of the rest is the pitch. For example, {40, 80, 41, 120, 40.5} keeps
    // 40, 41 and 40.5, all below 60, and gives 40.5. For {39, 40, 41, 42}, all below 58.5, the
    // upper middle is 41. No gaps, or a smallest gap of zero or less, give none.
    const Case cases[] = {
        {"no gaps", {}, std::nullopt},
        {"one gap", {40.0f}, 40.0f},
        {"even count: upper of the two middle", {40.0f, 42.0f, 41.0f, 39.0f}, 41.0f},
        {"gaps over a missing bubble left out", {40.0f, 80.0f, 41.0f, 120.0f, 40.5f}, 40.5f},
        {"exactly 1.5 times the smallest is left out", {40.0f, 60.0f}, 40.0f},
        {"just below 1.5 times is kept", {40.0f, 59.5f}, 59.5f},
        {"smallest gap zero", {0.0f, 40.0f}, std::nullopt},
        {"smallest gap negative", {-5.0f, 40.0f}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(estimate_pitch(c.gaps), c.want);
    }
}

TEST(RowClusters, JoinsABubbleWithinOneRadiusBelowTheRowsMeanSoFar) {
    struct Case {
        const char* what;
        std::vector<PointF> bubbles;
        std::vector<float> levels;
        std::vector<std::size_t> sizes;
    };
    // Bubbles are taken by height, and each joins the current row while at most one radius (10)
    // below the row's mean so far, which becomes the level. 100 and 109 join with mean 104.5, and
    // 118 lies 13.5 below it, so it opens a row. 100, 110 and 115 stay one row, since 115 is
    // within 10 of the mean 105.
    const Case cases[] = {
        {"none", {}, {}, {}},
        {"one row in any order", {{3, 102}, {1, 100}, {2, 104}}, {102}, {3}},
        {"exactly one radius below joins", {{0, 100}, {0, 110}}, {105}, {2}},
        {"the mean so far, not the first member", {{0, 100}, {0, 110}, {0, 115}}, {325.0f / 3.0f}, {3}},
        {"the mean so far, not the last member", {{0, 100}, {0, 109}, {0, 118}}, {104.5f, 118}, {2, 1}},
        {"beyond the mean so far opens a row", {{0, 100}, {0, 104}, {0, 112.5f}}, {102, 112.5f}, {2, 1}},
        {"two rows", {{0, 150}, {40, 100}, {0, 100}, {40, 151}}, {100, 150.5f}, {2, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<RowCluster> clusters = row_clusters(c.bubbles, kRadius);
        std::vector<float> levels;
        std::vector<std::size_t> sizes;
        for (const RowCluster& cluster : clusters) {
            levels.push_back(cluster.level);
            sizes.push_back(cluster.members.size());
        }
        EXPECT_EQ(levels, c.levels);
        EXPECT_EQ(sizes, c.sizes);
    }
}

TEST(RowClusters, KeepsTheOrderOfBubblesOfEqualHeight) {
    const std::vector<RowCluster> clusters = row_clusters({{5, 100}, {1, 100}, {3, 100}}, kRadius);
    ASSERT_EQ(clusters.size(), 1u);
    // Equal heights keep their input order, so the ordering by height must be stable.
    EXPECT_EQ(clusters[0].members, (std::vector<PointF>{{5, 100}, {1, 100}, {3, 100}}));
}

TEST(ColumnGaps, CountsTheGapsAboveOneRadiusRowByRow) {
    struct Case {
        const char* what;
        std::vector<std::vector<float>> rows;  // x of the members of each row
        std::vector<float> want;
    };
    // Within each row, members are taken by x and a neighbour gap counts only if larger than the
    // radius, so {100, 110, 150} gives just 40. Gaps are listed in row order: {40, 50}, with 352 -
    // 350 dropped.
    const Case cases[] = {
        {"one row in any order", {{180, 100, 140}}, {40, 40}},
        {"a gap of one radius does not count", {{100, 110, 150}}, {40}},
        {"rows in order", {{100, 140}, {300, 350, 352}}, {40, 50}},
        {"a single bubble", {{100}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RowCluster> clusters;
        for (const std::vector<float>& xs : c.rows) {
            RowCluster cluster;
            // Only x matters for the gaps, so every member's y is 0.
            for (float x : xs) cluster.members.push_back({x, 0.0f});
            clusters.push_back(cluster);
        }
        EXPECT_EQ(column_gaps(clusters, kRadius), c.want);
    }
}

TEST(FillMissing, InterpolatesBetweenKnownSlotsAndContinuesByThePitchBeyondThem) {
    using Slots = std::vector<std::optional<float>>;
    struct Case {
        const char* what;
        Slots slots;
        float pitch;
        std::vector<float> want;
    };
    // Gaps between known slots are interpolated, slots before the first known count down by the
    // pitch and those after the last count up, and with none known all become 0. For example, {_,
    // 10, _, _, 16} with pitch 3 gives 10 - 3 = 7 before, then 12 and 14 between, interpolated
    // toward 16 rather than stepped by the pitch.
    const Case cases[] = {
        {"nothing to fill", {1.0f, 2.0f}, 5.0f, {1, 2}},
        {"between two", {10.0f, std::nullopt, std::nullopt, 40.0f}, 5.0f, {10, 20, 30, 40}},
        {"before the first", {std::nullopt, std::nullopt, 10.0f, 12.0f}, 5.0f, {0, 5, 10, 12}},
        {"after the last", {10.0f, std::nullopt, std::nullopt}, 5.0f, {10, 15, 20}},
        {"copied with no pitch", {std::nullopt, 7.0f, std::nullopt}, 0.0f, {7, 7, 7}},
        {"filled values are not known ones", {std::nullopt, 10.0f, std::nullopt, std::nullopt, 16.0f}, 3.0f,
         {7, 10, 12, 14, 16}},
        {"none known", {std::nullopt, std::nullopt}, 5.0f, {0, 0}},
        {"empty", {}, 5.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Slots slots = c.slots;
        fill_missing(slots, c.pitch);
        std::vector<float> got;
        for (const auto& slot : slots) {
            // After the call, every slot must hold a value.
            ASSERT_TRUE(slot.has_value());
            got.push_back(*slot);
        }
        EXPECT_EQ(got, c.want);
    }
}

}  // namespace
}  // namespace kavrin::omr
