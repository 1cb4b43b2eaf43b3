#pragma once
// Template fields from a scanned blank form. The template tool lets a user
// draw a frame around each group of printed bubbles on an empty copy of a new
// answer sheet and say what the group is (its kind, rows, columns and values).
// build_fields turns those definitions and the bubbles found on the blank page
// into a Template: every field gets a complete grid of bubbles, missing ones
// placed from the grid's pitch and their neighbours, each with the ink that
// the empty printed bubble already shows (its baseline). A definition that
// does not fit what is printed in its frame is reported by name; the other
// fields are still built.
//
// Every function is pure. Arithmetic is single precision in a fixed order.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/image.hpp"
#include "omr/form_package.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

// One field as drawn in the template tool.
struct FieldSpec {
    std::string name;
    FieldKind kind = FieldKind::Columns;
    std::array<float, 4> rect{};  // the frame x0, y0, x1, y1 (left, top, right, bottom), blank-page pixels
    std::uint64_t rows = 0;
    std::uint64_t cols = 0;
    std::vector<std::string> values;
    std::uint64_t first_question = 1;

    bool operator==(const FieldSpec&) const = default;
};

// A form as defined in the template tool: its fields in the user's order.
struct FormSpec {
    std::string id;
    std::string name;
    std::vector<FieldSpec> fields;

    bool operator==(const FormSpec&) const = default;
};

// Reads a form definition whole: `id`, `name`, `fields`; each field's `name`,
// `kind`, `rect` (four numbers), `rows`, `cols`, `values` and the optional
// `first_question` (1 when absent). The error is the strict reader's message.
Result<FormSpec> form_spec_from_value(const json::Value& value);

// What the analysis of the blank page found, in pixels of that page.
struct BlankForm {
    std::vector<Mark> marks;     // timing-mark centres, top to bottom
    std::vector<MarkBox> boxes;  // every printed bubble: the rings, then the solid ones (areas unused here)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float radius = 0.0f;  // printed bubble radius

    bool operator==(const BlankForm&) const = default;
};

// A definition that could not become a field: its name and why, with the
// causes of the failure behind ": ".
struct FieldError {
    std::string name;
    std::string error;

    bool operator==(const FieldError&) const = default;
};

// The built template (its fields in the order of the definitions, failed ones
// left out) and one error per failed definition, in the same order.
struct FieldsBuild {
    Template template_;
    std::vector<FieldError> errors;

    bool operator==(const FieldsBuild&) const = default;
};

// Builds the template that `asked` describes on the blank form. Never fails as a whole.
// `image` is the blank page, on the pixel grid of the boxes.
FieldsBuild build_fields(const FormSpec& asked, const BlankForm& blank, RgbView image);

// The steps of building, each a pure decision that can be checked alone.

// The pitch of a sequence of gaps: the upper median of the gaps below 1.5
// times the smallest one (so gaps over a missing bubble do not count), or
// none for an empty list or a smallest gap not above 0.
std::optional<float> estimate_pitch(std::vector<float> values);

// Bubbles taken to lie on one printed row, members in the order they joined
// (ascending y); the level is the mean y of all members.
struct RowCluster {
    std::vector<PointF> members;
    float level = 0.0f;

    bool operator==(const RowCluster&) const = default;
};

// Groups bubble centres into rows: in ascending y (ties keep their order), a
// bubble joins the last row when it lies at most `radius` below that row's
// mean so far, else it opens a new row.
std::vector<RowCluster> row_clusters(std::vector<PointF> bubbles, float radius);

// The horizontal gaps between neighbouring bubbles of every row, rows in
// order; gaps not above `radius` (two boxes found on one bubble) are left out.
std::vector<float> column_gaps(std::span<const RowCluster> clusters, float radius);

// Gives every absent slot a value: interpolated between the nearest slots
// known before the call, or continued by `pitch` per slot beyond the first or
// last known one; 0 when no slot is known.
void fill_missing(std::vector<std::optional<float>>& slots, float pitch);

// A field's grid while it is built: rows x cols cells in row-major order, each
// absent or a detected centre, and per grid row its origin (the x of column 0)
// and its level (the y of the row), each absent or present.
struct FieldGrid {
    std::uint64_t rows = 0;
    std::uint64_t cols = 0;
    std::vector<std::optional<PointF>> cells;
    std::vector<std::optional<float>> origins;
    std::vector<std::optional<float>> levels;

    bool operator==(const FieldGrid&) const = default;
};

// Places the row clusters into the grid of `field`: the start row follows from
// where the clusters sit in the frame, later clusters skip a grid row for every
// row pitch of distance, and each member goes to the column its distance from
// the row's origin gives. Clusters beyond the last grid row are left out.
// `field` must have rows and cols of at least 1 and a sane rows x cols; the
// pitches must be above 0 where the field has more than one row or column.
FieldGrid place_clusters(std::span<const RowCluster> clusters, const FieldSpec& field, float radius,
                         float row_pitch, float col_pitch);

// The position of every cell, row-major: a detected centre stays; a missing
// one lies on the least-squares lines of its row's detected centres when the
// row has three or more, else at the row's origin plus its column times the
// column pitch, at the row's level. Origins and levels must be filled.
std::vector<PointF> cell_positions(const FieldGrid& grid, float col_pitch);

// Baselines of the bubbles of a field with their dark ones corrected: a
// bubble much darker than the field's lower median (filled in on the blank
// copy) takes the upper median of the bubbles of its value that are not dark,
// or the field's lower median when all of them are. `baselines` are row-major
// over rows x cols.
void correct_dark_baselines(std::vector<float>& baselines, FieldKind kind, std::uint64_t rows, std::uint64_t cols);

}  // namespace kavrin::omr
