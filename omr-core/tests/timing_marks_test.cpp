#include "omr/timing_marks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kavrin::omr {
namespace {

// ---------------------------------------------------------------- drawing

// A bar drawn on a test page: columns x .. x + w - 1, rows y .. y + h - 1.
struct Bar {
    std::uint32_t x, y, w, h;
};

void paint(RgbImage& page, const Bar& bar, std::uint8_t value) {
    for (std::uint32_t y = bar.y; y < bar.y + bar.h; ++y) {
        for (std::uint32_t x = bar.x; x < bar.x + bar.w; ++x) {
            std::uint8_t* p = page.at(x, y);
            p[0] = p[1] = p[2] = value;
        }
    }
}

// What detection measures of a black bar drawn on white, at least 3 pixels
// from any other print and from the page border: under the 5 x 5 mean a pixel
// is dark when at least 11 of its 25 window pixels are black. Every pixel of
// the bar has 12 or more, except its four corners with 9; every pixel outside
// has at most 10. So the box is the bar's, and the corners are missing.
MarkBox measured(const Bar& bar) {
    return {bar.x, bar.y, bar.x + bar.w - 1, bar.y + bar.h - 1, bar.w * bar.h - 4};
}

// A column of n bars of size w x h, the first at (x, y), each next one `pitch`
// rows lower and `step` columns to the right.
std::vector<Bar> column(std::uint32_t n, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
                        std::uint32_t pitch, std::uint32_t step = 0) {
    std::vector<Bar> bars;
    for (std::uint32_t k = 0; k < n; ++k) bars.push_back({x + step * k, y + pitch * k, w, h});
    return bars;
}

RgbImage page_with(std::uint32_t width, std::uint32_t height, const std::vector<Bar>& bars) {
    RgbImage page(width, height, 255);
    for (const Bar& bar : bars) paint(page, bar, 0);
    return page;
}

bool near_any(const std::vector<Bar>& bars, std::int64_t x, std::int64_t y, std::int64_t margin) {
    for (const Bar& b : bars) {
        if (x >= std::int64_t{b.x} - margin && x < std::int64_t{b.x + b.w} + margin &&
            y >= std::int64_t{b.y} - margin && y < std::int64_t{b.y + b.h} + margin) {
            return true;
        }
    }
    return false;
}

// Scanner dirt that detection must see through without changing any
// measurement: paper grain of 250..255 on white, toner of 0..20 on the bars,
// single black pixels and 2 x 2 and 5 x 5 specks kept 4 pixels off the bars,
// and a dark scanner edge down the left border.
void dirty(RgbImage& page, const std::vector<Bar>& bars, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> grain(250, 255);
    std::uniform_int_distribution<int> toner(0, 20);
    for (std::uint32_t y = 0; y < page.height; ++y) {
        for (std::uint32_t x = 0; x < page.width; ++x) {
            std::uint8_t* p = page.at(x, y);
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(p[0] == 0 ? toner(random) : grain(random));
        }
    }
    std::vector<Bar> dirt{{0, 0, 4, page.height}};
    std::uniform_int_distribution<std::uint32_t> px(10, page.width - 10);
    std::uniform_int_distribution<std::uint32_t> py(5, page.height - 10);
    const std::uint32_t sizes[] = {1, 2, 5};
    for (int i = 0; i < 600; ++i) {
        const std::uint32_t size = sizes[i % 3];
        const Bar speck{px(random), py(random), size, size};
        if (near_any(bars, speck.x, speck.y, 4 + size)) continue;
        dirt.push_back(speck);
    }
    for (const Bar& d : dirt) paint(page, d, 0);
}

// ---------------------------------------------------------------- pure steps

TEST(TimingUnits, BandEndAndUnit) {
    const struct {
        std::uint32_t width, band_end;
        float unit;
    } cases[] = {
        {2480, 223, 1.0f}, {1240, 111, 0.5f}, {0, 0, 0.0f}, {11, 0, 11.0f / 2480.0f}, {12, 1, 12.0f / 2480.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(timing_band_end(c.width), c.band_end) << c.width;
        EXPECT_EQ(timing_unit(c.width), c.unit) << c.width;
    }
}

TEST(TimingShape, FilterAtWidth2480) {
    const auto filled = [](std::uint32_t w, std::uint32_t h) { return MarkBox{100, 50, 100 + w - 1, 50 + h - 1, w * h}; };
    const auto with_area = [](std::uint32_t w, std::uint32_t h, std::uint32_t area) {
        return MarkBox{100, 50, 100 + w - 1, 50 + h - 1, area};
    };
    const struct {
        const char* name;
        MarkBox box;
        float unit;
        bool candidate;
    } cases[] = {
        {"25 x 6 passes", filled(25, 6), 1.0f, true},
        {"24 x 6 is too narrow", filled(24, 6), 1.0f, false},
        {"25 x 5 is too low", filled(25, 5), 1.0f, false},
        {"91 x 20 is too wide", filled(91, 20), 1.0f, false},
        {"90 x 30 passes, both bounds inclusive", filled(90, 30), 1.0f, true},
        {"60 x 31 is too high", filled(60, 31), 1.0f, false},
        {"30 x 19 fails on aspect 1.58", filled(30, 19), 1.0f, false},
        {"25 x 15 passes on aspect 1.67", filled(25, 15), 1.0f, true},
        {"32 x 20 fails: aspect exactly 1.6 in f32", filled(32, 20), 1.0f, false},
        {"20 x 20 fails", filled(20, 20), 1.0f, false},
        {"fill exactly 0.6 fails", with_area(25, 6, 90), 1.0f, false},
        {"fill just above 0.6 passes", with_area(25, 6, 91), 1.0f, true},
        {"hollow outline of mark size fails", with_area(52, 16, 2 * 52 + 2 * 14), 1.0f, false},
        {"measured drawn bar 52 x 16 passes", measured({95, 322, 52, 16}), 1.0f, true},
        {"13 x 3 passes at half size", filled(13, 3), 0.5f, true},
        {"12 x 3 is too narrow at half size", filled(12, 3), 0.5f, false},
        {"26 x 8 passes at half size", filled(26, 8), 0.5f, true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_timing_mark_shape(c.box, c.unit), c.candidate) << c.name;
}

// A candidate box of 25 x 10 centred on (cx, cy); cx and cy whole or half.
MarkBox box_at(float cx, float cy) {
    const auto x0 = static_cast<std::uint32_t>(cx - 12.0f);
    const auto y0 = static_cast<std::uint32_t>(cy - 4.5f);
    const auto x1 = static_cast<std::uint32_t>(2.0f * cx) - x0;
    const auto y1 = static_cast<std::uint32_t>(2.0f * cy) - y0;
    return {x0, y0, x1, y1, (x1 - x0 + 1) * (y1 - y0 + 1)};
}

TEST(TimingColumnFilter, KeepsBoxesNearTheirNeighbourhoodMedian) {
    const MarkBox left = box_at(112.0f, 104.5f);
    const MarkBox right = box_at(152.0f, 104.5f);
    const MarkBox a = box_at(35.0f, 100.0f);
    const MarkBox b = box_at(50.0f, 110.0f);
    const MarkBox c = box_at(64.5f, 120.0f);
    const MarkBox top = box_at(50.0f, 104.5f);
    const MarkBox below150 = box_at(90.0f, 254.5f);
    const MarkBox below149 = box_at(90.0f, 253.5f);
    ASSERT_EQ(c.centre(), (PointF{64.5f, 120.0f}));
    const struct {
        const char* name;
        std::vector<MarkBox> sorted;
        float unit;
        std::vector<MarkBox> kept;
    } cases[] = {
        // The median of two values is the larger: the right box stays.
        {"pair at one height, 40 apart", {left, right}, 1.0f, {right}},
        {"same pair at half size, 80 units apart", {left, right}, 0.5f, {right}},
        // Median 50: 15 away is out, 14.5 away is in (both strict).
        {"column tolerance is strict", {a, b, c}, 1.0f, {b, c}},
        // 150 apart vertically: each box is its own neighbourhood.
        {"neighbourhood is strict", {top, below150}, 1.0f, {top, below150}},
        {"149 apart are neighbours", {top, below149}, 1.0f, {below149}},
        {"a lone box is its own median", {left}, 1.0f, {left}},
        {"nothing in, nothing out", {}, 1.0f, {}},
    };
    for (const auto& t : cases) EXPECT_EQ(keep_column_marks(t.sorted, t.unit), t.kept) << t.name;
}

// Header text reaching into the band makes a neighbourhood of its own above
// the column; the line through the whole column leaves it out.
TEST(TimingColumnLine, LeavesOutMarksOffTheWholeColumnsLine) {
    const auto column = [](float x, float slope, int count) {
        std::vector<MarkBox> marks;
        for (int k = 0; k < count; ++k) {
            const float y = 330.0f + 47.0f * static_cast<float>(k);
            marks.push_back(box_at(std::round(x + slope * y), y));
        }
        return marks;
    };
    const auto with = [](std::vector<MarkBox> marks, std::vector<MarkBox> more) {
        marks.insert(marks.end(), more.begin(), more.end());
        std::stable_sort(marks.begin(), marks.end(),
                         [](const MarkBox& a, const MarkBox& b) { return a.centre().y < b.centre().y; });
        return marks;
    };
    const std::vector<MarkBox> straight = column(121.0f, 0.0f, 20);
    const std::vector<MarkBox> turned = column(121.0f, 0.035f, 20);  // two degrees
    const std::vector<MarkBox> header = {box_at(196.0f, 105.0f), box_at(196.0f, 163.0f), box_at(196.0f, 224.0f)};
    const struct {
        const char* name;
        std::vector<MarkBox> marks;
        float unit;
        std::vector<MarkBox> kept;
    } cases[] = {
        {"a straight column stays whole", straight, 1.0f, straight},
        {"a column turned by two degrees stays whole", turned, 1.0f, turned},
        {"three header lines above the column", with(straight, header), 1.0f, straight},
        {"45 pixels right is 22.5 units at double size", with(straight, {box_at(166.0f, 1270.0f)}), 2.0f,
         with(straight, {box_at(166.0f, 1270.0f)})},
        {"a mark clipped by the left border, 13 right", with(straight, {box_at(134.0f, 1270.0f)}), 1.0f,
         with(straight, {box_at(134.0f, 1270.0f)})},
        {"a bar 60 right amid the column", with(straight, {box_at(181.0f, 1270.0f)}), 1.0f, straight},
        {"two marks always stay", {box_at(121.0f, 100.0f), box_at(300.0f, 200.0f)}, 1.0f,
         {box_at(121.0f, 100.0f), box_at(300.0f, 200.0f)}},
    };
    for (const auto& t : cases) EXPECT_EQ(keep_marks_on_line(t.marks, t.unit), t.kept) << t.name;
}

TEST(TimingColumnReach, AColumnWhoseMarksMayReachTheBandsEnd) {
    // Band columns 0..222 on a page 3508 rows tall; marks 47 wide.
    const auto column = [](float intercept, float slope) {
        TimingColumn c;
        c.marks = {box_at(intercept, 400.0f), box_at(intercept, 500.0f)};
        for (MarkBox& box : c.marks) box.x1 = box.x0 + 46;
        c.intercept = intercept;
        c.slope = slope;
        return c;
    };
    const struct {
        const char* name;
        TimingColumn column;
        bool may_reach;
    } cases[] = {
        {"a straight column well inside", column(121.0f, 0.0f), false},
        {"a straight column whose marks end on the band's last column", column(198.5f, 0.0f), true},
        {"a straight column whose marks end a column before it", column(197.5f, 0.0f), false},
        {"turned right: its bottom reaches the band's end", column(150.0f, 0.0175f), true},
        {"turned left: its top reaches the band's end", column(200.0f, -0.0175f), true},
        {"turned a little, well inside", column(121.0f, 0.0175f), false},
        {"no marks", TimingColumn{}, true},
    };
    for (const auto& t : cases) EXPECT_EQ(column_may_reach_band_end(t.column, 223, 3508), t.may_reach) << t.name;
}

TEST(TimingColumnContinued, TakesTheMarksBeyondTheBandOnTheColumnsLine) {
    const auto column = [](float x, float slope, int first, int count) {
        std::vector<MarkBox> marks;
        for (int k = first; k < first + count; ++k) {
            const float y = 330.0f + 47.0f * static_cast<float>(k);
            marks.push_back(box_at(std::round(x + slope * y), y));
        }
        return marks;
    };
    const auto with = [](std::vector<MarkBox> marks, const std::vector<MarkBox>& more) {
        marks.insert(marks.end(), more.begin(), more.end());
        std::stable_sort(marks.begin(), marks.end(),
                         [](const MarkBox& a, const MarkBox& b) { return a.centre().y < b.centre().y; });
        return marks;
    };
    // A column turned a degree, its last four marks beyond the band.
    const std::vector<MarkBox> in_band = column(180.0f, 0.0175f, 0, 16);
    const std::vector<MarkBox> beyond = column(180.0f, 0.0175f, 16, 4);
    const std::vector<MarkBox> first_two = {in_band[0], in_band[1]};
    const struct {
        const char* name;
        std::vector<MarkBox> marks;
        std::vector<MarkBox> beyond_band;
        float unit;
        std::vector<MarkBox> kept;
    } cases[] = {
        {"the column's end beyond the band", in_band, beyond, 1.0f, with(in_band, beyond)},
        {"nothing beyond the band", in_band, {}, 1.0f, in_band},
        {"header print 50 right of the column", in_band, {box_at(260.0f, 600.0f)}, 1.0f, in_band},
        {"a bar 16 right of the line", in_band, {box_at(196.0f + 0.0175f * 1300.0f, 1300.0f)}, 1.0f, in_band},
        {"a bar 14 right of the line", in_band, {box_at(194.0f + 0.0175f * 1300.0f, 1300.0f)}, 1.0f,
         with(in_band, {box_at(194.0f + 0.0175f * 1300.0f, 1300.0f)})},
        {"32 pixels right is 16 units at double size", in_band, {box_at(212.0f + 0.0175f * 1300.0f, 1300.0f)}, 2.0f,
         in_band},
        {"one mark found: no line to follow", {in_band[0]}, beyond, 1.0f, {in_band[0]}},
        {"two marks give the line", first_two, beyond, 1.0f, with(first_two, beyond)},
    };
    for (const auto& t : cases) EXPECT_EQ(marks_continuing_column(t.marks, t.beyond_band, t.unit), t.kept) << t.name;
}

TEST(TimingColumnFit, LineAndPitch) {
    const auto at_ys = [](std::vector<float> ys, float cx = 121.0f) {
        std::vector<MarkBox> marks;
        for (float y : ys) marks.push_back(box_at(cx, y));
        return marks;
    };
    std::vector<MarkBox> drifting;  // one pixel right every 100 rows
    for (int k = 0; k < 10; ++k) drifting.push_back(box_at(100.0f + float(k), 50.0f + 100.0f * float(k)));
    std::vector<MarkBox> one_row;  // every centre on one y
    for (int k = 0; k < 4; ++k) one_row.push_back(box_at(40.0f + 30.0f * float(k), 200.0f));

    const struct {
        const char* name;
        std::vector<MarkBox> marks;
        float pitch, slope, intercept;
    } cases[] = {
        {"vertical column", at_ys({100, 200, 300, 400}), 100.0f, 0.0f, 121.0f},
        {"drift of 1 per 100 rows", drifting, 100.0f, 0.01f, 99.5f},
        {"gaps 100, 100, 300", at_ys({0 + 50, 100 + 50, 200 + 50, 500 + 50}), 100.0f, 0.0f, 121.0f},
        {"gaps 300, 100, 100", at_ys({50, 350, 450, 550}), 100.0f, 0.0f, 121.0f},
        // Every gap within a quarter of the median (110): their mean.
        {"gaps 90, 100, 110, 120: their mean", at_ys({50, 140, 240, 350, 470}), 105.0f, 0.0f, 121.0f},
        // A pitch under 28 pixels (150 dpi) shown by the centres' whole and
        // half pixels as gaps of 28 and 27.5: their median (28) would put
        // the sixtieth mark 11 pixels low.
        {"gaps 28, 27.5, 28, 28, 27.5, 28, 28, 27.5", at_ys({10, 38, 65.5, 93.5, 121.5, 149, 177, 205, 232.5}),
         27.8125f, 0.0f, 121.0f},
        // A worn mark's gap of two pitches and a stray bar's short gaps are no pitch.
        {"gaps 50, 100, 50, 20, 30, 50", at_ys({50, 100, 200, 250, 270, 300, 350}), 50.0f, 0.0f, 121.0f},
        {"all centres on one y", one_row, 0.0f, 0.0f, 85.0f},
        {"a single mark", at_ys({300}), 0.0f, 0.0f, 121.0f},
    };
    for (const auto& c : cases) {
        const TimingColumn fitted = fit_timing_column(c.marks);
        EXPECT_EQ(fitted.marks, c.marks) << c.name;
        EXPECT_EQ(fitted.pitch, c.pitch) << c.name;
        EXPECT_FLOAT_EQ(fitted.slope, c.slope) << c.name;
        EXPECT_FLOAT_EQ(fitted.intercept, c.intercept) << c.name;
    }
}

TEST(PrintedCentreX, AMarkThePagesLeftEdgeCutKeepsTheWidestWholeMarksWidthFromItsRightEdge) {
    // Bars 25 pixels wide (x0 to x0 + 24) and 9 high, one every 40 rows.
    const auto bar = [](std::uint32_t x0, std::uint32_t x1, std::uint32_t row) {
        return MarkBox{x0, 40 * row, x1, 40 * row + 8, (x1 - x0 + 1) * 9};
    };
    struct Case {
        std::string name;
        std::vector<MarkBox> column;
        std::size_t asked;
        float centre_x;
    };
    const std::vector<MarkBox> whole = {bar(10, 34, 0), bar(8, 32, 1), bar(6, 30, 2)};
    const auto with = [&](std::vector<MarkBox> marks, MarkBox more) {
        marks.push_back(more);
        return marks;
    };
    const Case cases[] = {
        {"a mark clear of the edge: its box's centre", whole, 1, 20.0f},
        // Its right edge at 17: a bar of 25 whole pixels from -7 to 17.
        {"a mark cut to 18 pixels", with(whole, bar(0, 17, 3)), 3, 5.0f},
        {"a mark cut to a pixel", with(whole, bar(0, 0, 3)), 3, -12.0f},
        // The widest whole mark decides, not the column's usual one: a turn
        // measures marks a pixel wider or narrower.
        {"a wider whole mark", with(with(whole, bar(40, 65, 4)), bar(0, 17, 3)), 4, 4.5f},
        {"a mark at the edge as wide as the widest whole", with(whole, bar(0, 24, 3)), 3, 12.0f},
        // No whole width to go by: the mark the edge cut least gives it.
        {"every mark at the edge: the widest one's width", {bar(0, 20, 0), bar(0, 17, 1)}, 1, 7.0f},
        {"every mark at the edge, the widest asked", {bar(0, 20, 0), bar(0, 17, 1)}, 0, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TimingColumn column;
        column.marks = c.column;
        EXPECT_FLOAT_EQ(printed_centre_x(c.column[c.asked], column), c.centre_x);
    }
}

// A column turned across the page's left edge: bars 25 pixels wide and 9
// high, one every 40 rows, whose right edge moves 2 pixels left a pitch, so
// that from the tenth on the edge cuts them. The pieces beyond, narrower
// than a mark's shape, continue it.
TEST(MarksCutByLeftEdge, PiecesOnTheRightEdgesLineAtWholePitchesContinueTheColumn) {
    constexpr float kUnit = 1.0f;
    const auto right_edge = [](int k) { return static_cast<std::uint32_t>(40 - 2 * k); };
    const auto piece = [&](int k, std::uint32_t x1, std::uint32_t height = 9, int down = 0) {
        const auto y0 = static_cast<std::uint32_t>(40 * k + down);
        return MarkBox{0, y0, x1, y0 + height - 1, (x1 + 1) * height};
    };
    const auto bars = [&](int count) {
        std::vector<MarkBox> marks;
        for (int k = 0; k < count; ++k) {
            const std::uint32_t x1 = right_edge(k);
            const std::uint32_t x0 = x1 >= 24 ? x1 - 24 : 0;
            marks.push_back({x0, static_cast<std::uint32_t>(40 * k), x1, static_cast<std::uint32_t>(40 * k + 8),
                             (x1 - x0 + 1) * 9});
        }
        return marks;
    };
    MarkBox sparse = piece(10, right_edge(10));
    sparse.area /= 3;
    struct Case {
        std::string name;
        int column_marks;
        std::vector<MarkBox> pieces;
        std::size_t marks;
        int worn = -1;  // a mark of the column worn away
    };
    const Case cases[] = {
        {"pieces at each pitch on the line", 10,
         {piece(10, right_edge(10)), piece(11, right_edge(11)), piece(12, right_edge(12))}, 13},
        {"a piece three pixels wide", 10, {piece(19, right_edge(19))}, 11},
        {"a sliver one pixel wide: a scanner's border shadow as often", 10, {piece(20, right_edge(20))}, 10},
        {"a piece whose right edge lies off the line: other print", 10, {piece(10, right_edge(10) + 8)}, 10},
        {"a pencil disc at the edge, twice a mark's height", 10, {piece(10, right_edge(10), 20)}, 10},
        {"a piece half a pitch off the column's pitch", 10, {piece(10, right_edge(10), 9, 20)}, 10},
        {"a piece where a mark already lies", 10, {piece(9, right_edge(9), 9, 3)}, 10},
        {"a piece a third filled", 10, {sparse}, 10},
        {"a column clear of the edge takes no piece", 8, {piece(10, right_edge(10))}, 8},
        // Ink from the edge to where a whole mark ends, in a worn mark's place.
        {"a piece where the bar would lie whole", 10, {piece(3, right_edge(3))}, 9, 3},
        {"a piece in a worn mark's place where the edge cuts it", 10, {piece(9, right_edge(9))}, 10, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MarkBox> bars_left = bars(c.column_marks);
        if (c.worn >= 0) bars_left.erase(bars_left.begin() + c.worn);
        const TimingColumn column = fit_timing_column(bars_left);
        const std::vector<MarkBox> marks = marks_cut_by_left_edge(column, c.pieces, kUnit);
        EXPECT_EQ(marks.size(), c.marks);
        EXPECT_TRUE(std::is_sorted(marks.begin(), marks.end(), [](const MarkBox& a, const MarkBox& b) {
            return a.centre().y < b.centre().y;
        }));
    }
}

// A column of bars 25 pixels wide and 9 high, one every 40 rows, in which a
// heavy pencil disc filled against one bar joined it into a blot of no
// mark's shape.
TEST(BarsJoinedToOtherInk, ABarsLeftHalfShowsItInABlot) {
    constexpr std::uint32_t kLeft = 10, kWidth = 25, kHeight = 9, kPitch = 40;
    struct Blot {
        int bar;                  // the bar's place in the column
        float disc_x;             // the disc's centre across
        std::uint32_t down = 0;   // the blot moved down, pixels
        bool bar_printed = true;  // false: a mark worn away, the disc alone
    };
    struct Case {
        std::string name;
        Blot blot;
        int bars;  // bars of the column, the blot's place among them
        std::size_t marks;
    };
    const Case cases[] = {
        {"a disc against the bar's right end", {4, 40.0f}, 9, 9},
        {"a disc over the bar's middle hides its rows", {4, 22.0f}, 9, 8},
        {"a disc alone where a bar wore away", {4, 30.0f, 0, false}, 9, 8},
        {"a bar and disc beyond the column's last mark", {8, 40.0f}, 9, 8},
        {"a bar half a pitch off the column's pitch", {4, 40.0f, 20}, 9, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteMap mask(80, kPitch * 10, 0);
        const auto fill = [&](std::uint32_t x, std::uint32_t y) { mask.bytes[std::size_t{y} * mask.width + x] = 1; };
        std::vector<MarkBox> marks;
        for (int k = 0; k < c.bars; ++k) {
            if (k == c.blot.bar) continue;
            const std::uint32_t y0 = 10 + kPitch * static_cast<std::uint32_t>(k);
            for (std::uint32_t y = y0; y < y0 + kHeight; ++y)
                for (std::uint32_t x = kLeft; x < kLeft + kWidth; ++x) fill(x, y);
            marks.push_back({kLeft, y0, kLeft + kWidth - 1, y0 + kHeight - 1, kWidth * kHeight});
        }
        MarkBox blot{1000, 1000, 0, 0, 0};
        const auto blot_pixel = [&](std::uint32_t x, std::uint32_t y) {
            fill(x, y);
            blot = {std::min(blot.x0, x), std::min(blot.y0, y), std::max(blot.x1, x), std::max(blot.y1, y),
                    blot.area + 1};
        };
        if (c.blot.bar_printed) {
            const std::uint32_t y0 = 10 + kPitch * static_cast<std::uint32_t>(c.blot.bar) + c.blot.down;
            for (std::uint32_t y = y0; y < y0 + kHeight; ++y)
                for (std::uint32_t x = kLeft; x < kLeft + kWidth; ++x) blot_pixel(x, y);
        }
        const float disc_y = 10.0f + static_cast<float>(kPitch * static_cast<std::uint32_t>(c.blot.bar) + c.blot.down) +
                             static_cast<float>(kHeight - 1) / 2.0f;
        for (std::uint32_t y = 0; y < mask.height; ++y)
            for (std::uint32_t x = 0; x < mask.width; ++x)
                if (std::hypot(static_cast<float>(x) - c.blot.disc_x, static_cast<float>(y) - disc_y) <= 12.0f)
                    blot_pixel(x, y);
        const TimingColumn column = fit_timing_column(marks);
        const std::vector<MarkBox> found = bars_joined_to_other_ink(column, mask, std::vector<MarkBox>{blot});
        EXPECT_EQ(found.size(), c.marks);
        if (found.size() == marks.size() + 1) {
            const MarkBox& bar = found[static_cast<std::size_t>(c.blot.bar)];
            EXPECT_EQ(bar.x0, kLeft);
            EXPECT_EQ(bar.width(), kWidth);
            EXPECT_EQ(bar.height(), kHeight);
        }
    }
}

// The line of a column running off the page's left edge follows the bars as
// printed, not the boxes the edge left of them: their centres would move at
// half the column's turn.
TEST(FitTimingColumn, AColumnRunningOffTheLeftEdgeKeepsItsTurn) {
    std::vector<MarkBox> marks;
    for (std::uint32_t k = 0; k < 12; ++k) {
        const std::uint32_t x1 = 40 - 2 * k;
        const std::uint32_t x0 = x1 >= 24 ? x1 - 24 : 0;
        marks.push_back({x0, 40 * k, x1, 40 * k + 8, (x1 - x0 + 1) * 9});
    }
    const TimingColumn column = fit_timing_column(marks);
    EXPECT_NEAR(column.slope, -2.0f / 40.0f, 1e-4f);
    EXPECT_NEAR(column.intercept, 40.5f - 12.5f + 2.0f * 4.0f / 40.0f, 1e-3f);
}

TEST(ColumnLineFit, LeastSquaresXOnY) {
    const struct {
        const char* name;
        std::vector<PointF> points;
        float slope, intercept;
    } cases[] = {
        {"vertical", {{10.0f, 0.0f}, {10.0f, 50.0f}, {10.0f, 100.0f}}, 0.0f, 10.0f},
        // x = 2 + y / 4, exact in f32.
        {"leaning right", {{2.0f, 0.0f}, {3.0f, 4.0f}, {4.0f, 8.0f}, {5.0f, 12.0f}}, 0.25f, 2.0f},
        {"leaning left", {{20.0f, 10.0f}, {10.0f, 20.0f}}, -1.0f, 30.0f},
        // Residuals +1, -1, +1 around x = 5: the slope is the least-squares one, 0.
        {"scattered about a vertical", {{6.0f, 0.0f}, {4.0f, 10.0f}, {6.0f, 20.0f}}, 0.0f, 16.0f / 3.0f},
        {"all on one y: no slope, mean x", {{1.0f, 7.0f}, {5.0f, 7.0f}}, 0.0f, 3.0f},
        {"one point", {{8.5f, 3.0f}}, 0.0f, 8.5f},
    };
    for (const auto& c : cases) {
        const ColumnLine line = fit_column_line(c.points);
        EXPECT_EQ(line.slope, c.slope) << c.name;
        EXPECT_EQ(line.intercept, c.intercept) << c.name;
    }
}

// ---------------------------------------------------------------- detection on drawn pages

// Pages at 150 dpi (width 1240, size unit 0.5, band columns 0..110): marks of
// 26 x 8 (52 x 16 at 300 dpi) at x = 47, every 50 rows from y = 80.
constexpr std::uint32_t kWidth = 1240;
constexpr std::uint32_t kHeight = 720;

// Print right of the band that detection must not look at: bubbles and text lines.
std::vector<Bar> body_print() {
    std::vector<Bar> print;
    for (std::uint32_t k = 0; k < 12; ++k) {
        print.push_back({200, 78 + 50 * k, 30, 12});
        print.push_back({260, 78 + 50 * k, 400, 4});
    }
    return print;
}

struct Drawn {
    const char* name;
    std::uint32_t width, height;
    std::vector<Bar> marks;   // drawn and expected back, top to bottom
    std::vector<Bar> others;  // drawn, not expected
    bool dirty;
    float pitch, slope, intercept;
};

TEST(DetectTimingMarks, FindsDrawnColumns) {
    const std::vector<Bar> straight = column(12, 47, 80, 26, 8, 50);
    const std::vector<Bar> slanted = column(12, 47, 80, 26, 8, 50, 3);
    // A stray bar between the first two marks, 33 pixels right of the column.
    const Bar stray{80, 105, 26, 8};
    const Drawn cases[] = {
        {"clean column", kWidth, kHeight, straight, body_print(), false, 50.0f, 0.0f, 59.5f},
        {"column on a dirty scan", kWidth, kHeight, straight, body_print(), true, 50.0f, 0.0f, 59.5f},
        {"stray bar off the column", kWidth, kHeight, straight, {stray}, true, 50.0f, 0.0f, 59.5f},
        // Three pixels right per 50 rows; the line through the first centre (59.5, 83.5).
        {"slanted column", kWidth, kHeight, slanted, {}, true, 50.0f, 0.06f, 59.5f - 0.06f * 83.5f},
        // 300 dpi: 52 x 16 bars at x = 95 every 100 rows; band columns 0..222.
        {"full size page", 2480, 1300, column(11, 95, 100, 52, 16, 100), {}, true, 100.0f, 0.0f, 120.5f},
        // Uneven gaps 40, 50, 60, 50, 60, 40, 50, 60, 50, each within a
        // quarter of their median: the pitch is their mean.
        {"uneven gaps",
         kWidth,
         kHeight,
         {{47, 40, 26, 8}, {47, 80, 26, 8}, {47, 130, 26, 8}, {47, 190, 26, 8}, {47, 240, 26, 8}, {47, 300, 26, 8},
          {47, 340, 26, 8}, {47, 390, 26, 8}, {47, 450, 26, 8}, {47, 500, 26, 8}},
         {},
         false,
         460.0f / 9.0f,
         0.0f,
         59.5f},
    };
    for (const auto& c : cases) {
        std::vector<Bar> all = c.marks;
        all.insert(all.end(), c.others.begin(), c.others.end());
        RgbImage page = page_with(c.width, c.height, all);
        if (c.dirty) dirty(page, all, 7);

        const Result<TimingColumn> found = detect_timing_marks(page.view());
        ASSERT_TRUE(found) << c.name << ": " << found.error().message();
        std::vector<MarkBox> expected;
        for (const Bar& bar : c.marks) expected.push_back(measured(bar));
        EXPECT_EQ(found->marks, expected) << c.name;
        EXPECT_EQ(found->pitch, c.pitch) << c.name;
        EXPECT_FLOAT_EQ(found->slope, c.slope) << c.name;
        EXPECT_NEAR(found->intercept, c.intercept, 1e-3f) << c.name;
    }
}

TEST(DetectTimingMarks, DarkMeansSmoothedGrayBelow150OrMidwayToTheBandsPaper) {
    // Bars of one flat gray on white. Black print is dark below 150. Where
    // even the band's darkest print is lighter (a faded copy's column), dark
    // is midway between that print and the paper: a pixel is dark when at
    // least 13 of its 25 window pixels lie on the bar, so the box is the
    // bar's and each corner loses itself and its two neighbours along the
    // edges. Print within 40 levels of the paper is no column.
    const struct {
        std::uint8_t gray;
        bool found;
    } cases[] = {{0, true}, {149, true}, {150, true}, {200, true}, {214, true}, {216, false}, {240, false}};
    const std::vector<Bar> bars = column(12, 47, 80, 26, 8, 50);
    for (const auto& c : cases) {
        RgbImage page(kWidth, kHeight, 255);
        for (const Bar& bar : bars) paint(page, bar, c.gray);
        const Result<TimingColumn> found = detect_timing_marks(page.view());
        if (!c.found) {
            ASSERT_FALSE(found) << int(c.gray);
            EXPECT_EQ(found.error().message(), "zamanlama işareti bulunamadı (0 aday)");
            continue;
        }
        ASSERT_TRUE(found) << int(c.gray) << ": " << found.error().message();
        ASSERT_EQ(found->marks.size(), bars.size());
        MarkBox faded = measured(bars.front());
        faded.area = bars.front().w * bars.front().h - 12;
        EXPECT_EQ(found->marks.front(), c.gray == 0 ? measured(bars.front()) : faded) << int(c.gray);
    }
}

TEST(DetectTimingMarks, MarksAtOneHeightKeepTheirLeftToRightOrder) {
    // At 300 dpi, a column of 51 x 16 bars centred on x = 120; in the sixth row
    // two bars of 26 x 16 side by side, 3 white columns apart, centred 14.5 to
    // either side of the column: both lie within 15 of the median x.
    std::vector<Bar> bars = column(11, 95, 100, 51, 16, 100);
    const Bar left{93, 600, 26, 16};
    const Bar right{122, 600, 26, 16};
    bars[5] = left;
    bars.insert(bars.begin() + 6, right);
    RgbImage page = page_with(2480, 1300, bars);
    dirty(page, bars, 13);
    const Result<TimingColumn> found = detect_timing_marks(page.view());
    ASSERT_TRUE(found) << found.error().message();
    std::vector<MarkBox> expected;
    for (const Bar& bar : bars) expected.push_back(measured(bar));
    EXPECT_EQ(found->marks, expected);
    EXPECT_EQ(found->pitch, 100.0f);
    EXPECT_EQ(found->slope, 0.0f);
    EXPECT_EQ(found->intercept, 120.0f);
}

TEST(DetectTimingMarks, FollowsMarksWhoseLeftEdgeLiesInTheBand) {
    // Band columns 0..110 at width 1240; components are followed to column
    // 155 (the widest mark, 45 pixels, beyond the band). Where the band
    // holds no column, marks beginning left of column 186 are (the blur
    // widens a bar by two columns).
    const struct {
        const char* name;
        std::vector<Bar> drawn;
        std::size_t found;             // marks of the column, if it is found
        std::optional<MarkBox> first;  // what the first mark measures
        std::string error;
    } cases[] = {
        {"bars crossing the band end, measured whole", column(10, 95, 80, 36, 8, 50), 10,
         MarkBox{95, 80, 130, 87, 36 * 8 - 4}, ""},
        {"bars ending at the band's last column", column(10, 85, 80, 26, 8, 50), 10,
         MarkBox{85, 80, 110, 87, 26 * 8 - 4}, ""},
        // Two columns right per mark: the last three begin beyond the band.
        {"a turned column running out of the band", column(13, 91, 80, 26, 8, 50, 2), 13,
         MarkBox{91, 80, 116, 87, 26 * 8 - 4}, ""},
        // A page whose band holds no column is searched to 15 % of the
        // width (column 186): a sheet printed small and off centre.
        {"bars wholly beyond the band", column(10, 112, 80, 36, 8, 50), 10, MarkBox{112, 80, 147, 87, 36 * 8 - 4},
         ""},
        {"bars crossing the widest band's end", column(10, 170, 80, 36, 8, 50), 10,
         MarkBox{170, 80, 205, 87, 36 * 8 - 4}, ""},
        {"bars beyond the widest band", column(10, 188, 80, 36, 8, 50), 0, std::nullopt,
         "zamanlama işareti bulunamadı (0 aday)"},
    };
    for (const auto& c : cases) {
        const RgbImage page = page_with(kWidth, kHeight, c.drawn);
        const Result<TimingColumn> found = detect_timing_marks(page.view());
        if (c.first) {
            ASSERT_TRUE(found) << c.name << ": " << found.error().message();
            ASSERT_EQ(found->marks.size(), c.found) << c.name;
            EXPECT_EQ(found->marks.front(), *c.first) << c.name;
        } else {
            ASSERT_FALSE(found) << c.name;
            EXPECT_EQ(found.error().message(), c.error) << c.name;
        }
    }
}

TEST(DetectTimingMarks, AGreySheetBesideTheScannersWhiteLidIsNoPrint) {
    // A grey copy (214) scanned with the white lid beside its left edge, its
    // column of faded bars (110) where the band ends: the band itself holds
    // too little of the bars for its darkest share, which the sheet's grey
    // would then be, and the whole sheet would read as print.
    const struct {
        const char* name;
        std::uint32_t sheet_from;  // first column of the grey sheet
        std::uint32_t bars_at;
    } cases[] = {
        {"bars crossing the band's end", 60, 108},
        {"bars inside the band", 60, 70},
        {"no lid beside the sheet", 0, 108},
    };
    for (const auto& c : cases) {
        RgbImage page(kWidth, kHeight, 255);
        paint(page, {c.sheet_from, 0, kWidth - c.sheet_from, kHeight}, 214);
        const std::vector<Bar> bars = column(12, c.bars_at, 80, 26, 8, 50);
        for (const Bar& bar : bars) paint(page, bar, 110);
        const Result<TimingColumn> found = detect_timing_marks(page.view());
        ASSERT_TRUE(found) << c.name << ": " << found.error().message();
        EXPECT_EQ(found->marks.size(), bars.size()) << c.name;
    }
}

TEST(DetectTimingMarks, PrintBeyondTheBandBesideTheMarksStaysApart) {
    // Marks crossing the band end with print three white columns to their
    // right: the smoothing leaves a column between them light, and the
    // marks keep their own boxes.
    std::vector<Bar> drawn = column(10, 95, 80, 36, 8, 50);
    for (std::uint32_t k = 0; k < 10; ++k) drawn.push_back({134, 80 + 50 * k, 40, 8});
    const RgbImage page = page_with(kWidth, kHeight, drawn);
    const Result<TimingColumn> found = detect_timing_marks(page.view());
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->marks.size(), 10u);
    EXPECT_EQ(found->marks.front(), (MarkBox{95, 80, 130, 87, 36 * 8 - 4}));
}

TEST(DetectTimingMarks, FailsWithoutAColumn) {
    // Ten bars of 30 x 10 at size unit 1, in two rows 60 apart: one
    // neighbourhood whose median x (120.5) is within 15 of one bar only.
    std::vector<Bar> grid;
    for (std::uint32_t k = 0; k < 5; ++k) {
        grid.push_back({6 + 40 * k, 100, 30, 10});
        grid.push_back({26 + 40 * k, 160, 30, 10});
    }
    std::vector<Bar> outlines;  // hollow frames of mark size, 3 pixels thick
    for (std::uint32_t k = 0; k < 12; ++k) {
        const std::uint32_t y = 80 + 50 * k;
        outlines.insert(outlines.end(), {{47, y, 52, 3}, {47, y + 13, 52, 3}, {47, y, 3, 16}, {96, y, 3, 16}});
    }
    const struct {
        const char* name;
        std::uint32_t width, height;
        std::vector<Bar> drawn;
        bool dirty;
        std::string error;
    } cases[] = {
        {"blank page", kWidth, kHeight, {}, false, "zamanlama işareti bulunamadı (0 aday)"},
        {"dirty page with print right of the band", kWidth, kHeight, body_print(), true,
         "zamanlama işareti bulunamadı (0 aday)"},
        {"nine marks", kWidth, kHeight, column(9, 47, 80, 26, 8, 50), true, "zamanlama işareti bulunamadı (9 aday)"},
        {"bars too small for marks", kWidth, kHeight, column(12, 47, 80, 11, 8, 50), false,
         "zamanlama işareti bulunamadı (0 aday)"},
        {"hollow outlines", kWidth, kHeight, outlines, false, "zamanlama işareti bulunamadı (0 aday)"},
        {"bars that do not line up", 2480, 400, grid, false, "zamanlama işareti bulunamadı (1 aday)"},
        {"empty page", 0, 0, {}, false, "zamanlama işareti bulunamadı (0 aday)"},
        {"page narrower than the band", 11, 500, {}, false, "zamanlama işareti bulunamadı (0 aday)"},
    };
    for (const auto& c : cases) {
        RgbImage page = page_with(c.width, c.height, c.drawn);
        if (c.dirty) dirty(page, c.drawn, 11);
        const Result<TimingColumn> found = detect_timing_marks(page.view());
        ASSERT_FALSE(found) << c.name;
        EXPECT_EQ(found.error().message(), c.error) << c.name;
        EXPECT_EQ(found.error().chain().size(), 1u) << c.name;
    }
}

TEST(DetectTimingMarks, TurnedColumnOfARotatedScan) {
    // The straight column drawn on a page rotated by 1.5 degrees about its
    // centre, with mottled print: centres move with the rotation, and the
    // column line leans by -tan(1.5 degrees).
    const double angle = 1.5 * 3.14159265358979323846 / 180.0;
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double ox = kWidth / 2.0;
    const double oy = kHeight / 2.0;
    const std::vector<Bar> bars = column(12, 47, 80, 26, 8, 50);
    RgbImage page(kWidth, kHeight, 255);
    std::mt19937 random(3);
    std::uniform_int_distribution<int> paper(200, 255);
    std::uniform_int_distribution<int> ink(0, 70);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        for (std::uint32_t x = 0; x < kWidth; ++x) {
            // The drawing's point that lands on this pixel's centre.
            const double dx = x + 0.5 - ox;
            const double dy = y + 0.5 - oy;
            const double sx = ox + c * dx + s * dy;
            const double sy = oy - s * dx + c * dy;
            bool on_bar = false;
            for (const Bar& b : bars) on_bar = on_bar || (sx >= b.x && sx < b.x + b.w && sy >= b.y && sy < b.y + b.h);
            std::uint8_t* p = page.at(x, y);
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(on_bar ? ink(random) : paper(random));
        }
    }
    const Result<TimingColumn> found = detect_timing_marks(page.view());
    ASSERT_TRUE(found) << found.error().message();
    ASSERT_EQ(found->marks.size(), bars.size());
    for (std::size_t k = 0; k < bars.size(); ++k) {
        // Drawn centre, carried by the rotation onto the page (pixel centres at +0.5).
        const double bx = bars[k].x + bars[k].w / 2.0 - ox;
        const double by = bars[k].y + bars[k].h / 2.0 - oy;
        const double px = ox + c * bx - s * by - 0.5;
        const double py = oy + s * bx + c * by - 0.5;
        EXPECT_NEAR(found->marks[k].centre().x, px, 1.0) << k;
        EXPECT_NEAR(found->marks[k].centre().y, py, 1.0) << k;
    }
    EXPECT_NEAR(found->slope, -std::tan(angle), 0.004);
    EXPECT_NEAR(found->pitch, 50.0, 1.0);
}

TEST(DetectTimingMarks, LeavesThePageUnchanged) {
    RgbImage page = page_with(kWidth, kHeight, column(12, 47, 80, 26, 8, 50));
    dirty(page, column(12, 47, 80, 26, 8, 50), 5);
    const PixelBytes before = page.pixels;
    const Result<TimingColumn> first = detect_timing_marks(page.view());
    const Result<TimingColumn> second = detect_timing_marks(page.view());
    EXPECT_EQ(page.pixels, before);
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(*first, *second);
}

}  // namespace
}  // namespace kavrin::omr
