#include "omr/field_moves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::omr {
namespace {

// A page whose rings are gone (a light copy): only pencil fills on it, and
// the fields' bubbles lie farther across than the timing marks put them, in
// proportion to their distance from the mark column.
constexpr std::uint32_t kWidth = 1800;
constexpr std::uint32_t kHeight = 1400;
constexpr float kColumnX = 40.0f;
constexpr float kRadius = 10.0f;
constexpr float kPitch = 24.0f;
constexpr float kRowPitch = 30.0f;
constexpr float kFillRadius = 9.0f;
constexpr std::uint8_t kFillInk = 200;
// A fill is wider than the disc that sums it, so its ink is the same over a
// few pixels of move: a bubble is placed within this share of the pitch.
constexpr float kPlacedWithin = 0.15f;
// A move up to this share of the pitch needs no confirmation by a field's own fills.
constexpr float kLargeMoveShareOfPitch = 0.25f;

struct Block {
    float left;
    float top;
    int columns;
    int rows;
    // The columns a row's fill may take: the fill of row r lies in column
    // first + (3r + block) % count.
    int first_filled;
    int filled_columns;
    // Heavy pencil a pitch beyond the right end of most rows (shaded question
    // numbers, a doodle): ink a placement of the block a pitch right would find.
    bool pencil_beyond_rows;
};

struct PageCase {
    std::string_view name;
    std::vector<Block> blocks;
    float scale;     // share by which the bubbles lie farther from the column than the marks put them
    float keystone;  // change of that share per page pixel down from the middle
    bool placed;     // the fills place the fields
};

MarkMap column_map() {
    MarkMap map;
    map.pairs = {{0.0f, 0.0f, 0.0f, kColumnX}, {static_cast<float>(kHeight), static_cast<float>(kHeight), 0.0f, kColumnX}};
    map.g = 1.0f;
    map.s = 1.0f;
    return map;
}

float true_x(const PageCase& c, PointF p) {
    return p.x + (p.x - kColumnX) * (c.scale + c.keystone * (p.y - 0.5f * static_cast<float>(kHeight)));
}

void draw_fill(ByteMap& ink, float cx, float cy) {
    for (auto y = static_cast<std::int32_t>(cy - kFillRadius); y <= static_cast<std::int32_t>(cy + kFillRadius) + 1; ++y)
        for (auto x = static_cast<std::int32_t>(cx - kFillRadius); x <= static_cast<std::int32_t>(cx + kFillRadius) + 1; ++x)
            if (std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) <= kFillRadius)
                ink.bytes[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = kFillInk;
}

const PageCase kPages[] = {
    // Blocks from near the column to the far side, a fill in every row.
    {"scale_across", {{120, 200, 6, 10, 0, 6, false}, {700, 200, 5, 20, 0, 5, false}, {1100, 200, 5, 20, 0, 5, false}, {1500, 200, 5, 20, 0, 5, false}},
     0.0095f, 0.0f, true},
    {"scale_across_smaller", {{120, 200, 6, 10, 0, 6, false}, {700, 600, 5, 20, 0, 5, false}, {1500, 200, 5, 30, 0, 5, false}},
     -0.011f, 0.0f, true},
    // The far blocks also lie farther out at the bottom than at the top.
    {"keystone", {{120, 200, 6, 10, 0, 6, false}, {700, 200, 5, 30, 0, 5, false}, {1100, 200, 5, 30, 0, 5, false}, {1500, 200, 5, 30, 0, 5, false}},
     0.008f, 0.000006f, true},
    // A lone far block whose fills never take its end columns: moved a whole
    // pitch either way it keeps every fill, so the fills cannot tell its place.
    {"lone_block_without_end_fills", {{1500, 200, 5, 20, 1, 3, false}}, 0.0095f, 0.0f, false},
};

void PrintTo(const PageCase& c, std::ostream* out) { *out << c.name; }

// Draws the page's fills (and heavy pencil) on `ink`; the fields' bubbles where the timing marks put them.
std::vector<std::vector<PointF>> draw_page(const PageCase& c, ByteMap& ink) {
    std::vector<std::vector<PointF>> fields;
    for (std::size_t b = 0; b < c.blocks.size(); ++b) {
        const Block& block = c.blocks[b];
        std::vector<PointF>& points = fields.emplace_back();
        for (int r = 0; r < block.rows; ++r) {
            const int filled = block.first_filled + (3 * r + static_cast<int>(b)) % block.filled_columns;
            for (int col = 0; col < block.columns; ++col) {
                const PointF p{block.left + static_cast<float>(col) * kPitch, block.top + static_cast<float>(r) * kRowPitch};
                points.push_back(p);
                if (col == filled) draw_fill(ink, true_x(c, p), p.y);
            }
            // Seven rows in ten, as a hand shades them.
            if (block.pencil_beyond_rows && r % 10 < 7) {
                const PointF beyond{block.left + static_cast<float>(block.columns) * kPitch,
                                    block.top + static_cast<float>(r) * kRowPitch};
                draw_fill(ink, true_x(c, beyond), beyond.y);
            }
        }
    }
    return fields;
}

class FillPlacement : public ::testing::TestWithParam<PageCase> {};

TEST_P(FillPlacement, PlacesFieldsWithoutRingsByThePagesFillsOrLeavesThemUnsure) {
    const PageCase& c = GetParam();
    ByteMap ink(kWidth, kHeight, 0);
    const std::vector<std::vector<PointF>> fields = draw_page(c, ink);
    const std::vector<std::span<const PointF>> spans(fields.begin(), fields.end());
    const FieldMoves moves = follow_fields(spans, column_map(), ink, kRadius);
    for (std::size_t f = 0; f < fields.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_FALSE(moves.ringed[f]);
        EXPECT_EQ(moves.by_fills[f], c.placed);
        if (!c.placed) {
            // The marks' place lies more than a fifth of the pitch off its fills.
            EXPECT_TRUE(moves.unsure[f]);
            EXPECT_EQ(moves.across[f], 0);
            continue;
        }
        EXPECT_FALSE(moves.unsure[f]);
        for (const PointF& p : fields[f])
            EXPECT_NEAR(p.x + moves.fills_model.move(p), true_x(c, p), kPlacedWithin * kPitch) << p.x << "," << p.y;
    }
}

// Heavy pencil a pitch beyond the row ends of a block (shaded question
// numbers, a doodle) is ink a placement of that block a pitch over would
// find, as if the block lay there. Where the page's fills place every block
// surely, such ink beside a block does not make it unsure; where it pulls
// the page's fit itself (beside the far blocks, which weigh most in the
// scale), the blocks the fit then moves off are flagged. No block is ever
// placed off its fills without a flag.
struct PencilCase {
    PageCase page;
    std::vector<bool> unsure;  // per block
};

const PencilCase kPencilPages[] = {
    {{"pencil_beyond_a_middle_block",
      {{120, 200, 6, 10, 0, 6, false}, {700, 200, 5, 20, 0, 5, true}, {1100, 200, 5, 20, 0, 5, false}, {1500, 200, 5, 20, 0, 5, false}},
      0.0095f, 0.0f, true},
     {false, false, false, false}},
    {{"pencil_beyond_the_near_block",
      {{120, 200, 6, 10, 0, 6, true}, {700, 200, 5, 20, 0, 5, false}, {1100, 200, 5, 20, 0, 5, false}, {1500, 200, 5, 20, 0, 5, false}},
      -0.011f, 0.0f, true},
     {false, false, false, false}},
    {{"pencil_beyond_the_far_blocks",
      {{120, 200, 6, 10, 0, 6, false}, {700, 200, 5, 20, 0, 5, false}, {1100, 200, 5, 20, 0, 5, true}, {1500, 200, 5, 20, 0, 5, true}},
      0.0095f, 0.0f, true},
     {false, true, true, true}},
};

void PrintTo(const PencilCase& c, std::ostream* out) { *out << c.page.name; }

class PencilBeside : public ::testing::TestWithParam<PencilCase> {};

TEST_P(PencilBeside, NoBlockPlacedOffItsFillsWithoutAFlag) {
    const PencilCase& c = GetParam();
    ByteMap ink(kWidth, kHeight, 0);
    const std::vector<std::vector<PointF>> fields = draw_page(c.page, ink);
    const std::vector<std::span<const PointF>> spans(fields.begin(), fields.end());
    const FieldMoves moves = follow_fields(spans, column_map(), ink, kRadius);
    for (std::size_t f = 0; f < fields.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(moves.unsure[f], c.unsure[f]);
        if (moves.unsure[f]) continue;
        for (const PointF& p : fields[f]) {
            const float placed = p.x + (moves.by_fills[f] ? moves.fills_model.move(p) : static_cast<float>(moves.across[f]));
            EXPECT_NEAR(placed, true_x(c.page, p), kLargeMoveShareOfPitch * kPitch) << p.x << "," << p.y;
        }
    }
}

// Heavy pencil a pitch beyond the row ends of a far block (a column of
// doodles, shaded question numbers) pulls the page's fills by a pitch there:
// the block collects that ink as well as its own fills. A small field between
// it and the column, whose one fill lies where the timing marks put it, is
// then moved by the pulled fit more than a quarter of its pitch without its
// own fills showing that move: its cells are for review. Without the pull the
// fit leaves it where its fill is.
struct PulledCase {
    std::string_view name;
    bool pencil_beside_far_block;
    bool small_field_unsure;
};

const PulledCase kPulled[] = {
    {"no_pull", false, false},
    {"pencil_beside_far_block", true, true},
};

void PrintTo(const PulledCase& c, std::ostream* out) { *out << c.name; }

class PulledFills : public ::testing::TestWithParam<PulledCase> {};

TEST_P(PulledFills, AFieldTheFillsMoveFarWithoutItsOwnFillsIsUnsure) {
    const PulledCase& c = GetParam();
    ByteMap ink(kWidth, kHeight, 0);
    std::vector<std::vector<PointF>> fields(3);
    // Near the column, and far, each row's fill where the marks put it.
    for (const auto& [f, left, columns, rows] : {std::tuple{0, 120.0f, 6, 10}, std::tuple{2, 1500.0f, 5, 30}}) {
        for (int r = 0; r < rows; ++r)
            for (int col = 0; col < columns; ++col) {
                const PointF p{left + static_cast<float>(col) * kPitch, 200.0f + static_cast<float>(r) * kRowPitch};
                fields[static_cast<std::size_t>(f)].push_back(p);
                // The far block's fills keep off its first column.
                const int filled = f == 0 ? (3 * r) % columns : 1 + (3 * r) % (columns - 1);
                if (col == filled) draw_fill(ink, p.x, p.y);
            }
        if (f == 2 && c.pencil_beside_far_block)
            for (int r = 0; r < rows; ++r)
                draw_fill(ink, left + static_cast<float>(columns) * kPitch, 200.0f + static_cast<float>(r) * kRowPitch);
    }
    // The small field: one row of four, its fill on its second bubble.
    for (int col = 0; col < 4; ++col) fields[1].push_back({1000.0f + static_cast<float>(col) * kPitch, 1200.0f});
    draw_fill(ink, fields[1][1].x, fields[1][1].y);

    const std::vector<std::span<const PointF>> spans(fields.begin(), fields.end());
    const FieldMoves moves = follow_fields(spans, column_map(), ink, kRadius);
    EXPECT_EQ(moves.unsure[1], c.small_field_unsure);
    if (!c.small_field_unsure) {
        for (const PointF& p : fields[1]) EXPECT_LE(std::abs(moves.fills_model.move(p)), kLargeMoveShareOfPitch * kPitch);
    }
}

// A page whose rings print: the bubbles of every field lie `scale` farther
// from the column than the timing marks put them. The far block's true place
// lies four fifths of a pitch right of the marks' place, so the rings' grid
// agrees as well with a place a fifth of a pitch left of the marks', on the
// block's columns shifted by one. Its row ends cannot tell the two apart
// where the left column's rings did not print, or where, the place a pitch
// away lying outside the search, the left ends at the grid's place show
// nothing. The place near the marks is then taken only where nothing else on
// the page puts the marks' place off by most of a pitch: the move of a ringed
// block nearer the column, or the page's fills. Wherever the far block is
// placed without a flag, it is placed right.
constexpr float kRingBand = 1.0f;  // half the printed stroke, pixels
constexpr std::uint8_t kRingInk = 160;
constexpr int kBlockColumns = 4;
constexpr int kBlockRows = 20;

void draw_ring(ByteMap& ink, float cx, float cy, std::uint8_t value = kRingInk) {
    const auto reach = static_cast<std::int32_t>(kRadius + kRingBand) + 1;
    for (std::int32_t y = static_cast<std::int32_t>(cy) - reach; y <= static_cast<std::int32_t>(cy) + reach; ++y)
        for (std::int32_t x = static_cast<std::int32_t>(cx) - reach; x <= static_cast<std::int32_t>(cx) + reach; ++x)
            if (std::abs(std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) - kRadius) <= kRingBand)
                ink.bytes[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = value;
}

struct GridCase {
    std::string_view name;
    float scale;
    bool near_blocks_ringed;  // else they hold fills only, as on a light copy
    bool far_left_column_unprinted;
    bool far_block_sure;  // else it may be unsure, and must be where placed unflagged
};

const GridCase kGrids[] = {
    // The far block lies on the marks' place: the place near it is its own.
    {"on_the_marks_place", 0.0f, true, true, true},
    // The ringed blocks nearer the column moved up to a third of a pitch.
    {"ringed_blocks_before_moved", 0.013f, true, true, false},
    // No ringed block before it; the page's fills move it four fifths of a pitch.
    {"fills_move_it", 0.013f, false, false, false},
};

void PrintTo(const GridCase& c, std::ostream* out) { *out << c.name; }

class RingGridChoice : public ::testing::TestWithParam<GridCase> {};

TEST_P(RingGridChoice, AFieldIsNeverPlacedAPitchOffWithoutAFlag) {
    const GridCase& c = GetParam();
    const PageCase truth{"", {}, c.scale, 0.0f, true};
    ByteMap ink(kWidth, kHeight, 0);
    std::vector<std::vector<PointF>> fields;
    const auto block = [&](float left, int columns, int rows, bool rings, bool left_column_rings) {
        std::vector<PointF>& points = fields.emplace_back();
        for (int r = 0; r < rows; ++r) {
            const float y = 200.0f + static_cast<float>(r) * kRowPitch;
            for (int col = 0; col < columns; ++col) {
                const PointF p{left + static_cast<float>(col) * kPitch, y};
                points.push_back(p);
                if (rings && (col > 0 || left_column_rings)) draw_ring(ink, true_x(truth, p), y);
                if (col == (3 * r + static_cast<int>(fields.size())) % columns) draw_fill(ink, true_x(truth, p), y);
            }
        }
    };
    block(120.0f, 6, 10, c.near_blocks_ringed, true);
    block(700.0f, kBlockColumns, kBlockRows, c.near_blocks_ringed, true);
    block(1100.0f, kBlockColumns, kBlockRows, false, false);
    block(1500.0f, kBlockColumns, kBlockRows, true, !c.far_left_column_unprinted);
    const std::size_t far = fields.size() - 1;

    const std::vector<std::span<const PointF>> spans(fields.begin(), fields.end());
    const FieldMoves moves = follow_fields(spans, column_map(), ink, kRadius);
    if (c.far_block_sure) {
        EXPECT_FALSE(moves.unsure[far]);
    }
    if (moves.unsure[far]) return;
    for (const PointF& p : fields[far]) {
        const float move = moves.by_fills[far] ? moves.fills_model.move(p) : static_cast<float>(moves.across[far]);
        EXPECT_NEAR(p.x + move, true_x(truth, p), kPlacedWithin * kPitch) << p.x << "," << p.y;
    }
}

// A block whose rings print lies a third of a pitch right of the timing
// marks' place, and heavy pencil shaded a pitch beyond one end of its rows
// (a column of doodles, shaded question numbers), as wide as a bubble or
// wider, peaks like a ring where a ring lies on it: at the place a pitch
// towards the pencil only the pencil's dark inside tells it is no ring. The
// block is placed right for sure, pencil or none.
constexpr float kBlockMove = 8.0f;  // page pixels right of the marks' place, a third of the pitch
constexpr std::uint8_t kBlotInk = 220;

void draw_disc(ByteMap& ink, float cx, float cy, float radius, std::uint8_t value) {
    for (auto y = static_cast<std::int32_t>(cy - radius) - 1; y <= static_cast<std::int32_t>(cy + radius) + 1; ++y)
        for (auto x = static_cast<std::int32_t>(cx - radius) - 1; x <= static_cast<std::int32_t>(cx + radius) + 1; ++x)
            if (std::hypot(static_cast<float>(x) - cx, static_cast<float>(y) - cy) <= radius)
                ink.bytes[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)] = value;
}

enum class Side { None, Left, Right };

struct BlotCase {
    std::string_view name;
    Side blots;
    float blot_radius_share;  // of the bubble radius
};

const BlotCase kBlots[] = {
    {"no_pencil", Side::None, 0.0f},
    {"pencil_left", Side::Left, 1.05f},
    {"pencil_right", Side::Right, 1.05f},
    {"small_pencil_left", Side::Left, 0.9f},
    {"large_pencil_right", Side::Right, 1.3f},
};

void PrintTo(const BlotCase& c, std::ostream* out) { *out << c.name; }

class PencilBesideRowEnds : public ::testing::TestWithParam<BlotCase> {};

TEST_P(PencilBesideRowEnds, PlacesTheBlockRightForSure) {
    const BlotCase& c = GetParam();
    ByteMap ink(kWidth, kHeight, 0);
    std::vector<PointF> points;
    constexpr float kLeft = 700.0f;
    const int blot_column = c.blots == Side::Left ? -1 : kBlockColumns;
    for (int r = 0; r < kBlockRows; ++r) {
        const float y = 200.0f + static_cast<float>(r) * kRowPitch;
        for (int col = 0; col < kBlockColumns; ++col) {
            const PointF p{kLeft + static_cast<float>(col) * kPitch, y};
            points.push_back(p);
            draw_ring(ink, p.x + kBlockMove, y);
        }
        if (c.blots != Side::None)
            draw_disc(ink, kLeft + static_cast<float>(blot_column) * kPitch + kBlockMove, y,
                      c.blot_radius_share * kRadius, kBlotInk);
    }
    const std::vector<std::span<const PointF>> spans{points};
    const FieldMoves moves = follow_fields(spans, column_map(), ink, kRadius);
    EXPECT_FALSE(moves.unsure[0]);
    EXPECT_TRUE(moves.ringed[0]);
    EXPECT_NEAR(static_cast<float>(moves.across[0]), kBlockMove, kPlacedWithin * kPitch);
}

// A wide block whose rings print (a name grid of twenty columns) on a page
// whose scale across differs from the marks' by two or three percent: its
// columns lie ever farther off the marks' place from left to right, its row
// ends a few pixels farther apart than one move puts them. Where its middle
// lies about half a pitch off, the rings' grid agrees as well with a place
// a pitch left; faint print a pitch beyond the left ends (row letters)
// peaks weakly there. The block follows its rings' spread: each bubble is
// placed on its ring, surely, as every ring prints; never a column off.
struct SpreadCase {
    std::string_view name;
    float scale;  // share by which the bubbles lie farther from the column than the marks put them
    bool print_beyond_left_ends;
};

const SpreadCase kSpreads[] = {
    {"one_move_places_it", 0.004f, false},
    {"half_a_pitch_off_in_the_middle", 0.025f, true},
    {"half_a_pitch_off_without_print_beyond", 0.025f, false},
    {"most_of_a_pitch_off", 0.035f, true},
    {"half_a_pitch_off_to_the_left", -0.025f, true},
};

void PrintTo(const SpreadCase& c, std::ostream* out) { *out << c.name; }

class WideRingedBlock : public ::testing::TestWithParam<SpreadCase> {};

TEST_P(WideRingedBlock, IsPlacedOnItsRingsOrUnsure) {
    const SpreadCase& c = GetParam();
    const PageCase truth{"", {}, c.scale, 0.0f, true};
    // Its ends lie a quarter of a pitch from its middle's move at a scale gap of 2.5 %.
    constexpr float kLeft = 250.0f;
    constexpr int kColumns = 20;
    constexpr int kRows = 12;
    constexpr std::uint8_t kFaintPrint = 60;
    ByteMap ink(kWidth, kHeight, 0);
    std::vector<PointF> points;
    for (int r = 0; r < kRows; ++r) {
        const float y = 200.0f + static_cast<float>(r) * kRowPitch;
        for (int col = 0; col < kColumns; ++col) {
            const PointF p{kLeft + static_cast<float>(col) * kPitch, y};
            points.push_back(p);
            draw_ring(ink, true_x(truth, p), y);
        }
        if (c.print_beyond_left_ends) {
            const PointF beyond{kLeft - kPitch, y};
            const float x = true_x(truth, beyond);
            for (std::int32_t dy = -4; dy <= 4; ++dy)
                for (std::int32_t dx = -3; dx <= 3; ++dx)
                    if (std::abs(dx) == 3 || std::abs(dy) == 4)
                        ink.bytes[static_cast<std::size_t>(static_cast<std::int32_t>(y) + dy) * kWidth +
                                  static_cast<std::size_t>(static_cast<std::int32_t>(x) + dx)] = kFaintPrint;
        }
    }
    const std::vector<std::span<const PointF>> spans{points};
    const FieldMoves moves = follow_fields(spans, column_map(), ink, kRadius);
    // Every ring prints: the block's place is sure.
    EXPECT_FALSE(moves.unsure[0]);
    if (moves.unsure[0]) return;
    ASSERT_TRUE(moves.ringed[0]);
    for (const PointF& p : points)
        EXPECT_NEAR(p.x + moves.tilt[0].move(p) + static_cast<float>(moves.across[0]), true_x(truth, p),
                    kPlacedWithin * kPitch)
            << p.x << "," << p.y;
}

// Two columns of one bubble per row printed a pitch apart (a class digit
// beside a branch letter) far from the timing column, on a page whose
// bubbles lie nearer the column than the marks put them: ringed blocks
// nearer the column move most of a pitch by the columns' distance, so the
// first column is searched both where they predict it and where the marks
// put it, and there finds its neighbour's rings. Where its own rings print
// fainter than its neighbour's, its rings agree on the neighbour's place.
// Neither column is ever placed off its print without a flag.
struct SideBySideCase {
    std::string_view name;
    std::uint8_t first_column_ink;
    bool first_column_sure;  // else it may be unsure, and must be where placed unflagged
};

const SideBySideCase kSideBySide[] = {
    {"equal_print", kRingInk, true},
    {"first_column_fainter", 70, false},
};

void PrintTo(const SideBySideCase& c, std::ostream* out) { *out << c.name; }

class ColumnsSideBySide : public ::testing::TestWithParam<SideBySideCase> {};

TEST_P(ColumnsSideBySide, NeitherIsPlacedOnTheOthersPrintWithoutAFlag) {
    const SideBySideCase& c = GetParam();
    // Three quarters of a pitch nearer the column than the marks' place at the columns.
    const PageCase truth{"", {}, -0.012f, 0.0f, true};
    constexpr float kColumnsLeft = 1500.0f;
    constexpr int kColumnRows = 10;
    ByteMap ink(kWidth, kHeight, 0);
    std::vector<std::vector<PointF>> fields;
    const auto block = [&](float left, int columns, int rows, std::uint8_t ring_ink) {
        std::vector<PointF>& points = fields.emplace_back();
        for (int r = 0; r < rows; ++r) {
            const float y = 200.0f + static_cast<float>(r) * kRowPitch;
            for (int col = 0; col < columns; ++col) {
                const PointF p{left + static_cast<float>(col) * kPitch, y};
                points.push_back(p);
                draw_ring(ink, true_x(truth, p), y, ring_ink);
            }
        }
    };
    block(120.0f, 6, 10, kRingInk);
    block(700.0f, kBlockColumns, kBlockRows, kRingInk);
    block(kColumnsLeft, 1, kColumnRows, c.first_column_ink);
    block(kColumnsLeft + kPitch, 1, kColumnRows, kRingInk);

    const std::vector<std::span<const PointF>> spans(fields.begin(), fields.end());
    const FieldMoves moves = follow_fields(spans, column_map(), ink, kRadius);
    if (c.first_column_sure) {
        EXPECT_FALSE(moves.unsure[2]);
    }
    for (const std::size_t f : {std::size_t{2}, std::size_t{3}}) {
        SCOPED_TRACE(f);
        if (moves.unsure[f]) continue;
        for (const PointF& p : fields[f]) {
            const float move = moves.by_fills[f] ? moves.fills_model.move(p) : static_cast<float>(moves.across[f]);
            EXPECT_NEAR(p.x + move, true_x(truth, p), kPlacedWithin * kPitch) << p.x << "," << p.y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ColumnsSideBySide, ::testing::ValuesIn(kSideBySide));

// A column of one bubble per row whose bubbles show printed rings at another
// place as well, where the fields before or the timing marks put it, is
// placed surely only within a quarter pitch of the fields' prediction.
TEST(ColumnPlaceSure, ElsewhereOnlyNearTheMovePredicted) {
    struct Case {
        std::string_view name;
        std::int32_t phase;
        std::int32_t predicted;
        bool rings_elsewhere;
        bool sure;
    };
    constexpr float kColumnPitch = 40.0f;
    const Case cases[] = {
        {"no_rings_elsewhere_far_from_prediction", 17, -22, false, true},
        {"rings_elsewhere_on_the_prediction", -21, -22, true, true},
        {"rings_elsewhere_a_quarter_pitch_from_it", -12, -22, true, true},
        {"rings_elsewhere_beyond_a_quarter_pitch", -11, -22, true, false},
        {"neighbours_print_a_pitch_right_of_it", 17, -22, true, false},
        {"neighbours_print_a_pitch_left_of_it", -30, 10, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(column_place_sure(c.phase, c.predicted, c.rings_elsewhere, kColumnPitch), c.sure);
    }
}

// The row ends of a place show the field's rings against what lies a pitch
// beyond only where they peak more than twice as high.
TEST(EndsContrast, MoreThanTwiceWhatLiesAPitchBeyond) {
    struct Case {
        std::string_view name;
        std::int64_t at_end;
        std::int64_t beyond;
        bool stands_out;
    };
    const Case cases[] = {
        {"bare_paper_beyond", 1654, 0, true},
        {"a_number_beyond", 3164, 1307, true},
        {"exactly_twice", 2000, 1000, false},
        {"pencil_or_print_as_high_beyond", 855, 846, false},
        {"nothing_at_the_end", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ends_contrast(c.at_end, c.beyond), c.stands_out);
    }
}

// An end of a field's rows shows the median peak of its bubbles that hold
// no pencil: a column filled in most rows (one answer chosen again and
// again) hid its rings under the fills, counted as no ring, and a place a
// pitch off its print was taken for the field's own.
TEST(EndRingPeak, BubblesHoldingPencilTellNothing) {
    struct Case {
        std::string_view name;
        std::vector<EndBubblePeak> bubbles;
        std::int64_t peak;
    };
    const Case cases[] = {
        {"blank_rings", {{15086, false}, {16266, false}, {14014, false}}, 15086},
        {"most_rows_filled",
         {{6805, true}, {19089, false}, {11504, false}, {12970, false}, {4437, true}, {6466, true}, {2093, true},
          {6736, true}, {3635, true}, {10751, false}, {5460, true}, {12170, false}, {3332, true}, {4454, true}},
         12170},
        {"paper_and_pencil_beside_the_field", {{0, false}, {5200, true}, {0, false}, {4800, true}, {0, false}}, 0},
        {"every_bubble_holds_pencil", {{8000, true}, {9000, true}}, 0},
        {"no_bubbles", {}, 0},
        {"black_numbers_beside_most_rows",
         {{0, false, true}, {70, false, true}, {1730, true}, {74, false, true}, {2066, false}, {8, false, true},
          {111, false, true}, {2100, false}, {167, false, true}, {1900, false}},
         2066},
        {"rings_and_paper", {{0, false}, {0, false}, {13000, false}, {0, false}, {12000, false}}, 0},
        {"black_numbers_swallowing_part_of_some_peaks",
         {{436, false, false, true}, {1834, false}, {895, true}, {428, false, false, true}, {1674, false}, {1921, false},
          {385, false, false, true}, {431, false, false, true}, {558, false, false, true}, {0, false, true},
          {242, true}, {1433, false}, {539, true}, {0, false, true}},
         1834},
        {"pencil_beside_every_row_end",
         {{4900, false, false, true}, {4860, false, false, true}, {4920, false, false, true}, {0, false, true}},
         4900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(end_ring_peak(c.bubbles), c.peak);
    }
}

// A ring that rises above one side while the ring beside it on the other
// side collects more ink: how far it rises there; 0 where it peaks above
// both sides or rises above neither.
TEST(RiseBesideDarker, OneSidedRiseTowardsPaper) {
    struct Case {
        std::string_view name;
        std::int64_t left, at, right;
        std::int64_t rise;
    };
    const Case cases[] = {
        {"black_number_right_of_the_ring", 1200, 3300, 4100, 2100},
        {"black_number_left_of_the_ring", 4100, 3300, 1200, 2100},
        {"peak_above_both_sides", 1200, 3300, 1500, 0},
        {"valley_below_both_sides", 4000, 1000, 3000, 0},
        {"flat_paper", 900, 900, 900, 0},
        {"level_with_the_darker_side", 1200, 3300, 3300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rise_beside_darker(c.left, c.at, c.right), c.rise);
    }
}

// An end bubble tells nothing of a ring where no peak reaches the least
// one there, yet it rises as much above one side with the other darker.
TEST(RingHiddenBeside, NoPeakYetARiseTowardsOneSide) {
    struct Case {
        std::string_view name;
        std::int64_t peak, one_sided_rise, least_peak;
        bool hidden;
    };
    const Case cases[] = {
        {"ring_beside_a_black_number", 18, 2100, 382, true},
        {"ring_that_peaks", 2066, 2100, 382, false},
        {"bare_paper", 0, 0, 382, false},
        {"faint_one_sided_rise", 0, 300, 382, false},
        {"rise_just_at_least", 100, 382, 382, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ring_hidden_beside(c.peak, c.one_sided_rise, c.least_peak), c.hidden);
    }
}

// A ring whose highest peak is dark inside takes a peak lighter inside only
// where it peaks as a quarter of the field's printed rings do: a filled
// class bubble's label beside it (438 against rings of 3353, 150 dpi) is
// not its ring, a ring a black number's blur lowers (1463 against 1869) is.
TEST(LeastStandInPeak, AQuarterOfTheFieldsPrintedRings) {
    struct Case {
        std::string_view name;
        std::int64_t least_peak, typical_printed_rise, stand_in;
        bool taken;
    };
    const Case cases[] = {
        {"label_beside_a_filled_bubble", 382, 3353, 438, false},
        {"ring_beside_a_black_number", 382, 1869, 1463, true},
        {"ring_beside_a_black_number_weakest", 382, 1869, 480, true},
        {"faint_print_keeps_the_least_peak", 382, 900, 400, true},
        {"faint_print_under_the_least_peak", 382, 900, 300, false},
        {"no_printed_ring_seen", 382, 0, 382, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.stand_in >= least_stand_in_peak(c.least_peak, c.typical_printed_rise), c.taken);
    }
}

// An end bubble whose ring still peaks tells little of a ring where the
// ring beside it on the side beyond the field holds heavy ink: more than
// the least peak over the side toward the field, and more than the peak
// left. Ink on the side toward the field (its own last ring, seen from a
// pitch beyond) keeps the bubble as evidence, and so does either side of a
// column of one bubble per row. Sums measured on 150 dpi copies: a block's
// last column one pitch from black question numbers, a pitch beyond it, and
// a pitch beyond an own form's block whose next column holds print.
TEST(InkBesideTakesRise, HeavyInkBeyondTheEndSwallowsMostOfTheRise) {
    struct Case {
        std::string_view name;
        std::int64_t left, at, right, least_peak;
        RowEnd end;
        bool hidden;
    };
    const Case cases[] = {
        {"black_numbers_right_of_the_last_column", 10289, 11563, 11127, 324, RowEnd::right, true},
        {"black_numbers_left_of_the_first_column", 11127, 11563, 10289, 324, RowEnd::left, true},
        {"ring_and_darker_side_half_each", 12844, 13724, 13293, 324, RowEnd::right, true},
        {"ring_peaking_over_both_sides", 10743, 12577, 10107, 324, RowEnd::right, false},
        {"darker_side_leaves_most_of_the_rise", 10000, 12000, 10500, 324, RowEnd::right, false},
        {"sides_alike_a_pitch_beyond_the_field", 12628, 13043, 12426, 324, RowEnd::right, false},
        {"sides_differ_by_less_than_the_least_peak", 10000, 10250, 10200, 324, RowEnd::right, false},
        {"darker_side_level_with_the_peak", 10000, 10700, 10350, 324, RowEnd::right, false},
        {"own_last_ring_left_of_a_place_beyond_the_right_end", 4275, 4936, 2496, 517, RowEnd::right, false},
        {"own_first_ring_right_of_a_place_beyond_the_left_end", 2496, 4936, 4275, 517, RowEnd::left, false},
        {"ink_toward_the_field_beside_a_left_end", 10289, 11563, 11127, 324, RowEnd::left, false},
        {"lone_column_beside_black_numbers", 10289, 11563, 11127, 324, RowEnd::lone_column, false},
        {"lone_column_beside_its_own_ring", 4275, 4936, 2496, 517, RowEnd::lone_column, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ink_beside_takes_rise(c.left, c.at, c.right, c.least_peak, c.end), c.hidden);
    }
}

// The ends of a field's rows show its rings where they peak as high as a
// sixth of its agreeing rings, and never below the least peak.
TEST(LeastEndPeak, ASixthOfTheFieldsOwnRings) {
    struct Case {
        std::string_view name;
        std::int64_t least_peak;
        std::int64_t typical_rise;
        std::int64_t least_end;
    };
    const Case cases[] = {
        {"strong_print", 500, 18000, 3000},
        {"faint_print", 500, 1800, 500},
        {"no_agreeing_rings", 500, 0, 500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(least_end_peak(c.least_peak, c.typical_rise), c.least_end);
    }
}

// Row ends of three bubbles or more confirm the move they show; those of a
// short field (one or two bubbles, where one fill hides a ring and heavy
// pencil beside peaks like one) only within a quarter pitch of the move the
// fields before predict.
TEST(ShortEndsConfirm, OnlyNearTheMovePredicted) {
    struct Case {
        std::string_view name;
        std::size_t end_bubbles;
        std::int32_t move;
        std::int32_t predicted;
        bool confirmed;
    };
    constexpr float kShortPitch = 50.0f;
    const Case cases[] = {
        {"wide_field_far_from_prediction", 14, -22, 26, true},
        {"three_bubble_ends_far_from_prediction", 3, -22, 26, true},
        {"short_field_on_the_prediction", 1, 28, 26, true},
        {"short_field_a_quarter_pitch_from_it", 1, 38, 26, true},
        {"short_field_beyond_a_quarter_pitch", 1, 39, 26, false},
        {"short_field_a_pitch_left_of_it", 1, -22, 26, false},
        {"pair_of_boxes_most_of_a_pitch_right", 2, -14, -51, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(short_ends_confirm(c.end_bubbles, c.move, c.predicted, kShortPitch), c.confirmed);
    }
}

// A move the row ends do not tell is sure near the timing marks' place
// within a quarter of the field's pitch and within a radius: a grid's
// quarter pitch is less than a radius; two bubbles far apart (a sex row,
// about ten radii) may take rings a back page shows through for their own
// as far as a quarter of that, and a move of 1.8 radii leaves the fill.
TEST(NearMarksPlace, WithinAQuarterPitchAndARadius) {
    constexpr float kGridPitch = 25.7f;   // 2.57 radii
    constexpr float kPairPitch = 102.3f;  // a sex row's two bubbles
    struct Case {
        std::string_view name;
        std::int32_t move;
        std::int32_t predicted;
        float pitch;
        bool sure;
    };
    const Case cases[] = {
        {"grid_at_the_marks", 0, 0, kGridPitch, true},
        {"grid_within_a_quarter_pitch", 6, 1, kGridPitch, true},
        {"grid_beyond_a_quarter_pitch", 7, 1, kGridPitch, false},
        {"grid_near_the_marks_far_from_the_prediction", 2, 10, kGridPitch, false},
        {"pair_within_half_a_radius", 5, 0, kPairPitch, true},
        {"pair_a_radius_off", 10, 0, kPairPitch, true},
        {"pair_moved_onto_the_backs_rings", 18, 0, kPairPitch, false},
        {"pair_moved_left_onto_the_backs_rings", -18, 0, kPairPitch, false},
        {"pair_near_the_prediction_far_from_the_marks", 15, 14, kPairPitch, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(near_marks_place(c.move, c.predicted, c.pitch, kRadius), c.sure);
    }
}

// One move places a field whose row ends its tilt moves no farther than
// the ends are looked at within; beyond that, the field follows its tilt.
TEST(FollowsTilt, WhereItsEndsLieFartherThanTheyAreLookedAtWithin) {
    struct Case {
        std::string_view name;
        float per_pixel;
        float half_width;
        float end_agree;
        bool follows;
    };
    const Case cases[] = {
        {"square_page", 0.0f, 400.0f, 4.0f, false},
        {"ends_within_reach", 0.009f, 400.0f, 4.0f, false},
        {"ends_beyond_reach", 0.011f, 400.0f, 4.0f, true},
        {"ends_beyond_reach_leftwards", -0.011f, 400.0f, 4.0f, true},
        {"narrow_field", 0.02f, 100.0f, 4.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(follows_tilt(c.per_pixel, c.half_width, c.end_agree), c.follows);
    }
}

// A field follows its tilt line only where the line holds at least as many
// of its agreeing rings within the ends' reach as one move does: two groups
// of peaks apart (print and pencil beside it) draw a line through neither.
TEST(TiltHoldsRings, OnlyWhereTheLineHoldsAsManyRingsAsOneMove) {
    struct Case {
        std::string_view name;
        std::vector<RingOffGrid> rings;
        float per_pixel;
        float flat;
        bool holds;
    };
    constexpr float kWithin = 4.0f;
    const Case cases[] = {
        {"rings_on_the_line", {{-6.0f, -300.0f}, {-2.0f, -100.0f}, {2.0f, 100.0f}, {6.0f, 300.0f}}, 0.02f, 2.0f, true},
        {"square_rings", {{0.0f, -300.0f}, {0.0f, -100.0f}, {1.0f, 100.0f}, {0.0f, 300.0f}}, 0.0f, 0.0f, true},
        {"print_and_pencil_in_the_last_column",
         {{-5.0f, -66.0f}, {-5.0f, -66.0f}, {-6.0f, -22.0f}, {-5.0f, -22.0f}, {-5.0f, 22.0f}, {7.0f, 22.0f},
          {-6.0f, 66.0f}, {7.0f, 66.0f}, {8.0f, 66.0f}, {7.0f, 66.0f}},
         0.055f, -5.0f, false},
        {"no_rings", {}, 0.02f, 0.0f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tilt_holds_rings(c.rings, {0.0f, c.per_pixel}, c.flat, kWithin), c.holds);
    }
}

// A field the page's fills place lies beyond a field whose own fills
// contradict the fit (the fit is pulled) or not.
struct PulledFitCase {
    std::string_view name;
    float distance;
    float nearest_contradicted;
    bool unsure;
};

const PulledFitCase kPulledFits[] = {
    {"no_field_contradicts", 1500.0f, std::numeric_limits<float>::infinity(), false},
    {"nearer_than_the_contradicted", 300.0f, 600.0f, false},
    {"the_contradicted_itself_decides_alone", 600.0f, 600.0f, false},
    {"beyond_the_contradicted", 1300.0f, 600.0f, true},
};

TEST(PulledFit, FieldsBeyondAContradictedOneAreUnsure) {
    for (const PulledFitCase& c : kPulledFits) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(beyond_pulled_fit(c.distance, c.nearest_contradicted), c.unsure);
    }
}

// A field the page's fills place, against the moves of the ringed fields
// nearest it (pitch 50 px): unsure only where those near it agree and the
// fills move it more than half a pitch beyond all of them.
struct RingedNeighboursCase {
    std::string_view name;
    std::vector<RingedNeighbour> ringed;
    float fill_move;
    bool unsure;
};

const RingedNeighboursCase kRingedNeighbourCases[] = {
    {"askew_page_fit_a_pitch_right", {{390.0f, -17.0f}, {570.0f, -11.0f}, {860.0f, -28.0f}}, 25.0f, true},
    {"fit_a_pitch_left", {{390.0f, -17.0f}, {570.0f, -11.0f}}, -60.0f, true},
    {"fit_within_half_a_pitch_beyond", {{390.0f, -17.0f}, {570.0f, -11.0f}, {860.0f, -28.0f}}, 10.0f, false},
    {"fit_among_them", {{390.0f, -17.0f}, {570.0f, -11.0f}}, -14.0f, false},
    {"only_one_ringed_field", {{390.0f, -17.0f}}, 25.0f, false},
    {"none_ringed", {}, 25.0f, false},
    {"ringed_fields_far_away", {{900.0f, -17.0f}, {1200.0f, -11.0f}}, 25.0f, false},
    {"near_ones_disagree", {{390.0f, -17.0f}, {570.0f, 15.0f}}, 45.0f, false},
    {"far_disagreeing_one_left_out", {{390.0f, -17.0f}, {570.0f, -11.0f}, {600.0f, -14.0f}, {700.0f, 40.0f}}, 25.0f,
     true},
};

TEST(RingedNeighbours, FillMoveFarFromThemIsUnsure) {
    for (const RingedNeighboursCase& c : kRingedNeighbourCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fill_move_off_ringed_neighbours(c.ringed, c.fill_move, 50.0f), c.unsure);
    }
}

// Told the cells of its fields (here each row of a block holds one mark),
// the page's fit counts one mark per cell: heavy pencil a pitch beyond a
// block's row ends, which a placement of the block a pitch over lands the
// rows' end bubbles on, adds nothing where the row's fill lies on another of
// its bubbles. Beside near blocks, far blocks or every block, the fit is not
// pulled, every block is placed on its fills, and none is flagged.
struct CellPencilCase {
    std::string_view name;
    std::vector<bool> pencil_beyond;  // per block
};

const CellPencilCase kCellPencilPages[] = {
    {"pencil_beyond_a_middle_block", {false, true, false, false}},
    {"pencil_beyond_the_near_block", {true, false, false, false}},
    {"pencil_beyond_the_far_blocks", {false, false, true, true}},
    {"pencil_beyond_every_block", {true, true, true, true}},
};

// Each block of `page`, its rows told as cells, is placed surely on its
// fills by the page's fit.
void expect_every_block_sure_on_its_fills(const PageCase& page) {
    ByteMap ink(kWidth, kHeight, 0);
    const std::vector<std::vector<PointF>> fields = draw_page(page, ink);
    std::vector<std::vector<std::uint32_t>> cells(fields.size());
    for (std::size_t f = 0; f < fields.size(); ++f)
        for (std::size_t i = 0; i < fields[f].size(); ++i)
            cells[f].push_back(static_cast<std::uint32_t>(i / static_cast<std::size_t>(page.blocks[f].columns)));
    const std::vector<std::span<const PointF>> spans(fields.begin(), fields.end());
    const std::vector<std::span<const std::uint32_t>> cell_spans(cells.begin(), cells.end());
    const FieldMoves moves = follow_fields(spans, cell_spans, column_map(), ink, kRadius);
    for (std::size_t f = 0; f < fields.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_FALSE(moves.unsure[f]);
        EXPECT_TRUE(moves.by_fills[f]);
        for (const PointF& p : fields[f])
            EXPECT_NEAR(p.x + moves.fills_model.move(p), true_x(page, p), kPlacedWithin * kPitch) << p.x << "," << p.y;
    }
}

TEST(PencilBesideCells, OneMarkPerCellKeepsTheFitOnTheFills) {
    for (const float scale : {0.0095f, -0.011f}) {
        for (const CellPencilCase& c : kCellPencilPages) {
            SCOPED_TRACE(std::string(c.name) + " scale " + std::to_string(scale));
            PageCase page{c.name,
                          {{120, 200, 6, 10, 0, 6, false}, {700, 200, 5, 20, 0, 5, false}, {1100, 200, 5, 20, 0, 5, false},
                           {1500, 200, 5, 20, 0, 5, false}},
                          scale, 0.0f, true};
            for (std::size_t b = 0; b < page.blocks.size(); ++b) page.blocks[b].pencil_beyond_rows = c.pencil_beyond[b];
            expect_every_block_sure_on_its_fills(page);
        }
    }
}

// The page's fills move the far block most of a pitch (0.82) from the timing
// marks' place, which then lands each row's fill on the bubble beside it,
// off by a fifth of a pitch, and, where heavy pencil lies a pitch beyond the
// row ends, the end bubble on that blot. Counted bubble by bubble, the marks'
// place collects more ink than the block's own place and the move looked
// contradicted by the block's fills; counted one mark per cell, it is not.
// Every block is placed on its fills without a flag, pencil or none.
TEST(ContradictedMove, OneMarkPerCellWhereTheMarksPlaceLiesMostOfAPitchOff) {
    struct Case {
        std::string_view name;
        float scale;
        bool pencil_beyond_far_block;
    };
    const Case cases[] = {
        {"left_pencil_beyond_the_right_ends", -0.0135f, true},
        {"left_no_pencil", -0.0135f, false},
        {"right_pencil_beyond_the_right_ends", 0.0135f, true},
        {"right_no_pencil", 0.0135f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageCase page{c.name,
                            {{120, 200, 6, 10, 0, 6, false}, {700, 200, 5, 20, 0, 5, false}, {1100, 200, 5, 20, 0, 5, false},
                             {1500, 200, 5, 20, 0, 5, c.pencil_beyond_far_block}},
                            c.scale, 0.0f, true};
        expect_every_block_sure_on_its_fills(page);
    }
}

// The unit of the page's fit margin is one of the page's own fills: the
// median pencilled cell, at most a light fill. Blank cells and cells below
// the pencil level do not lower it, a few heavy blots do not raise it.
TEST(PageFillUnit, TheMedianPencilledCellAtMostALightFill) {
    constexpr std::uint32_t kLightFill = 1000;
    constexpr std::uint32_t kInked = 500;
    const struct {
        std::string_view name;
        std::vector<std::uint32_t> cells;
        std::uint32_t unit;
    } cases[] = {
        {"no_cells", {}, kLightFill},
        {"only_blank_cells", {0, 40, 120, 499}, kLightFill},
        {"dark_fills_keep_a_light_fill", {1800, 2100, 1900, 0, 0}, kLightFill},
        {"light_hand", {600, 650, 700, 0, 0, 0, 0}, 650},
        {"grain_below_the_pencil_level_left_out", {10, 20, 30, 40, 700, 800, 900}, 800},
        {"heavy_blots_do_not_raise_it", {600, 620, 640, 2500, 2500}, 640},
        {"at_the_pencil_level", {500, 500, 0}, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(page_fill_unit(c.cells, kInked, kLightFill), c.unit);
    }
}

// Whether a model of the page's fills other than the best one reads a bubble
// elsewhere: moved half a pitch or more, where the bubble holds pencil under
// either model. A blank bubble both models put on blank paper reads blank at
// both places.
TEST(ReadsBubbleElsewhere, OnlyWhereAPencilledBubbleMovesHalfAPitch) {
    struct Case {
        std::string_view name;
        float gap;
        bool inked_at_best;
        bool inked_at_other;
        bool elsewhere;
    };
    const Case cases[] = {
        {"filled_moved_a_pitch", 24.0f, true, false, true},
        {"filled_moved_half_a_pitch_left", -12.0f, true, false, true},
        {"filled_moved_a_third_of_a_pitch", 8.0f, true, true, false},
        {"blank_moved_onto_pencil", 20.0f, false, true, true},
        {"blank_moved_onto_blank_paper", 24.0f, false, false, false},
        {"blank_kept_in_place", 0.0f, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reads_bubble_elsewhere(c.gap, kPitch, c.inked_at_best, c.inked_at_other), c.elsewhere);
    }
}

// A keystone slants the timing column without turning the rows: the marks
// take the slant as a turn and put every bubble off along, the more the
// farther right. The fields the page's fills place take the slope their
// fills show, and where the rows lie as the marks put them, none.
struct SlantCase {
    std::string_view name;
    float scale;
    float slant;  // page pixels down the fills lie per page pixel right of the column
};

const SlantCase kSlants[] = {
    {"rows_below_the_marks_place", 0.0095f, 0.004f},
    {"rows_above_the_marks_place", -0.011f, -0.0035f},
    {"rows_as_the_marks_put_them", 0.0095f, 0.0f},
};

void PrintTo(const SlantCase& c, std::ostream* out) { *out << c.name; }

class SlantedRows : public ::testing::TestWithParam<SlantCase> {};

TEST_P(SlantedRows, FieldsPlacedByFillsFollowTheSlopeTheirFillsShow) {
    const SlantCase& c = GetParam();
    // A fill's disc sums its ink to within a pixel of its place.
    constexpr float kAlongWithin = 1.0f;
    const Block blocks[] = {{120, 200, 6, 10, 0, 6, false}, {700, 200, 5, 30, 0, 5, false},
                            {1100, 200, 5, 30, 0, 5, false}, {1500, 200, 5, 30, 0, 5, false}};
    ByteMap ink(kWidth, kHeight, 0);
    std::vector<std::vector<PointF>> fields;
    for (std::size_t b = 0; b < std::size(blocks); ++b) {
        const Block& block = blocks[b];
        std::vector<PointF>& points = fields.emplace_back();
        for (int r = 0; r < block.rows; ++r) {
            const int filled = (3 * r + static_cast<int>(b)) % block.filled_columns;
            for (int col = 0; col < block.columns; ++col) {
                const PointF p{block.left + static_cast<float>(col) * kPitch, block.top + static_cast<float>(r) * kRowPitch};
                points.push_back(p);
                if (col == filled) draw_fill(ink, p.x + (p.x - kColumnX) * c.scale, p.y + (p.x - kColumnX) * c.slant);
            }
        }
    }
    const std::vector<std::span<const PointF>> spans(fields.begin(), fields.end());
    const FieldMoves moves = follow_fields(spans, column_map(), ink, kRadius);
    if (c.slant == 0.0f) {
        EXPECT_EQ(moves.fills_along.per_pixel, 0.0f);
    }
    for (std::size_t f = 0; f < fields.size(); ++f) {
        SCOPED_TRACE(f);
        ASSERT_TRUE(moves.by_fills[f]);
        EXPECT_FALSE(moves.unsure[f]);
        for (const PointF& p : fields[f])
            EXPECT_NEAR(p.y + moves.fills_along.move(p), p.y + (p.x - kColumnX) * c.slant, kAlongWithin)
                << p.x << "," << p.y;
    }
}

// The slope the fields placed by fills take: the one under which their
// fills' ink peaks, where it collects a margin more than the marks' place;
// of equal peaks the one nearest the marks' place.
TEST(AlongSlopeStep, ThePeakOfTheFillsInkWhereItClearsTheMarksPlace) {
    constexpr std::uint64_t kMargin = 100;
    const struct {
        std::string_view name;
        std::vector<std::uint64_t> ink;  // slopes -most .. most
        std::int32_t step;
    } cases[] = {
        {"no_slopes", {}, 0},
        {"only_the_marks_place", {5000}, 0},
        {"peak_down_right", {4000, 4500, 5000, 5400, 5200}, 1},
        {"peak_up_right", {5600, 5300, 5000, 4800, 4500}, -2},
        {"peak_within_the_margin_keeps_the_marks_place", {4900, 4000, 5000, 5099, 4500}, 0},
        {"peak_at_the_margin", {4900, 4000, 5000, 5100, 4500}, 1},
        {"flat_ink_keeps_the_marks_place", {5000, 5000, 5000, 5000, 5000}, 0},
        {"equal_peaks_take_the_nearer", {4000, 5200, 5000, 4500, 5200}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(along_slope_step(c.ink, kMargin), c.step);
    }
}

// At least half of the rings that agree on a place must show ink on both
// of their sides.
TEST(AgreeingRingsShowPrint, AtLeastHalfOnBothSides) {
    struct Case {
        std::string_view name;
        std::size_t on_both_sides;
        std::size_t agreeing;
        bool shows_print;
    };
    const Case cases[] = {
        {"every_ring", 30, 30, true},
        {"half_of_them", 15, 30, true},
        {"one_of_a_pair", 1, 2, true},
        {"short_of_half", 14, 30, false},
        {"frame_lines_one_side_touched", 3, 24, false},
        {"a_lone_ring_one_sided", 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(agreeing_rings_show_print(c.on_both_sides, c.agreeing), c.shows_print);
    }
}

// A place the rings took is doubted where the page's fills put the field
// more than half a pitch from it: always where it rests on the marks' place,
// and where the row ends told it only if the fills place the field surely
// and the field's own fills confirm the fit.
TEST(RingPlaceDoubtedByFills, RowEndsYieldOnlyToASureFitItsFillsConfirm) {
    struct Case {
        std::string_view name;
        RingPlaceAgainstFills place;
        bool doubted;
    };
    const Case cases[] = {
        {"near_marks_fills_agree", {true, true, true, false}, false},
        {"near_marks_unsure_fit_disagrees", {true, false, false, true}, true},
        {"row_ends_sure_confirmed_fit_disagrees", {false, true, true, true}, true},
        {"row_ends_sure_fit_its_fills_deny", {false, true, false, true}, false},
        {"row_ends_unsure_fit_disagrees", {false, false, true, true}, false},
        {"row_ends_sure_fit_agrees", {false, true, true, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ring_place_doubted_by_fills(c.place), c.doubted);
    }
}

// A field's own fills confirm a fit against its row ends' place where they
// lie on the fit's place and off the row ends' (a grid showing through from
// the back, three quarters of a pitch off), or where the fit's place finds
// the fills of an end column the row ends' place, a pitch over, misses, or
// fills the row ends' place finds none of (a lone cell's fill two thirds of
// a pitch off, beyond the half pitch it is looked for in), or none at either
// place (nothing tells against the fit). A fit
// pulled a pitch over, or half a pitch, is not confirmed. Pitch 50 pixels.
TEST(FillsConfirmFit, OnlyWhereTheFieldsFillsLieOnTheFitsPlace) {
    struct Case {
        std::string_view name;
        std::optional<FillsOffset> at_rings;
        std::optional<FillsOffset> at_fit;
        bool confirmed;
    };
    const Case cases[] = {
        {"fills_a_quarter_pitch_off_the_rings_on_the_fit", FillsOffset{12.5f, 0.0f, 25}, FillsOffset{-0.6f, 0.3f, 37}, true},
        {"fills_on_both_the_fit_a_pitch_over", FillsOffset{1.8f, 2.2f, 37}, FillsOffset{1.2f, 2.9f, 36}, false},
        {"fit_half_a_pitch_over_misses_the_fills", FillsOffset{0.3f, 2.0f, 40}, FillsOffset{-24.0f, 2.0f, 30}, false},
        {"fit_finds_the_end_column_the_rings_miss", FillsOffset{0.5f, 0.0f, 30}, FillsOffset{0.4f, 0.0f, 38}, true},
        {"two_strays_more_at_the_fit", FillsOffset{0.5f, 0.0f, 30}, FillsOffset{0.4f, 0.0f, 32}, false},
        {"no_fills_at_the_rings_three_at_the_fit", std::nullopt, FillsOffset{0.4f, 0.0f, 3}, true},
        {"a_lone_cells_fill_beyond_reach_of_the_rings", std::nullopt, FillsOffset{1.0f, 0.5f, 1}, true},
        {"a_lone_cells_fill_on_both", FillsOffset{1.0f, 0.0f, 1}, FillsOffset{1.5f, 0.0f, 1}, false},
        {"fills_at_the_rings_none_at_the_fit", FillsOffset{0.5f, 0.0f, 12}, std::nullopt, false},
        {"no_fills_at_either_place", std::nullopt, std::nullopt, true},
        {"fills_off_both", FillsOffset{15.0f, 0.0f, 20}, FillsOffset{-15.0f, 0.0f, 20}, false},
        {"fills_just_within_a_fifth_at_the_rings", FillsOffset{9.5f, 0.0f, 30}, FillsOffset{0.0f, 0.0f, 30}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fills_confirm_fit(c.at_rings, c.at_fit, 50.0f), c.confirmed);
    }
}

// The fills place a field instead of the rings it took only where the fit
// is sure, puts it more than a fifth of a pitch from the rings' place, and
// the field's own fills, found at the fit's place, confirm it: the back's
// grid a third of a pitch off under the fills, or three quarters; never a
// field without fills of its own at the fit (blank, or too light to climb),
// a fit its fills deny, a gap a fill's own spread covers, or a fit not sure.
// Pitch 50 pixels.
TEST(FillsTakeRingPlace, OnlyASureFitTheFieldsOwnFillsLieOn) {
    struct Case {
        std::string_view name;
        bool fit_sure;
        std::optional<FillsOffset> at_rings;
        std::optional<FillsOffset> at_fit;
        float gap;
        bool taken;
    };
    const Case cases[] = {
        {"back_a_third_of_a_pitch_off", true, FillsOffset{17.0f, 0.5f, 14}, FillsOffset{0.8f, 0.3f, 15}, 18.0f, true},
        {"back_three_quarters_off", true, FillsOffset{-20.0f, 0.0f, 9}, FillsOffset{-1.0f, 0.0f, 16}, 37.0f, true},
        {"a_lone_cells_fill_beyond_reach_of_the_rings", true, std::nullopt, FillsOffset{1.0f, 0.5f, 1}, 30.0f, true},
        {"no_fills_at_either_place", true, std::nullopt, std::nullopt, 20.0f, false},
        {"fills_at_the_rings_none_at_the_fit", true, FillsOffset{0.5f, 0.0f, 12}, std::nullopt, 20.0f, false},
        {"fit_a_pitch_over_fills_on_both", true, FillsOffset{1.8f, 2.2f, 37}, FillsOffset{1.2f, 2.9f, 36}, 50.0f, false},
        {"gap_within_a_fills_spread", true, FillsOffset{9.0f, 0.0f, 14}, FillsOffset{0.5f, 0.0f, 14}, 9.5f, false},
        {"fit_not_sure", false, FillsOffset{17.0f, 0.5f, 14}, FillsOffset{0.8f, 0.3f, 15}, 18.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fills_take_ring_place(c.fit_sure, c.at_rings, c.at_fit, c.gap, 50.0f), c.taken);
    }
}

// A move the ink of a field's discs contradicts stands where the field's own
// fills lie on it and off the timing marks' place: a light hand's fills lie
// between the marks' bubbles while heavy pencil beyond the row ends, darker
// than the fills, lands on their end bubbles. Where no fills are found at the
// move's place, or they lie on both places (the move a pitch over) or off
// both, the ink decides. Pitch 34 pixels.
TEST(FillsSettleContradictedMove, OnlyWhereTheFieldsFillsLieOnTheMove) {
    struct Case {
        std::string_view name;
        std::optional<FillsOffset> at_marks;
        std::optional<FillsOffset> at_fit;
        bool settled;
    };
    const Case cases[] = {
        {"fills_between_the_marks_bubbles_on_the_fit", FillsOffset{-13.1f, 0.1f, 15}, FillsOffset{0.1f, 0.2f, 12}, true},
        {"no_fills_at_the_marks_on_the_fit", std::nullopt, FillsOffset{0.5f, 0.0f, 9}, true},
        {"no_fills_at_either_place", std::nullopt, std::nullopt, false},
        {"fills_at_the_marks_none_at_the_fit", FillsOffset{0.4f, 0.0f, 12}, std::nullopt, false},
        {"fit_a_pitch_over_fills_on_both", FillsOffset{0.6f, 0.1f, 14}, FillsOffset{-0.3f, 0.0f, 13}, false},
        {"fills_off_both", FillsOffset{-12.0f, 0.0f, 14}, FillsOffset{11.0f, 0.0f, 14}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fills_settle_contradicted_move(c.at_marks, c.at_fit, 34.0f), c.settled);
    }
}

// A place may show a field's fills lying there unless most of its marked
// cells hold two marks there, or it finds fewer marked cells than the
// field's own place: a few second marks (a student's, handwriting, a
// half-erased one beside the fill) rule nothing out.
TEST(PlaceShowsFills, NotWhereMostCellsHoldTwoOrFewerHoldAny) {
    struct Case {
        std::string_view name;
        CellMarks here;
        CellMarks home;
        bool shows;
    };
    const Case cases[] = {
        {"each_row_one_mark_as_at_home", {39, 0}, {39, 0}, true},
        {"the_end_columns_fills_found_more", {40, 0}, {32, 0}, true},
        {"a_few_second_marks", {40, 6}, {39, 5}, true},
        {"half_the_cells_doubled", {30, 15}, {30, 0}, true},
        {"a_pitch_over_onto_blots_beyond_the_row_ends", {36, 25}, {39, 0}, false},
        {"most_doubled_more_marked", {40, 21}, {39, 0}, false},
        {"fills_between_the_bubbles", {31, 5}, {39, 0}, false},
        {"blank_field", {0, 0}, {0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(place_shows_fills(c.here, c.home), c.shows);
    }
}

// Each cell counts the most ink one of its bubbles collects at a place; a
// place that collects more than the field's own but does not show its fills
// (place_shows_fills) collects nothing. Three rows of five bubbles at three places across, the field's
// own the middle one: a blank disc collects 10, a light fill 60, heavy
// pencil beyond a row's end 150; a mark rises 25 above the typical disc.
TEST(OneMarkCellInk, APlaceOfBlotsBesideTheRowsFillsCollectsNothing) {
    const std::vector<std::uint32_t> cells = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2};
    struct Case {
        std::string_view name;
        std::vector<std::vector<std::uint32_t>> by_place;  // each place's discs, bubble by bubble
        std::vector<std::uint64_t> total;
    };
    const std::vector<std::uint32_t> blank(15, 10);
    const Case cases[] = {
        {"fills_at_home",
         {blank, {10, 60, 10, 10, 10, 10, 10, 60, 10, 10, 10, 10, 10, 60, 10}, blank},
         {30, 180, 30}},
        {"blots_beside_every_rows_fill_to_the_left",
         {{150, 60, 10, 10, 10, 150, 10, 60, 10, 10, 150, 10, 10, 60, 10},
          {10, 60, 10, 10, 10, 10, 10, 60, 10, 10, 10, 10, 10, 60, 10},
          blank},
         {0, 180, 30}},
        {"blots_to_the_left_with_the_fills_between_the_bubbles",
         {{150, 20, 10, 10, 10, 150, 10, 20, 10, 10, 10, 10, 10, 20, 10},
          {10, 60, 10, 10, 10, 10, 10, 60, 10, 10, 10, 10, 10, 60, 10},
          blank},
         {0, 180, 30}},
        {"the_end_columns_fill_a_place_to_the_right",
         {blank,
          {10, 10, 10, 10, 10, 10, 10, 60, 10, 10, 10, 10, 10, 60, 10},
          {10, 10, 10, 10, 60, 10, 10, 10, 60, 10, 10, 10, 10, 10, 60}},
         {30, 130, 180}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> sums(cells.size() * 3);
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t i = 0; i < cells.size(); ++i) sums[i * 3 + k] = c.by_place[k][i];
        EXPECT_EQ(one_mark_cell_ink(sums, cells, 3, 1, 25), c.total);
    }
    EXPECT_EQ(one_mark_cell_ink(std::vector<std::uint32_t>{10, 60}, cells, 3, 1, 25), (std::vector<std::uint64_t>{0, 0, 0}));
}

// A single column whose rings took a place off the page's sure fit, on a
// page where no field of several columns showed rings its own print told,
// took the back's print showing through: the fit places it, unless a fill of
// its own lies on the rings' place. Where some grid showed its rings, or the
// field has columns of its own, the rings keep it. Pitch 50 pixels.
TEST(LoneRingsShowOtherPrint, OnlyAColumnOnAPageWhoseGridsShowedNoRings) {
    struct Case {
        std::string_view name;
        bool grids_ringed;
        bool single_column;
        std::optional<FillsOffset> at_rings;
        bool other_print;
    };
    const Case cases[] = {
        {"blank_column_no_grid_ringed", false, true, std::nullopt, true},
        {"the_neighbours_fill_beside_the_rings", false, true, FillsOffset{-34.0f, -0.4f, 1}, true},
        {"own_fill_on_the_rings", false, true, FillsOffset{2.0f, 0.5f, 1}, false},
        {"own_fill_at_a_fifth_of_a_pitch", false, true, FillsOffset{-10.0f, 0.0f, 1}, false},
        {"some_grid_showed_its_rings", true, true, std::nullopt, false},
        {"a_field_of_several_columns", false, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lone_rings_show_other_print(c.grids_ringed, c.single_column, c.at_rings, 50.0f), c.other_print);
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, SlantedRows, ::testing::ValuesIn(kSlants),
                         [](const ::testing::TestParamInfo<SlantCase>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Pages, PencilBesideRowEnds, ::testing::ValuesIn(kBlots),
                         [](const ::testing::TestParamInfo<BlotCase>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Pages, WideRingedBlock, ::testing::ValuesIn(kSpreads),
                         [](const ::testing::TestParamInfo<SpreadCase>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Pages, RingGridChoice, ::testing::ValuesIn(kGrids),
                         [](const ::testing::TestParamInfo<GridCase>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Pages, PulledFills, ::testing::ValuesIn(kPulled),
                         [](const ::testing::TestParamInfo<PulledCase>& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Pages, PencilBeside, ::testing::ValuesIn(kPencilPages),
                         [](const ::testing::TestParamInfo<PencilCase>& param) { return std::string(param.param.page.name); });

INSTANTIATE_TEST_SUITE_P(Pages, FillPlacement, ::testing::ValuesIn(kPages),
                         [](const ::testing::TestParamInfo<PageCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kavrin::omr
