/*
 * Expands a publisher form's measured numbers into every mark and bubble centre. Marks are spaced
 * evenly between the first and the last one. The mark column's lean (x drift per unit of y) tilts
 * each field grid while the field's measured first and last centres stay fixed. Because that lean
 * belongs to the marks and not to the field, the tilted grid is compared with the straight one,
 * and the lean is cut when they differ too much. Coordinates are rounded to hundredths.
 */
#include "publisher_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace kavrin::builtin_forms {

namespace {

// Interpolated coordinates are kept to hundredths of a reference pixel; the
// measurements themselves are in half pixels.
constexpr double kCoordinateScale = 100.0;

// For example, 50.6167 becomes 50.62.
float coordinate(double value) { return static_cast<float>(std::round(value * kCoordinateScale) / kCoordinateScale); }

// Position of the index within [0, 1]; with fewer than two items every index maps to 0, which also
// avoids dividing by zero.
double fraction(std::uint64_t index, std::uint64_t count) {
    return count < 2 ? 0.0 : static_cast<double>(index) / static_cast<double>(count - 1);
}

struct GridPoint {
    double x = 0.0;
    double y = 0.0;
};

}  // namespace

std::vector<omr::Mark> interpolated_marks(const MarkColumn& marks) {
    std::vector<omr::Mark> out;
    out.reserve(marks.count);
    for (std::uint32_t k = 0; k < marks.count; ++k) {
        const double t = fraction(k, marks.count);
        out.push_back({coordinate(marks.x_top + (static_cast<double>(marks.x_bottom) - marks.x_top) * t),
                       coordinate(marks.y_first + (static_cast<double>(marks.y_last) - marks.y_first) * t)});
    }
    return out;
}

// Zero when the marks do not descend (y_last ≤ y_first), so a flat or reversed column leaves the
// grids straight. Optik-129 gives 7/2996.5 ≈ 0.0023.
double column_lean(const MarkColumn& marks) {
    const double height = static_cast<double>(marks.y_last) - marks.y_first;
    return height > 0.0 ? (static_cast<double>(marks.x_bottom) - marks.x_top) / height : 0.0;
}

namespace {

// The grid's steps: along a row (col_x, col_y) and down a column (row_x, row_y).
struct GridSteps {
    double col_x = 0.0;
    double col_y = 0.0;
    double row_x = 0.0;
    double row_y = 0.0;
};

GridSteps grid_steps(const PublisherField& field, double lean) {
    const double dx = static_cast<double>(field.last.x) - field.first.x;
    const double dy = static_cast<double>(field.last.y) - field.first.y;
    GridSteps steps;
    // A single row or a single column is not leaned: its step runs straight from the first to the
    // last centre. A 1×1 or empty grid keeps all steps at zero, so its one bubble sits at first.
    if (field.rows < 2 && field.cols >= 2) {
        steps.col_x = dx / static_cast<double>(field.cols - 1);
        steps.col_y = dy / static_cast<double>(field.cols - 1);
    } else if (field.cols < 2 && field.rows >= 2) {
        steps.row_x = dx / static_cast<double>(field.rows - 1);
        steps.row_y = dy / static_cast<double>(field.rows - 1);
    } else if (field.rows >= 2 && field.cols >= 2) {
        // dx = across + lean * down, dy = down - lean * across, where `across`
        // and `down` are the grid's extents along its turned axes.
        const double norm = 1.0 + lean * lean;
        const double across = (dx - lean * dy) / norm;
        const double down = (dy + lean * dx) / norm;
        steps.col_x = across / static_cast<double>(field.cols - 1);
        // Turning the steps by the lean lowers y by the lean per unit across and moves x by the
        // lean per unit down, and together they still reach last exactly. For okul_kodu of
        // optik-129 this gives about (49.99, −0.12) per column and (0.12, 50.37) per row.
        steps.col_y = -lean * steps.col_x;
        steps.row_y = down / static_cast<double>(field.rows - 1);
        steps.row_x = lean * steps.row_y;
    }
    return steps;
}

GridPoint grid_point(const PublisherField& field, const GridSteps& steps, std::uint64_t r, std::uint64_t c) {
    const double cd = static_cast<double>(c);
    const double rd = static_cast<double>(r);
    return {field.first.x + cd * steps.col_x + rd * steps.row_x, field.first.y + cd * steps.col_y + rd * steps.row_y};
}

// The lean cut so that the field's grid stays within kMaxGridDeviation of
// the straight grid; the deviation grows in proportion to the lean.
double bounded_lean(const PublisherField& field, double lean) {
    const double deviation = grid_deviation(field, lean);
    // A deviation twice the bound halves the lean.
    return deviation > kMaxGridDeviation ? lean * (kMaxGridDeviation / deviation) : lean;
}

}  // namespace

double grid_deviation(const PublisherField& field, double lean) {
    const GridSteps turned = grid_steps(field, lean);
    const GridSteps straight = grid_steps(field, 0.0);
    double deviation = 0.0;
    for (std::uint64_t r = 0; r < field.rows; ++r)
        for (std::uint64_t c = 0; c < field.cols; ++c) {
            const GridPoint a = grid_point(field, turned, r, c);
            const GridPoint b = grid_point(field, straight, r, c);
            deviation = std::max({deviation, std::abs(a.x - b.x), std::abs(a.y - b.y)});
        }
    return deviation;
}

std::vector<omr::Bubble> interpolated_bubbles(const PublisherField& field, double lean, float baseline) {
    // Bubbles are laid out row by row, as own_package does for the own sheets, and each carries
    // the same baseline.
    const GridSteps steps = grid_steps(field, bounded_lean(field, lean));
    std::vector<omr::Bubble> out;
    out.reserve(field.rows * field.cols);
    for (std::uint64_t r = 0; r < field.rows; ++r)
        for (std::uint64_t c = 0; c < field.cols; ++c) {
            const GridPoint p = grid_point(field, steps, r, c);
            out.push_back({r, c, coordinate(p.x), coordinate(p.y), baseline});
        }
    return out;
}

}  // namespace kavrin::builtin_forms
