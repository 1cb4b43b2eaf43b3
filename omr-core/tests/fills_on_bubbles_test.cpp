#include "omr/fills_on_bubbles.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kavrin::omr {
namespace {

// A block of answer rows: five bubbles a row, each row one cell, a fill in
// most rows.
constexpr std::uint32_t kWidth = 400;
constexpr std::uint32_t kHeight = 500;
constexpr float kRadius = 10.0f;
constexpr float kPitch = 25.0f;
constexpr float kRowPitch = 30.0f;
constexpr float kLeft = 100.0f;
constexpr float kTop = 60.0f;
constexpr int kColumns = 5;
constexpr int kRows = 12;
constexpr float kFillRadius = 8.5f;

struct Print {
    std::uint8_t ring = 0;       // ink of the rings' stroke (0: none)
    float ring_dx = 0.0f;        // where the rings lie off the bubbles
    std::uint8_t numbers = 0;    // ink of a question number's block left of each row (0: none)
    std::uint8_t beyond = 0;     // heavy pencil a pitch beyond the right end of each row (0: none)
    std::uint8_t line = 0;       // a line of handwriting across the block between two rows (0: none)
    std::uint8_t fold = 0;       // a fold's band of shade along row kFoldRow, across the whole block (0: none)
};

// The row a fold crosses: no fill of a number grid lies in it.
constexpr int kFoldRow = 5;
constexpr float kFoldHalfWidth = 6.0f;

struct PageCase {
    std::string_view name;
    Print print;
    std::uint8_t fill;    // ink of the pencil
    int fills;            // rows filled, from the top
    float placed_dx;      // where the field is placed off its bubbles
    float placed_dy;
    bool off;             // the fills show the placement off
    bool by_column = false;  // each column one cell (a number grid), a fill in most columns
};

void set(ByteMap& ink, std::int32_t x, std::int32_t y, std::uint8_t value) {
    if (x < 0 || y < 0 || x >= static_cast<std::int32_t>(kWidth) || y >= static_cast<std::int32_t>(kHeight)) return;
    std::uint8_t& at = ink.bytes[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
    at = std::max(at, value);
}

void draw_ring(ByteMap& ink, float cx, float cy, std::uint8_t value) {
    for (auto y = static_cast<std::int32_t>(cy - kRadius - 2); y <= static_cast<std::int32_t>(cy + kRadius + 2); ++y)
        for (auto x = static_cast<std::int32_t>(cx - kRadius - 2); x <= static_cast<std::int32_t>(cx + kRadius + 2); ++x)
            if (std::abs(std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) - kRadius) <= 1.0f)
                set(ink, x, y, value);
}

void draw_disc(ByteMap& ink, float cx, float cy, float radius, std::uint8_t value) {
    for (auto y = static_cast<std::int32_t>(cy - radius - 1); y <= static_cast<std::int32_t>(cy + radius + 1); ++y)
        for (auto x = static_cast<std::int32_t>(cx - radius - 1); x <= static_cast<std::int32_t>(cx + radius + 1); ++x)
            if (std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) <= radius) set(ink, x, y, value);
}

struct PlacedField {
    ByteMap ink;
    std::vector<PointF> placed;
    std::vector<std::uint32_t> cells;
};

PlacedField field_of(const PageCase& c) {
    PlacedField field{ByteMap(kWidth, kHeight), {}, {}};
    for (int r = 0; r < kRows; ++r) {
        const float y = kTop + kRowPitch * static_cast<float>(r);
        if (c.print.numbers != 0)
            for (float dx = -kPitch - 6.0f; dx <= -kPitch + 6.0f; dx += 1.0f)
                for (float dy = -6.0f; dy <= 6.0f; dy += 1.0f)
                    set(field.ink, static_cast<std::int32_t>(kLeft + dx), static_cast<std::int32_t>(y + dy), c.print.numbers);
        for (int k = 0; k < kColumns; ++k) {
            const float x = kLeft + kPitch * static_cast<float>(k);
            if (c.print.ring != 0) draw_ring(field.ink, x + c.print.ring_dx, y, c.print.ring);
            field.placed.push_back({x + c.placed_dx, y + c.placed_dy});
            field.cells.push_back(static_cast<std::uint32_t>(c.by_column ? k : r));
        }
        if (c.print.beyond != 0)
            draw_disc(field.ink, kLeft + kPitch * (kColumns - 0.15f), y, 1.2f * kRadius, c.print.beyond);
        if (!c.by_column && r < c.fills)
            draw_disc(field.ink, kLeft + kPitch * static_cast<float>((3 * r) % kColumns), y, kFillRadius, c.fill);
    }
    for (int k = 0; c.by_column && k < std::min(c.fills, kColumns); ++k)
        draw_disc(field.ink, kLeft + kPitch * static_cast<float>(k), kTop + kRowPitch * static_cast<float>((5 * k + 3) % kRows),
                  kFillRadius, c.fill);
    if (c.print.fold != 0)
        for (auto x = static_cast<std::int32_t>(kLeft - kPitch); x <= static_cast<std::int32_t>(kLeft + kPitch * kColumns); ++x)
            for (float w = -kFoldHalfWidth; w <= kFoldHalfWidth; w += 1.0f)
                set(field.ink, x, static_cast<std::int32_t>(kTop + kRowPitch * kFoldRow + w), c.print.fold);
    if (c.print.line != 0)
        for (float x = kLeft - kPitch; x <= kLeft + kPitch * kColumns; x += 0.5f)
            for (float w = -1.5f; w <= 1.5f; w += 0.5f)
                set(field.ink, static_cast<std::int32_t>(x),
                    static_cast<std::int32_t>(kTop + 0.5f * kRowPitch + w + 3.0f * std::sin(x / 4.0f)), c.print.line);
    return field;
}

// Fills lie on their bubbles however dark the print around them; a
// placement a good part of a pitch off them, across or along, shows.
TEST(FillsOnBubbles, APlacementOffItsFillsShows) {
    const PageCase cases[] = {
        {"placed_on_its_fills", {.ring = 255}, 200, 10, 0.0f, 0.0f, false},
        {"a_few_pixels_off", {.ring = 255}, 200, 10, 2.0f, -2.0f, false},
        {"light_hand_on_black_rings", {.ring = 255}, 80, 10, 0.0f, 0.0f, false},
        {"light_hand_beside_dark_question_numbers", {.ring = 255, .numbers = 255}, 80, 10, 0.0f, 0.0f, false},
        {"no_print", {}, 200, 10, 0.0f, 0.0f, false},
        {"light_hand_beside_heavy_pencil_beyond_the_rows", {.ring = 255, .beyond = 230}, 80, 10, 0.0f, 0.0f, false},
        {"light_hand_under_handwriting_across_a_number_grid", {.ring = 255, .line = 255}, 80, 5, 0.0f, 0.0f, false, true},
        {"number_grid_placed_off", {.ring = 255}, 200, 5, 0.0f, 12.0f, true, true},
        {"placed_two_fifths_of_a_pitch_right", {.ring = 255}, 200, 10, 10.0f, 0.0f, true},
        {"placed_two_fifths_of_a_pitch_left", {.ring = 255}, 200, 10, -10.0f, 0.0f, true},
        {"placed_half_a_row_down", {.ring = 255}, 200, 10, 0.0f, 15.0f, true},
        {"placed_so_far_off_no_disc_touches_a_fill", {.ring = 255}, 200, 10, 14.0f, 16.0f, true},
        {"placed_on_the_backs_rings_showing_through", {.ring = 30, .ring_dx = 9.0f}, 200, 10, 9.0f, 0.0f, true},
        {"light_hand_placed_off_on_a_faded_print", {.ring = 40}, 80, 10, -9.0f, 0.0f, true},
        {"two_fills_tell_nothing", {.ring = 255}, 200, 2, 10.0f, 0.0f, false},
        {"a_fifth_of_a_pitch_off_both_ways", {.ring = 255}, 200, 10, 5.5f, 6.5f, true},
        {"a_sixth_of_a_pitch_off_both_ways", {.ring = 255}, 200, 10, 3.5f, 4.0f, false},
        // A fold's shade along a row lifts each column's bubble there as a
        // fill would, where the typical bubble of the whole field holds none.
        {"number_grid_on_its_fills_across_a_fold", {.ring = 255, .fold = 90}, 200, 5, 0.0f, 0.0f, false, true},
        // Placed so far off that its discs all but miss their fills, each
        // column's bubble on the fold rose the most, and its fill was taken there.
        {"number_grid_placed_half_a_pitch_left_across_a_fold", {.ring = 255, .fold = 90}, 200, 5, -12.0f, 0.0f,
         true, true},
        {"number_grid_of_faded_print_placed_half_a_pitch_left_across_a_fold", {.ring = 40, .fold = 90}, 200, 5,
         -12.0f, 0.0f, true, true},
        {"answer_rows_placed_two_fifths_of_a_pitch_right_across_a_fold", {.ring = 255, .fold = 90}, 200, 10, 10.0f,
         0.0f, true},
        {"answer_rows_on_their_fills_across_a_fold", {.ring = 255, .fold = 90}, 80, 10, 0.0f, 0.0f, false},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacedField field = field_of(c);
        EXPECT_EQ(placement_off_its_fills(field.placed, field.cells, field.ink, kRadius), c.off);
    }
}

// A row of bubbles that is one cell (a class or a booklet row) is told by
// its one fill; a field of two bubbles is not told at all: its one empty
// bubble is too few to take the print off a clean fill.
TEST(FillsOnBubbles, AFieldOfOneCellIsToldByItsFill) {
    struct Case {
        std::string_view name;
        int bubbles;
        bool filled;
        float placed_dx;
        bool off;
    };
    const Case cases[] = {
        {"placed_on_its_fill", 5, true, 0.0f, false},
        {"placed_a_third_of_a_pitch_off", 5, true, 8.5f, true},
        {"blank", 5, false, 8.5f, false},
        {"two_bubbles_on_the_fill", 2, true, 0.0f, false},
        {"two_bubbles_off", 2, true, -8.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteMap ink(kWidth, kHeight);
        std::vector<PointF> placed;
        for (int k = 0; k < c.bubbles; ++k) {
            const float x = kLeft + kPitch * static_cast<float>(k);
            draw_ring(ink, x, kTop, 255);
            placed.push_back({x + c.placed_dx, kTop});
        }
        if (c.filled) draw_disc(ink, kLeft + kPitch * static_cast<float>(c.bubbles - 1), kTop, kFillRadius, 200);
        const std::vector<std::uint32_t> cells(placed.size(), 0);
        EXPECT_EQ(placement_off_its_fills(placed, cells, ink, kRadius), c.off);
    }
}

// The offset of the fills is where they lie from the placed bubbles.
TEST(FillsOnBubbles, OffsetIsWhereTheFillsLie) {
    const PageCase c{"placed_off", {.ring = 255}, 200, 10, 10.0f, -8.0f, true};
    const PlacedField field = field_of(c);
    const std::optional<FillsOffset> offset = fills_offset(field.placed, field.cells, field.ink, kRadius);
    ASSERT_TRUE(offset);
    EXPECT_GE(offset->fills, 10u);
    EXPECT_NEAR(offset->across, -10.0f, 2.0f);
    EXPECT_NEAR(offset->along, 8.0f, 3.0f);
}

// A fill wider than the disc that measures it, lying near a quarter of the
// pitch off or farther, is measured at its middle, not where a climb from
// the placement first meets it: the offset is the placement's, across and
// along, to within a pixel across (a row step along).
TEST(FillsOnBubbles, OffsetIsTheFillsMiddle) {
    struct Case {
        std::string_view name;
        float placed_dx;
        float placed_dy;
    };
    const Case cases[] = {
        {"a_quarter_of_a_pitch_right", 7.0f, 0.0f},
        {"a_quarter_of_a_pitch_left", -7.0f, 0.0f},
        {"a_third_of_a_pitch_right_and_down", 8.0f, 6.0f},
        {"a_fifth_of_a_row_up", 0.0f, -6.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlacedField field = field_of({c.name, {.ring = 255}, 200, 10, c.placed_dx, c.placed_dy, false});
        const std::optional<FillsOffset> offset = fills_offset(field.placed, field.cells, field.ink, kRadius);
        ASSERT_TRUE(offset);
        EXPECT_NEAR(offset->across, -c.placed_dx, 1.0f);
        EXPECT_NEAR(offset->along, -c.placed_dy, 0.25f * kRadius);
    }
}

// The middle of the run at a level or above around a peak: where the run
// ends between two samples, where the line between them crosses the level.
TEST(FillsOnBubbles, MiddleOfTheRunAboveALevel) {
    struct Case {
        std::string_view name;
        std::vector<std::int64_t> rises;
        std::size_t peak;
        std::int64_t level;
        float middle;
    };
    const Case cases[] = {
        {"peak_in_the_middle", {0, 10, 20, 10, 0}, 2, 10, 2.0f},
        {"plateau_right_of_the_peak", {0, 20, 20, 20, 20, 0}, 1, 10, 2.5f},
        {"crossing_between_samples", {0, 20, 20, 20, 0, 0}, 1, 10, 2.0f},
        {"uneven_edges", {0, 40, 40, 20, 0}, 2, 20, 1.75f},
        {"run_to_the_end", {0, 20, 20, 20}, 3, 10, 1.75f},
        {"a_second_run_beyond_a_dip_is_not_counted", {0, 20, 20, 0, 20, 20, 20, 0}, 1, 10, 1.5f},
        {"peak_beyond_the_samples", {0, 20}, 5, 10, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FLOAT_EQ(middle_above(c.rises, c.peak, c.level), c.middle);
    }
}

// Cells that are not told, or not below the bubble count, give no offset.
TEST(FillsOnBubbles, CellsNotToldTellNothing) {
    const PageCase c{"placed_off", {.ring = 255}, 200, 10, 10.0f, 0.0f, true};
    PlacedField field = field_of(c);
    EXPECT_FALSE(fills_offset(field.placed, {}, field.ink, kRadius));
    field.cells.back() = static_cast<std::uint32_t>(field.placed.size());
    EXPECT_FALSE(fills_offset(field.placed, field.cells, field.ink, kRadius));
}

// The pitch across and along a block's bubbles, and the lone pitch of a single column.
TEST(FillsOnBubbles, PitchAcrossAndAlong) {
    const PageCase c{"placed", {}, 200, 0, 0.0f, 0.0f, false};
    const PlacedField field = field_of(c);
    const FieldPitch pitch = field_pitch(field.placed, kRadius);
    EXPECT_FLOAT_EQ(pitch.across, kPitch);
    EXPECT_FLOAT_EQ(pitch.along, kRowPitch);
    const std::vector<PointF> column = {{50.0f, 50.0f}, {50.0f, 80.0f}, {50.0f, 110.0f}};
    const FieldPitch lone = field_pitch(column, kRadius);
    EXPECT_FLOAT_EQ(lone.across, 2.4f * kRadius);
    EXPECT_FLOAT_EQ(lone.along, 30.0f);
}

// What the fills' offset shows: a quarter of the pitch away, across and
// along together.
TEST(FillsOnBubbles, OffBeyondAQuarterOfThePitch) {
    struct Case {
        FillsOffset offset;
        bool off;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 5}, false},  {{6.0f, 0.0f, 5}, false}, {{-6.5f, 0.0f, 5}, true},
        {{0.0f, 7.5f, 5}, false},  {{0.0f, -7.6f, 5}, true}, {{6.0f, 7.0f, 5}, true},
        {{4.5f, -5.0f, 5}, false}, {{-5.0f, 5.5f, 5}, true},
        // As measured on a number grid placed on the back's rings: a quarter and a sixth of a pitch.
        {{6.2f, -5.1f, 5}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fills_lie_off(c.offset, 25.0f, 30.0f), c.off)
            << c.offset.across << "," << c.offset.along;
}

}  // namespace
}  // namespace kavrin::omr
