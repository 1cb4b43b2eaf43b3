// Interpolation of the publishers' sheets from their few measurements.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "form_tables.hpp"
#include "publisher_geometry.hpp"

namespace kavrin::builtin_forms {
namespace {

// Builds a test field named "f" with the given grid size and measured first and last bubble
// centres; all other members keep their defaults.
PublisherField field(std::uint64_t rows, std::uint64_t cols, Point first, Point last) {
    PublisherField f;
    f.name = "f";
    f.rows = rows;
    f.cols = cols;
    f.first = first;
    f.last = last;
    return f;
}

// Five marks spread from x 50 to 54 and y 100 to 300 come out at steps of 1 in x and 50 in y, both
// ends included.
TEST(BuiltinGeometry, MarksAreEvenlySpacedAcrossTheMeasuredRange) {
    const auto marks = interpolated_marks({5, 50.0f, 54.0f, 100.0f, 300.0f});
    ASSERT_EQ(marks.size(), 5u);
    const float xs[] = {50, 51, 52, 53, 54};
    const float ys[] = {100, 150, 200, 250, 300};
    for (std::size_t k = 0; k < marks.size(); ++k) {
        EXPECT_EQ(marks[k].x, xs[k]);
        EXPECT_EQ(marks[k].y, ys[k]);
    }
    // The lean is x drift per unit of y: (54 − 50) / (300 − 100) = 0.02; with one mark and equal
    // ys it is 0 rather than a division by zero.
    EXPECT_DOUBLE_EQ(column_lean({5, 50.0f, 54.0f, 100.0f, 300.0f}), 0.02);
    EXPECT_EQ(column_lean({1, 50.0f, 54.0f, 100.0f, 100.0f}), 0.0);
}

// Bubbles are expected row-major (row = i / cols, col = i % cols), each carrying the baseline
// passed in.
TEST(BuiltinGeometry, BubblesFillTheGridRowByRowBetweenTheMeasuredEnds) {
    const struct {
        const char* what;
        PublisherField field;
        double lean;
        std::vector<Point> centres;
    } cases[] = {
        {"one row along its line", field(1, 3, {0, 0}, {100, -4}), 0.01, {{0, 0}, {50, -2}, {100, -4}}},
        {"one column along its line", field(3, 1, {0, 0}, {2, 100}), 0.01, {{0, 0}, {1, 50}, {2, 100}}},
        {"straight grid", field(2, 2, {10, 20}, {60, 120}), 0.0, {{10, 20}, {60, 20}, {10, 120}, {60, 120}}},
        // Columns lean right going down, rows lean up going right.
        {"turned grid", field(2, 2, {0, 0}, {100, 100}), 0.01,
         {{0, 0}, {98.99f, -0.99f}, {1.01f, 100.99f}, {100, 100}}},
    };
    // In the turned grid the measured corners stay fixed while the other two move by close to lean
    // times the 100 px span, about 1 px, in the directions the case comment gives.
    for (const auto& c : cases) {
        const auto bubbles = interpolated_bubbles(c.field, c.lean, 7.5f);
        ASSERT_EQ(bubbles.size(), c.centres.size()) << c.what;
        for (std::size_t i = 0; i < bubbles.size(); ++i) {
            EXPECT_EQ(bubbles[i].row, i / c.field.cols) << c.what;
            EXPECT_EQ(bubbles[i].col, i % c.field.cols) << c.what;
            // EXPECT_EQ on floats demands exact equality, so the interpolation must reproduce the
            // listed values bit for bit.
            EXPECT_EQ(bubbles[i].x, c.centres[i].x) << c.what << " #" << i;
            EXPECT_EQ(bubbles[i].y, c.centres[i].y) << c.what << " #" << i;
            EXPECT_EQ(bubbles[i].baseline, 7.5f) << c.what;
        }
    }
}

// grid_deviation reports over 15 px for this field, yet the bubbles may stray at most 6 px from
// the straight grid and must still stray over 5, so the turn is limited rather than dropped.
TEST(BuiltinGeometry, ATallFieldTurnsNoFurtherThanTheMeasuredBound) {
    // 40 rows over 2000 px at a lean of 0.01 would move the far corners by
    // about 20 px from the straight grid.
    const PublisherField tall = field(40, 5, {1000, 1000}, {1200, 3000});
    EXPECT_GT(grid_deviation(tall, 0.01), 15.0);
    const auto bubbles = interpolated_bubbles(tall, 0.01, 0.0f);
    double deviation = 0.0;
    for (const auto& b : bubbles) {
        // Straight-grid reference: 200 px over 4 column gaps gives 50 px per column, and 2000 px
        // over 39 row gaps gives the row pitch.
        const double sx = 1000.0 + 50.0 * static_cast<double>(b.col);
        const double sy = 1000.0 + 2000.0 / 39.0 * static_cast<double>(b.row);
        deviation = std::max({deviation, std::abs(b.x - sx), std::abs(b.y - sy)});
    }
    EXPECT_LE(deviation, 6.0);
    EXPECT_GT(deviation, 5.0) << "the grid still turns as far as allowed";
    // However the turn is limited, the last bubble still lands exactly on the measured last
    // centre.
    EXPECT_EQ(bubbles.back().x, 1200.0f);
    EXPECT_EQ(bubbles.back().y, 3000.0f);
}

}  // namespace
}  // namespace kavrin::builtin_forms
