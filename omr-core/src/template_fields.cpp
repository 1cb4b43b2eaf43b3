// Building the template's fields from the definitions drawn on a blank form.
//
// Each definition is handled alone, in order. It is checked first against
// itself (rows, columns, number of values), then against what is printed in
// its frame (enough bubbles, a row and a column pitch); the first check that
// fails ends the field with its message. A field that passes is laid out as a
// grid (rows from the clusters, missing rows filled from their neighbours,
// missing cells from their row), and each position gets its baseline measured
// on the blank page.
//
// Beyond the defined checks, a grid too large for any printed page and a
// bubble radius that no printed bubble has are refused per field, so that a
// broken definition or analysis never allocates or measures without bound.

#include <algorithm>
#include <string>
#include <utility>

#include "omr/template_fields.hpp"

#include "omr/read_fields.hpp"

namespace kavrin::omr {

namespace {

// More cells than a whole A4 page can print rings of the smallest size the
// blank analysis accepts (about 11,000): no printed field is this large.
constexpr std::uint64_t kMaxFieldCells = 20'000;
// The fewest bubbles a field must show: this many tenths of its longer side ...
constexpr std::uint64_t kRequiredTenths = 6;
// ... and never fewer than this, unless the field has fewer cells.
constexpr std::uint64_t kMinRequired = 2;

std::uint64_t expected_values(const FieldSpec& field) {
    switch (field.kind) {
        case FieldKind::Columns: return field.rows;
        case FieldKind::Choice: return field.rows * field.cols;
        case FieldKind::Answers: return field.cols;
    }
    return 0;
}

// min(rows x cols, max(2, ceil(6 x max(rows, cols) / 10))); rows x cols must be sane.
std::uint64_t required_bubbles(std::uint64_t rows, std::uint64_t cols) {
    const std::uint64_t longer = std::max(rows, cols);
    const std::uint64_t share = (kRequiredTenths * longer + 9) / 10;
    return std::min(rows * cols, std::max(kMinRequired, share));
}

// Centres of the boxes inside the frame, edges included, in the blank form's order.
std::vector<PointF> field_bubbles(const BlankForm& blank, const std::array<float, 4>& rect) {
    std::vector<PointF> inside;
    for (const MarkBox& box : blank.boxes) {
        const PointF c = box.centre();
        if (rect[0] <= c.x && c.x <= rect[2] && rect[1] <= c.y && c.y <= rect[3]) inside.push_back(c);
    }
    return inside;
}

Result<Field> build_field(const FieldSpec& asked, const BlankForm& blank, RgbView image) {
    if (asked.rows == 0 || asked.cols == 0) return Error("satır ve sütun sayısı en az 1 olmalı");
    if (asked.rows > kMaxFieldCells / asked.cols) return Error("satır ve sütun sayısı çok büyük");
    const std::uint64_t expected = expected_values(asked);
    if (asked.values.size() != expected)
        return Error(std::to_string(expected) + " değer gerekli, " + std::to_string(asked.values.size()) +
                     " verildi");

    const std::vector<PointF> bubbles = field_bubbles(blank, asked.rect);
    if (bubbles.size() < required_bubbles(asked.rows, asked.cols))
        return Error("alanda yeterli baloncuk yok (" + std::to_string(bubbles.size()) + " bulundu)");

    // The blank page's pixels are the template's reference pixels: a radius the
    // package reader would refuse is refused here already.
    const float r = blank.radius;
    if (!(r > 0.0f && r <= kMaxBubbleRadius)) return Error("baloncuk yarıçapı geçersiz");

    const std::vector<RowCluster> clusters = row_clusters(bubbles, r);
    std::vector<float> level_gaps;
    for (std::size_t i = 1; i < clusters.size(); ++i) level_gaps.push_back(clusters[i].level - clusters[i - 1].level);
    const float row_pitch = estimate_pitch(std::move(level_gaps)).value_or(0.0f);
    const float col_pitch = estimate_pitch(column_gaps(clusters, r)).value_or(0.0f);
    if (asked.rows > 1 && !(row_pitch > 0.0f)) return Error("satır adımı bulunamadı");
    if (asked.cols > 1 && !(col_pitch > 0.0f)) return Error("sütun adımı bulunamadı");

    FieldGrid grid = place_clusters(clusters, asked, r, row_pitch, col_pitch);
    if (std::none_of(grid.levels.begin(), grid.levels.end(), [](const auto& level) { return level.has_value(); }))
        return Error("hiç satır bulunamadı");
    fill_missing(grid.levels, row_pitch);
    fill_missing(grid.origins, 0.0f);
    const std::vector<PointF> positions = cell_positions(grid, col_pitch);

    std::vector<float> baselines;
    baselines.reserve(positions.size());
    // A baseline is measured over the disc the reader measures on a filled sheet.
    for (const PointF& at : positions) baselines.push_back(disc_ink(image, at.x, at.y, kMeasuredDiscShare * r));
    correct_dark_baselines(baselines, asked.kind, asked.rows, asked.cols);

    Field field{asked.name, asked.kind, asked.rect, asked.rows, asked.cols, asked.values, asked.first_question, {}};
    field.bubbles.reserve(positions.size());
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const std::uint64_t row = i / asked.cols;
        const std::uint64_t col = i % asked.cols;
        field.bubbles.push_back({row, col, positions[i].x, positions[i].y, baselines[i]});
    }
    return field;
}

}  // namespace

FieldsBuild build_fields(const FormSpec& asked, const BlankForm& blank, RgbView image) {
    FieldsBuild built;
    Template& tmpl = built.template_;
    tmpl.id = asked.id;
    tmpl.name = asked.name;
    tmpl.ref_width = blank.width;
    tmpl.ref_height = blank.height;
    tmpl.radius = blank.radius;
    tmpl.marks = blank.marks;
    for (const FieldSpec& field_spec : asked.fields) {
        Result<Field> field = build_field(field_spec, blank, image);
        if (field) {
            tmpl.fields.push_back(std::move(field).value());
        } else {
            built.errors.push_back({field_spec.name, field.error().full()});
        }
    }
    return built;
}

}  // namespace kavrin::omr
