#include "omr/read_fields.hpp"

#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "omr/image_ops.hpp"
#include "omr/timing_marks.hpp"

namespace kavrin::omr {
namespace {

// ---------------------------------------------------------------- threshold

TEST(SheetThreshold, SplitsScoresAndClamps) {
    const struct {
        const char* name;
        std::vector<float> scores;
        float threshold;
    } cases[] = {
        {"no scores", {}, 60.0f},
        {"one score", {5.0f}, 60.0f},
        {"one high score", {200.0f}, 60.0f},
        {"all equal low", {5.0f, 5.0f, 5.0f}, 60.0f},
        {"all equal high", {120.0f, 120.0f}, 60.0f},
        // Criteria of k = 1, 2, 3 are about 6533, 19600 and 6533.
        {"worked example", {10.0f, 10.0f, 80.0f, 80.0f}, 45.0f},
        {"worked example unsorted", {80.0f, 10.0f, 80.0f, 10.0f}, 45.0f},
        // k = 3 wins with the midpoint 10, raised to the lower bound.
        {"midpoint below bound", {0.0f, 0.0f, 0.0f, 20.0f}, 35.0f},
        // k = 1 wins with the midpoint 150, lowered to the upper bound.
        {"midpoint above bound", {100.0f, 200.0f, 200.0f}, 90.0f},
        // k = 1 and k = 2 tie at 1800: the first split keeps its midpoint 50 (not 70).
        {"equal criteria keep the first split", {40.0f, 60.0f, 80.0f}, 50.0f},
        {"negative scores", {-10.0f, -10.0f, 70.0f, 70.0f}, 35.0f},
        {"two scores", {20.0f, 100.0f}, 60.0f},
        {"two close scores", {40.0f, 50.0f}, 45.0f},
        {"mostly empty sheet", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 150.0f, 150.0f}, 75.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(sheet_threshold(c.scores), c.threshold) << c.name;
}

// ---------------------------------------------------------------- rounding

TEST(RoundScore, OneDecimalHalvesAwayFromZero) {
    const struct {
        float score;
        float rounded;
    } cases[] = {
        {0.25f, 0.3f},   {-0.25f, -0.3f}, {0.75f, 0.8f},   {-0.75f, -0.8f}, {2.25f, 2.3f},
        {47.3f, 47.3f},  {47.34f, 47.3f}, {-3.04f, -3.0f}, {60.0f, 60.0f},  {0.0f, 0.0f},
        {199.75f, 199.8f}, {0.04f, 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(round_score(c.score), c.rounded) << c.score;
}

// ---------------------------------------------------------------- cell decisions

TEST(DecideCell, StatusAndChosenBubble) {
    constexpr float kThr = 60.0f;  // 0.55 x 60 = 33
    const struct {
        const char* name;
        std::vector<float> scores;
        float threshold;
        CellStatus status;
        std::optional<std::size_t> chosen;
    } cases[] = {
        // One bubble: second counts as 0.
        {"single marked", {70.0f}, kThr, CellStatus::Ok, 0},
        {"single at threshold", {60.0f}, kThr, CellStatus::Ok, 0},
        {"single nearly marked", {40.0f}, kThr, CellStatus::Doubtful, 0},
        {"single at 0.55 thr", {33.0f}, kThr, CellStatus::Doubtful, 0},
        {"single below 0.55 thr", {32.9f}, kThr, CellStatus::Blank, std::nullopt},
        {"single negative", {-5.0f}, kThr, CellStatus::Blank, std::nullopt},
        // k = 0
        {"nothing near", {10.0f, 20.0f, 5.0f}, kThr, CellStatus::Blank, std::nullopt},
        {"top nearly marked", {10.0f, 45.0f, 5.0f}, kThr, CellStatus::Doubtful, 1},
        {"tied top takes the first listed", {10.0f, 40.0f, 40.0f}, kThr, CellStatus::Doubtful, 1},
        {"tied top at the start", {40.0f, 40.0f, 10.0f}, kThr, CellStatus::Doubtful, 0},
        {"just below threshold", {59.9f, 0.0f}, kThr, CellStatus::Doubtful, 0},
        // k = 1
        {"one clear mark", {10.0f, 70.0f, 5.0f}, kThr, CellStatus::Ok, 1},
        {"one mark, second below 0.55 thr", {70.0f, 32.9f}, kThr, CellStatus::Ok, 0},
        {"one mark, second at 0.55 thr", {70.0f, 33.0f}, kThr, CellStatus::Doubtful, 0},
        {"one mark, second nearly marked", {50.0f, 150.0f}, kThr, CellStatus::Doubtful, 1},
        // k >= 2
        {"two marks alike", {70.0f, 80.0f}, kThr, CellStatus::Multi, std::nullopt},
        {"two equal marks", {100.0f, 5.0f, 100.0f}, kThr, CellStatus::Multi, std::nullopt},
        {"second at 0.55 top", {200.0f, 110.0f}, kThr, CellStatus::Multi, std::nullopt},
        {"second below 0.55 top", {200.0f, 109.9f}, kThr, CellStatus::Doubtful, 0},
        {"faint second mark", {61.0f, 250.0f, 0.0f}, kThr, CellStatus::Doubtful, 1},
        {"three marks", {90.0f, 95.0f, 99.0f}, kThr, CellStatus::Multi, std::nullopt},
        // The threshold decides what is marked.
        {"low threshold", {36.0f, 10.0f}, 35.0f, CellStatus::Ok, 0},
        {"high threshold", {89.0f, 10.0f}, 90.0f, CellStatus::Doubtful, 0},
        {"no scores", {}, kThr, CellStatus::Blank, std::nullopt},
    };
    for (const auto& c : cases) {
        const CellDecision got = decide_cell(c.scores, c.threshold);
        EXPECT_EQ(got.status, c.status) << c.name;
        EXPECT_EQ(got.chosen, c.chosen) << c.name;
    }
}

// A blank cell's top bubble is looked at as a small mark when it stands out
// of the page's empty bubbles; one measured against another field's print of
// its text must also stand out of its own cell, whose print it shares.
TEST(SmallMarkInk, OwnLetterOrRiseOverTheCell) {
    const EmptyScores empty{.visible = 25.0f, .small = 14.0f, .small_rise = 14.0f};
    const struct {
        const char* name;
        float top;
        std::optional<float> cell_rise;
        bool own_empty_level;
        bool looked_at;
    } cases[] = {
        {"visible, against its own letter", 26.0f, 0.0f, true, true},
        {"visible, against another field's print", 25.0f, std::nullopt, false, true},
        {"small, against its own letter", 14.0f, std::nullopt, true, true},
        {"below small, against its own letter", 13.9f, 13.9f, true, false},
        {"a class's lone value dotted", 15.0f, 16.3f, false, true},
        {"a booklet's letter printed bolder with its neighbours", 20.0f, 2.0f, false, false},
        {"a lone value rising just short of the cell", 20.0f, 13.9f, false, false},
        {"a lone value in a cell too small to compare", 20.0f, std::nullopt, false, false},
        {"below small, rising out of its cell", 13.0f, 20.0f, false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(small_mark_ink(c.top, c.cell_rise, c.own_empty_level, empty), c.looked_at) << c.name;
}

// ---------------------------------------------------------------- geometry and smoothing

TEST(ReadingGeometry, ScaledRadiusSearchWidthAndDisc) {
    const struct {
        float radius, scale;
        float page_radius;
        std::int32_t half_width;
        float disc;
    } cases[] = {
        {20.0f, 1.0f, 20.0f, 14, 0.6f * 20.0f},
        {20.0f, 0.5f, 10.0f, 7, 0.6f * 10.0f},
        {10.0f, 0.75f, 7.5f, 11, 0.6f * 7.5f},  // 10.5 rounds away from zero
        {10.0f, 0.25f, 2.5f, 4, 0.6f * 2.5f},   // 3.5 rounds away from zero
        {20.0f, 0.6666f, 20.0f * 0.6666f, 9, 0.6f * (20.0f * 0.6666f)},
        {20.0f, 2.0f, 40.0f, 28, 0.6f * 40.0f},
    };
    for (const auto& c : cases) {
        const ReadingGeometry g = reading_geometry(c.radius, c.scale);
        EXPECT_EQ(g.radius, c.page_radius) << c.scale;
        EXPECT_EQ(g.half_width, c.half_width) << c.scale;
        EXPECT_EQ(g.disc_radius, c.disc) << c.scale;
    }
}

Bubble at_row(std::uint64_t row, std::uint64_t col = 0) { return {row, col, 0.0f, 0.0f, 0.0f}; }

TEST(SmoothedOffsets, UpperMediansOverRowsWithinTwo) {
    const struct {
        const char* name;
        std::vector<Bubble> bubbles;
        std::vector<PixelOffset> offsets;
        std::vector<PixelOffset> smoothed;
    } cases[] = {
        {"single bubble keeps its offset", {at_row(0)}, {{3, -2}}, {{3, -2}}},
        // Two bubbles: the upper of the two middle values.
        {"even count takes the upper middle", {at_row(0), at_row(1)}, {{1, 4}, {3, -4}}, {{3, 4}, {3, 4}}},
        // Rows 0..5 of one column: row 0 sees rows 0..2, row 3 sees rows 1..5.
        {"column of six rows",
         {at_row(0), at_row(1), at_row(2), at_row(3), at_row(4), at_row(5)},
         {{0, 0}, {1, 0}, {2, 0}, {9, 0}, {9, 0}, {9, 0}},
         {{1, 0}, {2, 0}, {2, 0}, {9, 0}, {9, 0}, {9, 0}}},
        {"rows far apart are independent", {at_row(0), at_row(10)}, {{1, 1}, {-1, -1}}, {{1, 1}, {-1, -1}}},
        // A lone outlier among its row neighbours does not move.
        {"outlier is outvoted",
         {at_row(0, 0), at_row(0, 1), at_row(0, 2), at_row(0, 3), at_row(0, 4)},
         {{0, 0}, {0, 0}, {12, -12}, {0, 0}, {0, 0}},
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        // Columns field: every column of the rows within 2 counts.
        {"all columns of nearby rows",
         {at_row(0, 0), at_row(0, 1), at_row(3, 0), at_row(3, 1)},
         {{1, 0}, {1, 0}, {5, 2}, {7, 2}},
         {{1, 0}, {1, 0}, {7, 2}, {7, 2}}},
        // The field's bubble order does not matter, only the rows.
        {"unordered rows", {at_row(4), at_row(0), at_row(2)}, {{4, 0}, {0, 0}, {2, 0}}, {{4, 0}, {2, 0}, {2, 0}}},
        {"empty field", {}, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(smoothed_offsets(c.bubbles, c.offsets), c.smoothed) << c.name;
}

TEST(SearchesScatterOffPlace, OnlySearchesPulledApartAwayFromThePlace) {
    const struct {
        const char* name;
        std::vector<std::int32_t> values;
        bool astray;
    } cases[] = {
        {"no searches", {}, false},
        {"one search", {11}, false},
        {"two searches pulled towards each other", {11, -9}, true},
        {"two searches off the same way and apart", {5, 12}, true},
        {"two searches that agree off the place", {9, 11}, false},
        {"one search at the place keeps the median", {1, 9}, false},
        {"within the tolerance of the place", {-3, 9}, false},
        {"a majority agrees on a place off it", {8, 8, 9, -1, -2}, false},
        {"a steady slant across a wide field is one run", {-4, -3, -2, -1, 0, 1, 2, 3, 4}, false},
        {"three groups none a majority, none at the place", {-9, -8, 5, 6, 14, 15}, true},
        {"half at each of two places is no majority", {-8, -8, 8, 8}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(searches_scatter_off_place(c.values, 3), c.astray) << c.name;
}

// A reach no search passes: only the agreement of the searches decides.
constexpr std::int32_t kFarReach = 1000;

TEST(AgreedCoordinate, SearchesPastTheReachMoveNothingWithoutAMajority) {
    // Tolerance 3, reach 7 (the half-width of the square at 150 dpi): a best
    // at 8 lay on the square's edge.
    const struct {
        const char* name;
        std::vector<std::int32_t> values;
        std::int32_t agreed;
    } cases[] = {
        {"no searches", {}, 0},
        {"all within the reach: the upper median", {1, 2}, 2},
        {"all within the reach and astray", {-6, 6}, 0},
        {"a search at the reach is within it", {7, 6}, 7},
        // Both searches drawn past the reach onto the letter beside the row.
        {"a pair both past the reach", {8, 8}, 0},
        {"a pair past the reach either way", {8, -8}, 0},
        // The upper median of the two would take the dragged search.
        {"a pair, one past the reach", {8, -1}, 0},
        {"a pair, one past the reach, the other off", {6, -8}, 0},
        {"three searches past the reach among five", {-8, 0, -8, 2, -8}, 0},
        {"two within that disagree among three", {-1, 6, -8}, 0},
        {"most of all the searches agree within the reach", {1, 2, 2, -8}, 2},
        // A field printed that far off: its searches agree, one found the
        // ring inside the square.
        {"a pair that agrees, one within the reach", {-8, -5}, -5},
        {"agreeing searches all past the reach", {8, 9, 8}, 0},
        {"a long row outvotes one past the reach", {1, 1, 2, 1, 1, 2, 8}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(agreed_coordinate(c.values, 3, 7), c.agreed) << c.name;
}

TEST(AgreedCoordinateInLongField, SearchesOnTheEdgeOfTheirReachMoveNothing) {
    // Tolerance 3, reach 7 (the half-width of the square at 150 dpi): a best
    // at 7 lay on the square's edge, at 8 past it.
    const struct {
        const char* name;
        std::vector<std::int32_t> values;
        std::int32_t agreed;
    } cases[] = {
        {"no searches", {}, 0},
        {"none on the edge: the upper median", {1, 2, 2, 1, 3}, 2},
        {"none on the edge, astray", {-6, -5, 6, 5}, 0},
        {"just inside the edge counts", {6, 6, 6, 5}, 6},
        // A worn 150 dpi copy's answer rows, a few searches pulled onto a
        // neighbour's ring or a number on either side: the upper median of
        // all would take the edge.
        {"a few on the edge either way", {-1, 7, 0, -1, -7, 7, 0, 7, 1}, 0},
        // The upper median of all would take 3.
        {"a few past the edge on one side", {1, 8, 2, 3, 8}, 2},
        // Most searches ran out of room: where they stopped is no ring.
        {"most on the edge", {-1, 7, 7, -1, 7, 1, -1, 7, 7}, 0},
        {"half on the edge", {7, 7, 2, 2}, 0},
        {"all on the edge", {-7, -7, -7}, 0},
        {"all past the edge", {8, 8, 8, 8, 8}, 0},
        {"the rest astray", {-7, -5, 7, 5, 7, -5, 5}, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(agreed_coordinate_in_long_field(c.values, 3, 7), c.agreed) << c.name;
}

TEST(AgreedOffsets, OnlyFieldsOfFewRowsLeaveOutSearchesPastTheReach) {
    const struct {
        const char* name;
        std::vector<Bubble> bubbles;
        std::vector<PixelOffset> offsets;
        std::vector<PixelOffset> agreed;
    } cases[] = {
        // A booklet row of two: both searches drawn 8 across, onto the
        // letters printed beside the rings.
        {"row of two drawn across", {at_row(0, 0), at_row(0, 1)}, {{8, 0}, {8, -1}}, {{0, 0}, {0, 0}}},
        {"session column of two, one drawn down", {at_row(0), at_row(1)}, {{2, 8}, {-1, -1}}, {{2, 0}, {2, 0}}},
        // Five rows: every neighbourhood holds a majority that outvotes the
        // others, all within the reach.
        {"column of five keeps its medians",
         {at_row(0), at_row(1), at_row(2), at_row(3), at_row(4)},
         {{6, 6}, {6, 6}, {6, 6}, {1, 0}, {1, 0}},
         {{6, 6}, {6, 6}, {6, 6}, {6, 6}, {1, 0}}},
        // Five rows whose upper searches stopped on the edge of their reach
        // or past it: they move no row, and the rows where they are most
        // stay where the field was placed.
        {"column of five, upper searches on the edge",
         {at_row(0), at_row(1), at_row(2), at_row(3), at_row(4)},
         {{7, 7}, {8, 8}, {7, -7}, {1, 0}, {1, 0}},
         {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {1, 0}}},
    };
    for (const auto& c : cases) EXPECT_EQ(agreed_offsets(c.bubbles, c.offsets, 3, 7), c.agreed) << c.name;
}

TEST(AgreedOffsets, SearchesAstrayLeaveTheFieldWhereItWasPlaced) {
    const struct {
        const char* name;
        std::vector<Bubble> bubbles;
        std::vector<PixelOffset> offsets;
        std::vector<PixelOffset> agreed;
    } cases[] = {
        // A pair of bubbles one above the other, each search pulled onto
        // something between them: along stays, across (agreed) is kept.
        {"pair pulled together along", {at_row(0), at_row(1)}, {{1, 11}, {2, -9}}, {{2, 0}, {2, 0}}},
        {"pair that agrees is smoothed", {at_row(0), at_row(1)}, {{1, 6}, {2, 7}}, {{2, 7}, {2, 7}}},
        {"pair with one search at the place is smoothed", {at_row(0), at_row(1)}, {{0, 1}, {0, 9}}, {{0, 9}, {0, 9}}},
        // A column whose upper rows' searches scatter while the lower rows
        // agree: only the rows whose neighbourhood scatters stay.
        {"column, upper neighbourhood astray",
         {at_row(0), at_row(1), at_row(2), at_row(3), at_row(4), at_row(5), at_row(6)},
         {{0, 10}, {0, -10}, {0, 4}, {0, -4}, {0, 1}, {0, 1}, {0, 1}},
         {{0, 0}, {0, 0}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}}},
        {"empty field", {}, {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(agreed_offsets(c.bubbles, c.offsets, 3, kFarReach), c.agreed) << c.name;
}

// ---------------------------------------------------------------- a drawn sheet

// Reference layout, in template units: 15 timing marks at x = 20, one every
// 35 units from y = 40; bubbles of radius 8 on the mark rows.
constexpr std::uint32_t kRefWidth = 620;
constexpr std::uint32_t kRefHeight = 600;
constexpr float kMarkX = 20.0f;
constexpr float kFirstMarkY = 40.0f;
constexpr float kMarkPitch = 35.0f;
constexpr int kMarkCount = 15;
constexpr float kRadius = 8.0f;

// Ink of a filled and of a nearly filled bubble.
constexpr std::uint8_t kFilled = 200;
constexpr std::uint8_t kFaint = 60;

float mark_row(int row) { return kFirstMarkY + kMarkPitch * static_cast<float>(row); }

Template base_template() {
    Template tmpl;
    tmpl.id = "deneme";
    tmpl.name = "Deneme";
    tmpl.ref_width = kRefWidth;
    tmpl.ref_height = kRefHeight;
    tmpl.radius = kRadius;
    for (int k = 0; k < kMarkCount; ++k) tmpl.marks.push_back({kMarkX, mark_row(k)});
    return tmpl;
}

Field make_field(std::string name, FieldKind kind, std::uint64_t rows, std::uint64_t cols,
                 std::vector<std::string> values, float x0, int first_mark_row, float baseline) {
    Field field;
    field.name = std::move(name);
    field.kind = kind;
    field.rows = rows;
    field.cols = cols;
    field.values = std::move(values);
    for (std::uint64_t r = 0; r < rows; ++r) {
        for (std::uint64_t c = 0; c < cols; ++c) {
            field.bubbles.push_back({r, c, x0 + 30.0f * static_cast<float>(c),
                                     mark_row(first_mark_row + static_cast<int>(r)), baseline});
        }
    }
    return field;
}

// A page drawn `scale` times the template's size, with its prepared scan. The
// timing column is given exactly (detection has tests of its own).
class DrawnSheet {
public:
    explicit DrawnSheet(int scale)
        : scale_(scale),
          page_(kRefWidth * static_cast<std::uint32_t>(scale), kRefHeight * static_cast<std::uint32_t>(scale)) {
        std::vector<MarkBox> marks;
        for (int k = 0; k < kMarkCount; ++k) {
            const auto cx = static_cast<std::uint32_t>(kMarkX) * static_cast<std::uint32_t>(scale);
            const auto cy = static_cast<std::uint32_t>(mark_row(k)) * static_cast<std::uint32_t>(scale);
            marks.push_back({cx - 7, cy - 2, cx + 7, cy + 2, 75});
            for (std::uint32_t y = cy - 2; y <= cy + 2; ++y)
                for (std::uint32_t x = cx - 7; x <= cx + 7; ++x) set(x, y, 0);
        }
        timing_ = fit_timing_column(std::move(marks));
    }

    // A printed outline around the template point (x, y), filled with `ink`.
    void bubble(float x, float y, std::uint8_t ink) {
        const int s = scale_;
        const int cx = static_cast<int>(x) * s;
        const int cy = static_cast<int>(y) * s;
        const float r = kRadius * static_cast<float>(s);
        const int reach = static_cast<int>(r) + 2;
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                if (d >= r - 1.0f && d <= r + 1.0f) set_signed(cx + dx, cy + dy, 0);
                else if (d <= r - 2.0f) set_signed(cx + dx, cy + dy, static_cast<std::uint8_t>(255 - ink));
            }
        }
    }

    const PreparedScan& scan() {
        ByteMap ink = to_gray(page_.view());
        for (std::uint8_t& v : ink.bytes) v = static_cast<std::uint8_t>(255 - v);
        scan_ = std::make_unique<PreparedScan>(PreparedScan{std::move(ink), timing_, page_.view()});
        return *scan_;
    }

    const RgbImage& page() const { return page_; }

    // A fold's crease across the page at template height `y`: `depth` of the
    // light lost at the line, fading over `sigma` template units either side.
    void crease(float y, double depth, double sigma) {
        const double line = static_cast<double>(y) * scale_;
        const double width = sigma * scale_;
        for (std::uint32_t py = 0; py < page_.height; ++py) {
            const double d = (py - line) / width;
            const double light = 1.0 - depth * std::exp(-0.5 * d * d);
            for (std::uint32_t x = 0; x < page_.width; ++x) {
                std::uint8_t* p = page_.at(x, py);
                for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<std::uint8_t>(std::lround(p[ch] * light));
            }
        }
    }

private:
    void set(std::uint32_t x, std::uint32_t y, std::uint8_t gray) {
        std::uint8_t* p = page_.at(x, y);
        p[0] = p[1] = p[2] = gray;
    }
    void set_signed(int x, int y, std::uint8_t gray) {
        if (x < 0 || y < 0 || x >= static_cast<int>(page_.width) || y >= static_cast<int>(page_.height)) return;
        set(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), gray);
    }

    int scale_;
    RgbImage page_;
    TimingColumn timing_;
    std::unique_ptr<PreparedScan> scan_;
};

// Baseline of every bubble of the drawn sheet: scores end in .75, which
// rounds away from zero.
constexpr float kBaseline = 0.25f;

// Four fields of every kind, with marks chosen so that every status occurs.
Template sheet_template() {
    Template tmpl = base_template();
    tmpl.fields.push_back(make_field("ogrenci_no", FieldKind::Columns, 3, 2, {"0", "1", "2"}, 100.0f, 0, kBaseline));
    tmpl.fields.push_back(make_field("kitapcik", FieldKind::Choice, 1, 3, {"A", "B", "C"}, 100.0f, 4, kBaseline));
    tmpl.fields.push_back(make_field("sinif", FieldKind::Choice, 3, 1, {"9", "10", "11"}, 300.0f, 0, kBaseline));
    Field answers = make_field("cevaplar", FieldKind::Answers, 4, 4, {"A", "B", "C", "D"}, 400.0f, 5, kBaseline);
    answers.first_question = 5;
    tmpl.fields.push_back(std::move(answers));
    return tmpl;
}

// Ink inside each bubble of sheet_template(), by field and bubble.
std::uint8_t fill_of(std::size_t field, const Bubble& b) {
    switch (field) {
        case 0: return b.col == 0 && b.row == 1 ? kFilled : 0;  // column 1 reads "1", column 2 blank
        case 1: return b.col == 2 ? kFilled : 0;                // "C", by column
        case 2: return b.row == 0 ? kFilled : 0;                // "9", by row
        case 3:
            if (b.row == 0 && b.col == 1) return kFilled;                  // question 5: "B"
            if (b.row == 1 && (b.col == 0 || b.col == 2)) return kFilled;  // question 6: two marks
            if (b.row == 2 && b.col == 3) return kFaint;                   // question 7: faint "D"
            return 0;                                                      // question 8: blank
        default: return 0;
    }
}

void draw_template(DrawnSheet& sheet, const Template& tmpl) {
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f)
        for (const Bubble& b : tmpl.fields[f].bubbles) sheet.bubble(b.x, b.y, fill_of(f, b));
}

struct ExpectedCell {
    std::uint64_t index;
    std::optional<std::string> value;
    CellStatus status;
    std::vector<float> scores;
};

constexpr float kE = -0.3f;    // an empty bubble: -0.25 rounded
constexpr float kF = 199.8f;   // a filled bubble: 199.75 rounded
constexpr float kD = 59.8f;    // the faint bubble: 59.75 rounded

class ReadDrawnSheet : public ::testing::TestWithParam<int> {};

TEST_P(ReadDrawnSheet, ReadsEveryKindOfField) {
    const int scale = GetParam();
    const Template tmpl = sheet_template();
    DrawnSheet drawn(scale);
    draw_template(drawn, tmpl);
    const Result<SheetRead> read = read_fields(drawn.scan(), tmpl);
    ASSERT_TRUE(read) << read.error().full();
    const SheetRead& sheet = read.value();

    // Faint 59.75 against 21 empties and six filled bubbles: the split above the
    // faint bubble wins with the midpoint 129.75, lowered to 90.
    EXPECT_EQ(sheet.threshold, 90.0f);
    EXPECT_EQ(sheet.marks_found, 15u);
    EXPECT_EQ(sheet.marks_expected, 15u);
    EXPECT_EQ(sheet.marks_matched, 15u);
    EXPECT_EQ(sheet.width, kRefWidth * static_cast<std::uint32_t>(scale));
    EXPECT_EQ(sheet.height, kRefHeight * static_cast<std::uint32_t>(scale));

    const std::vector<std::vector<ExpectedCell>> expected = {
        {{1, "1", CellStatus::Ok, {kE, kF, kE}}, {2, std::nullopt, CellStatus::Blank, {kE, kE, kE}}},
        {{0, "C", CellStatus::Ok, {kE, kE, kF}}},
        {{0, "9", CellStatus::Ok, {kF, kE, kE}}},
        {{5, "B", CellStatus::Ok, {kE, kF, kE, kE}},
         {6, std::nullopt, CellStatus::Multi, {kF, kE, kF, kE}},
         {7, "D", CellStatus::Doubtful, {kE, kE, kE, kD}},
         {8, std::nullopt, CellStatus::Blank, {kE, kE, kE, kE}}},
    };
    ASSERT_EQ(sheet.fields.size(), tmpl.fields.size());
    const float s = static_cast<float>(scale);
    const float page_radius = kRadius * s;
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        const Field& field = tmpl.fields[f];
        const FieldRead& got = sheet.fields[f];
        EXPECT_EQ(got.name, field.name);
        EXPECT_EQ(got.kind, field.kind);

        // Every bubble measured, in the field's order, on its printed centre.
        ASSERT_EQ(got.bubbles.size(), field.bubbles.size()) << field.name;
        for (std::size_t i = 0; i < field.bubbles.size(); ++i) {
            const Bubble& b = field.bubbles[i];
            const BubbleRead& r = got.bubbles[i];
            EXPECT_EQ(r.row, b.row);
            EXPECT_EQ(r.col, b.col);
            EXPECT_EQ(r.x, b.x * s) << field.name << " bubble " << i;
            EXPECT_EQ(r.y, b.y * s) << field.name << " bubble " << i;
            EXPECT_EQ(r.score, static_cast<float>(fill_of(f, b)) - kBaseline) << field.name << " bubble " << i;
        }

        ASSERT_EQ(got.cells.size(), expected[f].size()) << field.name;
        for (std::size_t c = 0; c < got.cells.size(); ++c) {
            const Cell& cell = got.cells[c];
            const ExpectedCell& want = expected[f][c];
            EXPECT_EQ(cell.index, want.index) << field.name << " cell " << c;
            EXPECT_EQ(cell.value, want.value) << field.name << " cell " << c;
            EXPECT_EQ(cell.status, want.status) << field.name << " cell " << c;
            EXPECT_EQ(cell.scores, want.scores) << field.name << " cell " << c;

            // The box around the cell's measured centres, widened by the page radius.
            float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
            for (std::size_t i = 0; i < field.bubbles.size(); ++i) {
                if (cell_of(field, field.bubbles[i]) != c) continue;
                left = std::min(left, got.bubbles[i].x);
                top = std::min(top, got.bubbles[i].y);
                right = std::max(right, got.bubbles[i].x);
                bottom = std::max(bottom, got.bubbles[i].y);
            }
            ASSERT_TRUE(cell.region.has_value());
            const std::array<float, 4> region{left - page_radius, top - page_radius, right + page_radius,
                                              bottom + page_radius};
            EXPECT_EQ(*cell.region, region) << field.name << " cell " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Scales, ReadDrawnSheet, ::testing::Values(1, 2));

// A column cell's region spans its bubbles' centres: worked numbers at scale 1.
// The empty rings of a black-and-white print or a copy hold more ink than
// their baselines (grey letters, grey paper); that rise is taken off every
// fill score, measured on bubbles of the same value.
TEST(EmptyRingRise, TakesOffWhatThePagesEmptyRingsHoldAboveTheirBaselines) {
    constexpr float kBase = 5.0f;
    Template tmpl = base_template();
    tmpl.fields.push_back(make_field("cevaplar", FieldKind::Answers, 10, 3, {"A", "B", "C"}, 100.0f, 0, kBase));
    tmpl.fields.push_back(make_field("kitapcik", FieldKind::Choice, 1, 3, {"A", "B", "C"}, 300.0f, 0, kBase));
    tmpl.fields.push_back(make_field("sinif", FieldKind::Choice, 3, 1, {"9", "10", "11"}, 400.0f, 0, kBase));

    // Ink of every bubble, field by field in the fields' bubble order.
    using Inks = std::vector<std::vector<float>>;
    const auto answers = [](float a, float bc, float filled, bool one_letter) {
        std::vector<float> inks;
        for (int r = 0; r < 10; ++r)
            for (int c = 0; c < 3; ++c) {
                const bool marked = one_letter ? c == 1 : c == r % 3;
                inks.push_back(marked ? filled : (c == 0 ? a : bc));
            }
        return inks;
    };
    const auto scores_of = [&](const Inks& inks) {
        std::vector<FieldRead> fields(tmpl.fields.size());
        for (std::size_t f = 0; f < inks.size(); ++f)
            for (std::size_t i = 0; i < inks[f].size(); ++i)
                fields[f].bubbles.push_back({0, 0, 0.0f, 0.0f, inks[f][i] - kBase});
        return fields;
    };
    const struct {
        std::string name;
        Inks inks;
        Inks expected;  // fill scores after
    } cases[] = {
        {"empty rings as on the blank form: nothing changes",
         {answers(5, 5, 200, false), {5, 200, 5}, {5, 200, 5}},
         {answers(0, 0, 195, false), {0, 195, 0}, {0, 195, 0}}},
        {"empty rings lighter than the blank form: nothing changes",
         {answers(0, 0, 200, false), {0, 200, 0}, {0, 200, 0}},
         {answers(-5, -5, 195, false), {-5, 195, -5}, {-5, 195, -5}}},
        // Answers: A empty at 60, B and C at 45. The booklet's bubbles are
        // judged by the same letters over the page; the class's, which no
        // other bubble shares, by the typical rise of the letters (40, of B
        // and C), not the darkest letter's: a light fill there must not sink
        // below zero.
        {"grey letters on grey paper",
         {answers(60, 45, 200, false), {60, 200, 45}, {50, 200, 50}},
         {{140, 0, 0, 0, 155, 0, 0, 0, 155, 140, 0, 0, 0, 155, 0, 0, 0, 155, 140, 0, 0, 0, 155, 0, 0, 0, 155, 140, 0,
           0},
          {0, 155, 0},
          {5, 155, 5}}},
        // Every B filled: that letter's quartile is a filled one, far above the
        // other letters', and takes the darkest of theirs instead.
        {"one letter filled throughout",
         {answers(45, 45, 200, true), {45, 200, 45}, {45, 200, 45}},
         {answers(0, 0, 155, true), {0, 155, 0}, {0, 155, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FieldRead> fields = scores_of(c.inks);
        subtract_empty_ring_rise(tmpl, fields);
        for (std::size_t f = 0; f < fields.size(); ++f)
            for (std::size_t i = 0; i < fields[f].bubbles.size(); ++i)
                EXPECT_EQ(fields[f].bubbles[i].score, c.expected[f][i]) << tmpl.fields[f].name << " bubble " << i;
    }
}

// A page read on a pairing of timing marks that is not certain decides no
// cell silently: plain values and blanks are flagged, a multiple mark stays.
TEST(FlagForReview, OkAndBlankBecomeDoubtful) {
    std::vector<Cell> cells = {
        {1, "A", CellStatus::Ok, {}, std::nullopt},
        {2, std::nullopt, CellStatus::Blank, {}, std::nullopt},
        {3, std::nullopt, CellStatus::Multi, {}, std::nullopt},
        {4, "C", CellStatus::Doubtful, {}, std::nullopt},
    };
    flag_for_review(cells);
    const std::vector<std::pair<CellStatus, std::optional<std::string>>> expected = {
        {CellStatus::Doubtful, "A"},
        {CellStatus::Doubtful, std::nullopt},
        {CellStatus::Multi, std::nullopt},
        {CellStatus::Doubtful, "C"},
    };
    ASSERT_EQ(cells.size(), expected.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        EXPECT_EQ(cells[i].status, expected[i].first) << i;
        EXPECT_EQ(cells[i].value, expected[i].second) << i;
    }
}

TEST(ReadFields, RegionOfColumnCell) {
    const Template tmpl = sheet_template();
    DrawnSheet drawn(1);
    draw_template(drawn, tmpl);
    const Result<SheetRead> read = read_fields(drawn.scan(), tmpl);
    ASSERT_TRUE(read) << read.error().full();
    // Column 0 of ogrenci_no: x = 100, rows at y = 40, 75, 110.
    const std::array<float, 4> region{92.0f, 32.0f, 108.0f, 118.0f};
    EXPECT_EQ(read->fields[0].cells[0].region, region);
}

// The JSON of a read sheet carries the rounded scores and never the bubbles.
TEST(ReadFields, WrittenSheetDropsBubbles) {
    const Template tmpl = sheet_template();
    DrawnSheet drawn(1);
    draw_template(drawn, tmpl);
    const Result<SheetRead> read = read_fields(drawn.scan(), tmpl);
    ASSERT_TRUE(read) << read.error().full();
    const Result<SheetRead> back = SheetRead::from_json(read->to_json());
    ASSERT_TRUE(back) << back.error().full();
    EXPECT_EQ(back->threshold, read->threshold);
    ASSERT_EQ(back->fields.size(), read->fields.size());
    for (std::size_t f = 0; f < back->fields.size(); ++f) {
        EXPECT_TRUE(back->fields[f].bubbles.empty());
        EXPECT_EQ(back->fields[f].cells, read->fields[f].cells);
    }
}

TEST(ReadFields, TemplateWithoutFields) {
    const Template tmpl = base_template();
    DrawnSheet drawn(1);
    const Result<SheetRead> read = read_fields(drawn.scan(), tmpl);
    ASSERT_TRUE(read) << read.error().full();
    EXPECT_EQ(read->threshold, 60.0f);
    EXPECT_TRUE(read->fields.empty());
    EXPECT_EQ(read->marks_matched, 15u);
    EXPECT_EQ(read->width, kRefWidth);
}

// A field can exist without bubbles only as a grid without cells.
TEST(ReadFields, FieldWithoutBubblesOrCells) {
    Template tmpl = base_template();
    Field empty;
    empty.name = "bos";
    empty.kind = FieldKind::Columns;
    tmpl.fields.push_back(empty);
    DrawnSheet drawn(1);
    const Result<SheetRead> read = read_fields(drawn.scan(), tmpl);
    ASSERT_TRUE(read) << read.error().full();
    ASSERT_EQ(read->fields.size(), 1u);
    EXPECT_EQ(read->fields[0].name, "bos");
    EXPECT_TRUE(read->fields[0].cells.empty());
    EXPECT_TRUE(read->fields[0].bubbles.empty());
    EXPECT_EQ(read->threshold, 60.0f);
}

// With one bubble on the sheet the threshold stays 60 and the cell follows it.
TEST(ReadFields, SingleBubbleSheet) {
    const struct {
        std::uint8_t ink;
        CellStatus status;
        std::optional<std::string> value;
    } cases[] = {
        {70, CellStatus::Ok, "E"},
        {60, CellStatus::Ok, "E"},
        {40, CellStatus::Doubtful, "E"},
        {33, CellStatus::Doubtful, "E"},
        {32, CellStatus::Blank, std::nullopt},
        {0, CellStatus::Blank, std::nullopt},
    };
    for (const auto& c : cases) {
        Template tmpl = base_template();
        tmpl.fields.push_back(make_field("tek", FieldKind::Choice, 1, 1, {"E"}, 200.0f, 3, 0.0f));
        DrawnSheet drawn(1);
        drawn.bubble(200.0f, mark_row(3), c.ink);
        const Result<SheetRead> read = read_fields(drawn.scan(), tmpl);
        ASSERT_TRUE(read) << read.error().full();
        EXPECT_EQ(read->threshold, 60.0f) << int(c.ink);
        ASSERT_EQ(read->fields[0].cells.size(), 1u);
        EXPECT_EQ(read->fields[0].cells[0].status, c.status) << int(c.ink);
        EXPECT_EQ(read->fields[0].cells[0].value, c.value) << int(c.ink);
        EXPECT_EQ(read->fields[0].cells[0].scores, std::vector<float>{static_cast<float>(c.ink)});
    }
}

// A bubble far off the page measures no ink: its score is minus its baseline.
TEST(ReadFields, BubbleOffThePage) {
    Template tmpl = base_template();
    Field field = make_field("disari", FieldKind::Choice, 1, 2, {"A", "B"}, 200.0f, 3, 4.5f);
    field.bubbles[1].x = -100.0f;
    tmpl.fields.push_back(field);
    DrawnSheet drawn(1);
    drawn.bubble(200.0f, mark_row(3), kFilled);
    const Result<SheetRead> read = read_fields(drawn.scan(), tmpl);
    ASSERT_TRUE(read) << read.error().full();
    const FieldRead& got = read->fields[0];
    EXPECT_EQ(got.bubbles[1].score, -4.5f);
    EXPECT_EQ(got.bubbles[1].x, -100.0f);
    EXPECT_EQ(got.bubbles[0].score, static_cast<float>(kFilled) - 4.5f);
}

// A bubble whose centre the scan's edge may have cut is not seen: the scan
// spans half a pixel past its first and last pixel centres, and a placement
// is sure to a pixel.
TEST(CentreMayLieOffScan, WithinAPixelOfAnyEdge) {
    constexpr std::uint32_t kWidth = 1587;
    constexpr std::uint32_t kHeight = 2245;
    const struct {
        const char* name;
        PointF centre;
        bool off;
    } cases[] = {
        {"well inside", {800.0f, 1100.0f}, false},
        {"a pixel and a half inside the right edge", {1585.0f, 1100.0f}, false},
        {"on the last column", {1586.0f, 1100.0f}, true},
        {"past the right edge", {1590.0f, 1100.0f}, true},
        {"a pixel and a half inside the left edge", {1.0f, 1100.0f}, false},
        {"on the first column", {0.0f, 1100.0f}, true},
        {"past the top edge", {800.0f, -3.0f}, true},
        {"on the last row", {800.0f, 2244.0f}, true},
        {"a pixel and a half inside the bottom edge", {800.0f, 2243.0f}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(centre_may_lie_off_scan(c.centre, kWidth, kHeight), c.off) << c.name;
}

TEST(ReadFields, AlignmentErrorIsReturnedUnchanged) {
    Template tmpl = sheet_template();
    DrawnSheet drawn(1);
    draw_template(drawn, tmpl);
    PreparedScan scan = drawn.scan();
    scan.timing.marks.resize(4);  // too few marks to pair
    const Result<SheetRead> read = read_fields(scan, tmpl);
    ASSERT_FALSE(read);
    const Result<MarkMap> aligned = align_marks(scan, tmpl);
    ASSERT_FALSE(aligned);
    EXPECT_EQ(read.error(), aligned.error());
    EXPECT_EQ(read.error().message(), "zamanlama işaretleri şablonla eşleşmedi");
}

TEST(ReadFields, AlignmentStillRunsWithoutFields) {
    const Template tmpl = base_template();
    DrawnSheet drawn(1);
    PreparedScan scan = drawn.scan();
    scan.timing.marks.resize(4);
    const Result<SheetRead> read = read_fields(scan, tmpl);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), "zamanlama işaretleri şablonla eşleşmedi");
}

// Templates whose cells cannot be formed are refused, not read.
TEST(ReadFields, RefusesUnreadableTemplates) {
    const auto broken = [](auto change) {
        Template tmpl = base_template();
        tmpl.fields.push_back(make_field("alan", FieldKind::Columns, 2, 3, {"0", "1"}, 100.0f, 0, 0.0f));
        change(tmpl.fields.back());
        return tmpl;
    };
    const struct {
        const char* name;
        Template tmpl;
        const char* message;
    } cases[] = {
        {"column without bubble", broken([](Field& f) { std::erase_if(f.bubbles, [](const Bubble& b) { return b.col == 2; }); }),
         "deneme: alan: kabarcığı olmayan hücre var"},
        {"more columns than bubbles", broken([](Field& f) { f.cols = 1'000'000'000'000; }),
         "deneme: alan: kabarcığı olmayan hücre var"},
        {"answer row without bubble",
         broken([](Field& f) {
             f.kind = FieldKind::Answers;
             f.values = {"A", "B", "C"};
             f.rows = 3;
         }),
         "deneme: alan: kabarcığı olmayan hücre var"},
        {"choice without bubbles", broken([](Field& f) {
             f.kind = FieldKind::Choice;
             f.bubbles.clear();
         }),
         "deneme: alan: kabarcığı olmayan hücre var"},
        {"value index beyond values", broken([](Field& f) { f.values = {"0"}; }),
         "deneme: alan: kabarcığın karşılığı olan seçenek yok"},
    };
    for (const auto& c : cases) {
        DrawnSheet drawn(1);
        const Result<SheetRead> read = read_fields(drawn.scan(), c.tmpl);
        ASSERT_FALSE(read) << c.name;
        EXPECT_EQ(read.error().message(), c.message) << c.name;
    }
}

// A fold's crease along a row of answers darkens its empty rings as much as a
// faint mark: they are judged against the paper beside them, and the page
// reads as it would unfolded, the faint mark on the crease included.
TEST(ReadFields, CreaseAlongARowReadsAsUnfolded) {
    constexpr double kDepth = 0.35;
    constexpr double kSigma = 5.0;
    // How far a shaded bubble's score may lie from its score unfolded.
    constexpr float kScoreTolerance = 4.0f;
    const Template tmpl = sheet_template();
    const Field& answers = tmpl.fields[3];
    for (const int scale : {1, 2}) {
        DrawnSheet unfolded(scale);
        draw_template(unfolded, tmpl);
        const Result<SheetRead> reference = read_fields(unfolded.scan(), tmpl);
        ASSERT_TRUE(reference) << reference.error().full();
        // Question 7 (the faint "D") and question 8 (blank).
        for (const std::uint64_t row : {2u, 3u}) {
            SCOPED_TRACE("scale " + std::to_string(scale) + ", row " + std::to_string(row));
            DrawnSheet folded(scale);
            draw_template(folded, tmpl);
            folded.crease(answers.bubbles[row * answers.cols].y, kDepth, kSigma);
            const Result<SheetRead> read = read_fields(folded.scan(), tmpl);
            ASSERT_TRUE(read) << read.error().full();
            EXPECT_EQ(read->threshold, reference->threshold);
            for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
                const FieldRead& got = read->fields[f];
                const FieldRead& want = reference->fields[f];
                ASSERT_EQ(got.cells.size(), want.cells.size());
                for (std::size_t c = 0; c < got.cells.size(); ++c) {
                    EXPECT_EQ(got.cells[c].status, want.cells[c].status) << got.name << " cell " << c;
                    EXPECT_EQ(got.cells[c].value, want.cells[c].value) << got.name << " cell " << c;
                }
                for (std::size_t i = 0; i < got.bubbles.size(); ++i)
                    EXPECT_NEAR(got.bubbles[i].score, want.bubbles[i].score, kScoreTolerance)
                        << got.name << " bubble " << i;
            }
        }
    }
}

// A page without any print reads blank everywhere.
TEST(ReadFields, BlankPageReadsBlank) {
    const Template tmpl = sheet_template();
    DrawnSheet drawn(1);
    const Result<SheetRead> read = read_fields(drawn.scan(), tmpl);
    ASSERT_TRUE(read) << read.error().full();
    for (const FieldRead& field : read->fields) {
        for (const Cell& cell : field.cells) EXPECT_EQ(cell.status, CellStatus::Blank) << field.name;
    }
}

// ---------------------------------------------------------------- a fill beside its bubble

// A row of printed rings on white paper, pencil drawn over it, and the
// bubbles measured where the rings are.
class BesideRow {
public:
    static constexpr float kRadius = 10.0f;
    static constexpr float kPitch = 2.4f * kRadius;
    static constexpr std::size_t kBubbles = 4;
    static constexpr float kTop = 40.0f;
    static constexpr float kLeft = 40.0f;

    explicit BesideRow(float ring_width) : page_(160, 80) {
        for (std::size_t i = 0; i < kBubbles; ++i) {
            const float cx = centre_x(i);
            paint([&](float x, float y) { return std::abs(std::hypot(x - cx, y - kTop) - kRadius) <= ring_width / 2.0f; },
                  255);
        }
    }
    static float centre_x(std::size_t i) { return kLeft + kPitch * static_cast<float>(i); }

    // A disc of pencil, radius in radii, at (dx, dy) radii from bubble `i`.
    void disc(std::size_t i, float dx, float dy, float share, std::uint8_t ink) {
        const float cx = centre_x(i) + dx * kRadius;
        const float cy = kTop + dy * kRadius;
        paint([&](float x, float y) { return std::hypot(x - cx, y - cy) <= share * kRadius; }, ink);
    }
    // A stroke of handwriting, `width` pixels wide, along the row at `dy`
    // radii below the middle of bubble `i`, from a radius before it to a radius past it.
    void stroke(std::size_t i, float dy, float width, std::uint8_t ink) {
        const float cx = centre_x(i);
        paint([&](float x, float y) {
            return std::abs(x - cx) <= kRadius && std::abs(y - (kTop + dy * kRadius)) <= width / 2.0f;
        }, ink);
    }

    std::vector<BubbleRead> measured() const {
        std::vector<BubbleRead> bubbles;
        for (std::size_t i = 0; i < kBubbles; ++i) {
            const float x = centre_x(i);
            bubbles.push_back({0, i, x, kTop, disc_ink(page_.view(), x, kTop, 0.6f * kRadius)});
        }
        return bubbles;
    }
    RgbView view() const { return page_.view(); }

private:
    template <typename Inside>
    void paint(Inside inside, std::uint8_t ink) {
        for (std::uint32_t y = 0; y < page_.height; ++y)
            for (std::uint32_t x = 0; x < page_.width; ++x) {
                if (!inside(static_cast<float>(x), static_cast<float>(y))) continue;
                std::uint8_t* p = page_.at(x, y);
                const auto gray = static_cast<std::uint8_t>(std::min<int>(p[0], 255 - ink));
                p[0] = p[1] = p[2] = gray;
            }
    }
    RgbImage page_;
};

TEST(FillBeside, AFillOffItsRingIsSeenBesideTheBubbleNearestIt) {
    const struct {
        const char* name;
        float ring_width;  // pixels: 2 printed, 4 a dark copy's spread toner
        std::function<void(BesideRow&)> draw;
        float threshold;
        bool beside;
    } cases[] = {
        {"nothing drawn", 2.0f, [](BesideRow&) {}, 60.0f, false},
        {"a dark copy's thick rings at the least threshold", 4.0f, [](BesideRow&) {}, kMinThreshold, false},
        {"a fill a radius along the row", 2.0f, [](BesideRow& r) { r.disc(1, 1.0f, 0.0f, 0.9f, 200); }, 90.0f, true},
        {"a fill a radius above", 2.0f, [](BesideRow& r) { r.disc(1, 0.0f, -1.1f, 0.9f, 200); }, 90.0f, true},
        {"a fill off along and across", 2.0f, [](BesideRow& r) { r.disc(1, -0.8f, 0.6f, 0.9f, 200); }, 90.0f, true},
        {"a light hand's fill a radius off, light fills' threshold", 2.0f,
         [](BesideRow& r) { r.disc(1, 0.0f, 1.0f, 0.9f, 105); }, 45.0f, true},
        {"a light hand's fill a radius off, dark fills' threshold", 2.0f,
         [](BesideRow& r) { r.disc(1, 0.0f, 1.0f, 0.9f, 80); }, 90.0f, false},
        {"the next bubble filled on its ring", 2.0f, [](BesideRow& r) { r.disc(2, 0.0f, 0.0f, 0.9f, 200); }, 60.0f,
         false},
        {"a fill two radii off, beyond its reach", 2.0f, [](BesideRow& r) { r.disc(1, 0.0f, 2.2f, 0.9f, 200); },
         60.0f, false},
        {"a stray dot between the rows", 2.0f, [](BesideRow& r) { r.disc(1, 1.2f, 1.2f, 0.3f, 230); }, 60.0f, false},
        {"a stroke of handwriting under the bubble", 2.0f, [](BesideRow& r) { r.stroke(1, 0.9f, 3.0f, 200); }, 60.0f,
         false},
        {"a fill off its ring on a dark copy", 4.0f, [](BesideRow& r) { r.disc(1, 0.0f, 1.0f, 0.9f, 200); }, 90.0f,
         true},
    };
    for (const auto& c : cases) {
        BesideRow row(c.ring_width);
        c.draw(row);
        const std::vector<BubbleRead> bubbles = row.measured();
        EXPECT_EQ(fill_beside(row.view(), bubbles, 1, BesideRow::kRadius, c.threshold), c.beside) << c.name;
    }
}

}  // namespace
}  // namespace kavrin::omr
