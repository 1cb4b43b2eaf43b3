#include "omr/column_signature.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "alignment_fixtures.hpp"
#include "omr/timing_marks.hpp"

namespace kavrin::omr {
namespace {

using testing::fill_rect;
using testing::make_template;

TEST(ColumnSignature, CountPitchAndFirstMarkAsSharesOfTheWidth) {
    const Template tmpl = make_template(2400, 3441, 60.0f, {480.0f, 530.0f, 580.0f, 640.0f});
    const std::optional<ColumnSignature> of_template = template_column_signature(tmpl);
    ASSERT_TRUE(of_template);
    EXPECT_EQ(of_template->marks, 4u);
    EXPECT_FLOAT_EQ(of_template->pitch, 50.0f / 2400.0f);  // upper median of 50, 50, 60
    EXPECT_FLOAT_EQ(of_template->top, 0.2f);
    EXPECT_FLOAT_EQ(of_template->left, 0.025f);
    EXPECT_FALSE(template_column_signature(make_template(2400, 3441, 60.0f, {480.0f})));
    EXPECT_FALSE(template_column_signature(make_template(2400, 3441, 60.0f, {480.0f, 480.0f})));

    const TimingColumn timing = testing::column({248.0f, 298.0f, 348.0f}, 31.0f, 50.0f, 31.0f, 0.0f);
    const std::optional<ColumnSignature> of_page = page_column_signature(timing, 1240, 1754);
    ASSERT_TRUE(of_page);
    EXPECT_EQ(of_page->marks, 3u);
    EXPECT_FLOAT_EQ(of_page->pitch, 50.0f / 1240.0f);
    EXPECT_FLOAT_EQ(of_page->top, 0.2f);
    EXPECT_FLOAT_EQ(of_page->left, 0.025f);
    EXPECT_FALSE(page_column_signature(timing, 0, 1754));
}

TEST(SheetWidth, ThePagesOwnUnlessNarrowerThanA4ForItsHeight) {
    struct Case {
        std::string name;
        std::uint32_t width, height;
        float sheet;
    };
    const Case cases[] = {
        {"an A4 page at 150 dpi", 1240, 1754, 1240.0f},
        {"an A4 page at 300 dpi", 2480, 3508, 2480.0f},
        // A maker's own paper, 1.4 % narrower than A4, and the scan's unequal scales.
        {"a page 1.4 % narrower than A4", 1223, 1754, 1223.0f},
        {"a page 1.9 % narrower than A4", 1217, 1754, 1217.0f},
        {"a page wider than A4 (letter)", 1275, 1650, 1275.0f},
        // The scanner's edge cut the sheet's side: its height tells its width.
        {"an A4 page cut 2.5 % at its side", 1209, 1754, 1240.27f},
        {"an A4 page cut 6 % at its side", 1166, 1754, 1240.27f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(sheet_width(c.width, c.height), c.sheet, 0.01f);
    }
}

TEST(TurnedUpright, TheColumnsTurnUndoneAboutTheCentre) {
    const PointF centre{600.0f, 850.0f};
    // tan(1 degree): a column running 1.75 pixels across per 100 down.
    const float degree = std::tan(std::numbers::pi_v<float> / 180.0f);
    struct Case {
        std::string name;
        PointF point;
        float slope;
        PointF upright;
    };
    const Case cases[] = {
        {"an upright column: as it lies", {60.0f, 250.0f}, 0.0f, {60.0f, 250.0f}},
        {"the centre: as it lies", centre, degree, centre},
        // Its lower marks lie further right: the page turned so that the
        // column's top, up and left of the centre, moved left and down.
        {"up left of the centre, leaning right", {540.0f, 650.0f}, 0.05f,
         {600.0f - 60.0f / std::sqrt(1.0025f) + 200.0f * 0.05f / std::sqrt(1.0025f),
          850.0f - 60.0f * 0.05f / std::sqrt(1.0025f) - 200.0f / std::sqrt(1.0025f)}},
        {"a degree: 10 across per 573 down", {600.0f, 277.0f}, degree,
         {600.0f + 573.0f * std::sin(std::numbers::pi_v<float> / 180.0f),
          850.0f - 573.0f * std::cos(std::numbers::pi_v<float> / 180.0f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PointF upright = turned_upright(c.point, c.slope, centre);
        EXPECT_NEAR(upright.x, c.upright.x, 1e-3f);
        EXPECT_NEAR(upright.y, c.upright.y, 1e-3f);
    }
}

// A turned page's column: its first mark taken with the turn undone.
TEST(ColumnSignature, FirstMarkWithThePagesTurnUndone) {
    // Marks 50 apart leaning 0.02 across per pixel down, on a page 1240 x 1754.
    const TimingColumn timing = testing::column({248.0f, 298.0f, 348.0f}, 31.0f, 50.0f, 31.0f, 0.02f);
    const std::optional<ColumnSignature> of_page = page_column_signature(timing, 1240, 1754);
    ASSERT_TRUE(of_page);
    const PointF first = timing.marks.front().centre();
    const PointF upright = turned_upright(first, 0.02f, {620.0f, 877.0f});
    EXPECT_FLOAT_EQ(of_page->top, upright.y / 1240.0f);
    EXPECT_FLOAT_EQ(of_page->left, upright.x / 1240.0f);
    // Up and left of the centre, leaning right: further right and higher once upright.
    EXPECT_GT(upright.x, first.x + 10.0f);
    EXPECT_LT(upright.y, first.y - 10.0f);
}

TEST(SignatureMatches, SameCountPitchOfAPrintFirstMarkWhereThePrintPutsIt) {
    // A page 1.434 times as tall as wide; the pages below of no known height lie at the top.
    const ColumnSignature form{61, 0.0208f, 0.1427f, 0.0225f, 1.434f};
    struct Case {
        std::string name;
        ColumnSignature page;
        bool matches;
    };
    const Case cases[] = {
        {"the form's own", form, true},
        {"a mark more", {62, 0.0208f, 0.1427f, 0.0225f}, false},
        {"a mark fewer", {60, 0.0208f, 0.1427f, 0.0225f}, false},
        {"pitch 1.9 % longer", {61, 0.0208f * 1.019f, 0.1427f, 0.0225f}, true},
        {"pitch 2.5 % shorter: printed smaller", {61, 0.0208f * 0.975f, 0.1427f, 0.0225f}, true},
        // A copier set to 102 % whose feed stretches the copy 1.5 % along the column.
        {"pitch 3.5 % longer: a copy enlarged and stretched", {61, 0.0208f * 1.035f, 0.1427f, 0.0225f}, true},
        {"pitch 4.5 % longer", {61, 0.0208f * 1.045f, 0.1427f, 0.0225f}, false},
        // Printed smaller by a printer's margins, then copied fit to the page: 94 % of 94 %.
        {"pitch 11.6 % shorter: printed small, copied smaller", {61, 0.0208f * 0.884f, 0.1262f, 0.0199f}, true},
        {"pitch 16 % shorter", {61, 0.0208f * 0.84f, 0.1199f, 0.0189f}, false},
        // Printed at 93 %, centred on an A4 page: 4 % of the width lower, 3.5 % further right.
        {"printed at 93 %, centred", {61, 0.0208f * 0.93f, 0.1729f, 0.0559f, 1.414f}, true},
        {"printed at 93 %, from the top left corner", {61, 0.0208f * 0.93f, 0.1327f, 0.0209f, 1.414f}, true},
        {"printed at 93 %, 5 % of the width below its centred place", {61, 0.0208f * 0.93f, 0.2229f, 0.0559f, 1.414f},
         false},
        {"first mark 3.5 % of the width lower", {61, 0.0208f, 0.1777f, 0.0225f}, true},
        {"first mark 4.5 % of the width higher", {61, 0.0208f, 0.0977f, 0.0225f}, false},
        {"column 2.5 % of the width further right", {61, 0.0208f, 0.1427f, 0.0475f}, true},
        {"column 4 % of the width further right: printed 3 mm off centre, turned", {61, 0.0208f, 0.1427f, 0.0625f}, true},
        {"column 5 % of the width further right", {61, 0.0208f, 0.1427f, 0.0725f}, false},
        // Off down and across at once: a sheet moved by one distance, which
        // reaches both tolerances together only beyond each.
        {"first mark 3 % lower, column 2 % further right", {61, 0.0208f, 0.1727f, 0.0425f}, true},
        {"first mark 3.6 % higher, column 3.2 % further right", {61, 0.0208f, 0.1067f, 0.0545f}, false},
        {"first mark 3.6 % lower, column 3.2 % further right", {61, 0.0208f, 0.1787f, 0.0545f}, false},
        {"printed at 94 %, centred, then 3.5 % lower and 3 % right",
         {61, 0.0208f * 0.94f, 0.2021f, 0.0812f, 1.414f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signature_matches(c.page, form), c.matches);
    }
}

TEST(SignaturesAlike, SameCountAndOnePrintedAsTheOtherWithinTwiceTheTolerances) {
    // The two installed columns of 54 marks: one pitch to 0.75 %, first marks 14.5 % of the width apart.
    const ColumnSignature low{54, 0.02085f, 0.2913f, 0.0240f};
    const ColumnSignature high{54, 0.02070f, 0.1458f, 0.0571f};
    struct Case {
        std::string name;
        ColumnSignature a, b;
        bool alike;
    };
    const Case cases[] = {
        {"one column", low, low, true},
        {"one count and pitch, first marks far apart", low, high, false},
        {"counts one apart", low, {55, 0.02085f, 0.2913f, 0.0240f}, false},
        {"first marks 7.5 % apart", low, {54, 0.02085f, 0.2163f, 0.0240f}, true},
        {"first marks 8.5 % apart", low, {54, 0.02085f, 0.2063f, 0.0240f}, false},
        {"pitches 3.5 % apart", low, {54, 0.02085f * 1.035f, 0.2913f, 0.0240f}, true},
        {"pitches 4.5 % apart: one printed smaller", low, {54, 0.02085f * 1.045f, 0.2913f, 0.0240f}, true},
        {"pitches 25 % apart", low, {54, 0.02085f * 1.25f, 0.2913f, 0.0240f}, false},
        {"columns 5.5 % apart across", low, {54, 0.02085f, 0.2913f, 0.0790f}, true},
        {"columns 8.5 % apart across", low, {54, 0.02085f, 0.2913f, 0.1090f}, true},
        {"columns 9.5 % apart across", low, {54, 0.02085f, 0.2913f, 0.1190f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(signatures_alike(c.a, c.b), c.alike);
        EXPECT_EQ(signatures_alike(c.b, c.a), c.alike);
    }
}

TEST(CloserWithAnEndMarkGone, AColumnOfAMarkMoreNearerWithItsFirstOrLastGoneAndNotAlikeTheMatchedOnes) {
    // Columns as shares of the width: 65 marks a 48th of it apart from near
    // the sheet's top, and 66 marks 9.5 % closer from lower down (a page of
    // the one printed at 91.3 % shows the other's pitch); 60 marks, and 61
    // beginning a pitch higher, of one pitch and place but for 0.4 %.
    const ColumnSignature of65{65, 0.020758f, 0.037708f, 0.02125f, 1.43375f};
    const ColumnSignature of66{66, 0.018952f, 0.133065f, 0.048790f, 1.414516f};
    const ColumnSignature of60{60, 0.020744f, 0.167292f, 0.018542f, 1.43375f};
    const ColumnSignature of61{61, 0.020810f, 0.142708f, 0.021042f, 1.43375f};
    struct Case {
        std::string name;
        ColumnSignature page, matched, other;
        bool closer;
    };
    const Case cases[] = {
        // The 66 marks' last gone, printed whole, turned and moved a little:
        // the 65 marks' print at 91.3 % puts its first mark only at the edge
        // of the tolerances.
        {"66 without its last, against 65 at the edge", {65, 0.01896f, 0.1268f, 0.0620f, 1.4150f}, of65, of66, true},
        // Nearer where the 65 marks' print puts it than the 66 marks' could.
        {"nearer the matched column's place", {65, 0.01896f, 0.1050f, 0.0620f, 1.4150f}, of65, of66, false},
        // Its first gone: its first mark left lies a pitch lower, beyond
        // the 65 marks' reach: no match to doubt.
        {"66 without its first: no match", {65, 0.018952f, 0.1520f, 0.0488f, 1.4145f}, of65, of66, false},
        {"a pitch the other's print does not allow", {65, 0.01896f, 0.1268f, 0.0620f, 1.4150f}, of65,
         {66, 0.0175f, 0.133065f, 0.048790f, 1.414516f}, false},
        {"the other of two marks more", {64, 0.01896f, 0.1268f, 0.0620f, 1.4150f}, {64, 0.020758f, 0.037708f,
         0.02125f, 1.43375f}, of66, false},
        // 61 without its first lies where 60 does: the place cannot tell them, the count does.
        {"61 without its first against 60", {60, 0.020810f * 0.97f, 0.158660f, 0.020410f, 1.4145f}, of60, of61,
         false},
        {"60 printed at 97 % against 61", {60, 0.020744f * 0.97f, 0.162273f, 0.017986f, 1.4145f}, of60, of61, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(closer_with_an_end_mark_gone(c.page, c.matched, c.other), c.closer);
    }
}

// A page of 20 bars 30 x 8 pixels, 40 apart, the first from row `top` down.
RgbImage column_page(std::uint32_t top = 200) {
    RgbImage page(1240, 1754);
    for (std::uint32_t k = 0; k < 20; ++k) fill_rect(page, 20, top + 40 * k, 49, top + 7 + 40 * k);
    return page;
}

// A page of 20 bars 18 x 3 pixels, 40 apart, the first from row 200 down:
// a column's marks as a scan at 150 dpi shows them.
constexpr std::uint8_t kLowGray = 60;
RgbImage low_resolution_column_page() {
    RgbImage page(1240, 1754);
    for (std::uint32_t k = 0; k < 20; ++k) fill_rect(page, 20, 200 + 40 * k, 37, 202 + 40 * k, kLowGray);
    return page;
}

// The bars of column_page (from row 200) with those numbered in `worn` drawn
// in `gray` (a mark faded below detection; 255: gone without a trace).
RgbImage column_page_worn(const std::vector<std::uint32_t>& worn, std::uint8_t gray) {
    RgbImage page = column_page();
    for (const std::uint32_t k : worn) fill_rect(page, 20, 200 + 40 * k, 49, 207 + 40 * k, gray);
    return page;
}

// A page of 30 bars 30 x 8 pixels, 40 apart from row 200 down, turned so
// that each lies a pixel right of the one above and the first 24 run off the
// page's left edge: most boxes are narrower than a bar, the first keeps 6
// pixels of its width, and the place of a mark above it 5.
RgbImage column_page_cut_by_left_edge() {
    RgbImage page(1240, 1754);
    for (std::uint32_t k = 0; k < 30; ++k) {
        const int left = -24 + static_cast<int>(k);
        fill_rect(page, static_cast<std::uint32_t>(std::max(left, 0)), 200 + 40 * k,
                  static_cast<std::uint32_t>(left + 29), 207 + 40 * k);
    }
    return page;
}

// A page of 20 bars 30 x 8 pixels, 40 apart from row 200 down, turned
// against the left edge so that the edge cuts every one of them, the first to
// 6 pixels and each next a pixel wider; the last bar `last_extra` pixels
// wider still (a bar of other print joined to it at the edge).
RgbImage column_page_cut_along_its_length(std::uint32_t last_extra = 0) {
    RgbImage page(1240, 1754);
    for (std::uint32_t k = 0; k < 20; ++k) {
        const std::uint32_t right = 5 + k + (k == 19 ? last_extra : 0);
        fill_rect(page, 0, 200 + 40 * k, right, 207 + 40 * k);
    }
    return page;
}

TEST(ColumnEnds, EndMarksOfTheColumnsSizeAndPaperOrThePagesEdgeOnePitchBeyond) {
    constexpr ColumnEnds kClosed{false, false};
    struct Case {
        std::string name;
        RgbImage page;
        std::optional<ColumnEnds> ends;
    };
    std::vector<Case> cases;
    cases.push_back({"bars with paper beyond both ends", column_page(), kClosed});
    RgbImage speck = column_page();
    fill_rect(speck, 33, 163, 35, 165, 0);  // a copier's speck where a mark above would lie
    cases.push_back({"a speck beyond an end", std::move(speck), kClosed});
    RgbImage faint_above = column_page();
    fill_rect(faint_above, 20, 160, 49, 167, 170);  // a mark faded to a third of the ink, below detection
    cases.push_back({"a faded mark above the first", std::move(faint_above), std::nullopt});
    RgbImage faint_below = column_page();
    fill_rect(faint_below, 20, 1000, 49, 1007, 170);
    cases.push_back({"a faded mark below the last", std::move(faint_below), std::nullopt});
    RgbImage fifth_above = column_page();
    fill_rect(fifth_above, 20, 160, 49, 167, 204);  // a mark faded to a fifth of the ink: a column a mark short
    cases.push_back({"a mark faded to a fifth above the first", std::move(fifth_above), std::nullopt});
    RgbImage fifth_below = column_page();
    fill_rect(fifth_below, 20, 1000, 49, 1007, 204);
    cases.push_back({"a mark faded to a fifth below the last", std::move(fifth_below), std::nullopt});
    RgbImage wide_first = column_page();
    fill_rect(wide_first, 20, 200, 61, 207, 0);  // a rule running into the first mark
    cases.push_back({"a first bar wider than the marks", std::move(wide_first), std::nullopt});
    RgbImage tall_last = column_page();
    fill_rect(tall_last, 20, 958, 49, 969, 0);
    cases.push_back({"a last bar taller than the marks", std::move(tall_last), std::nullopt});
    cases.push_back({"no room above the first mark: open", column_page(20), ColumnEnds{true, false}});
    cases.push_back({"room for two thirds of a mark above the first", column_page(38), kClosed});
    cases.push_back({"room for a sixth of a mark above the first: open", column_page(32), ColumnEnds{true, false}});
    cases.push_back({"no room below the last mark: open", column_page(1754 - 40 * 19 - 20), ColumnEnds{false, true}});
    RgbImage thin_first = column_page();
    fill_rect(thin_first, 20, 200, 49, 207, 255);
    fill_rect(thin_first, 24, 202, 45, 205, 60);  // a faded first mark the detection still found, thinner
    cases.push_back({"a thinner first mark a pitch above the next", std::move(thin_first), kClosed});
    RgbImage thin_beyond = column_page();
    fill_rect(thin_beyond, 20, 200, 49, 207, 255);
    fill_rect(thin_beyond, 24, 180, 45, 183, 60);  // a thinner bar a pitch and a half above the next
    cases.push_back({"a thinner bar a pitch and a half above the next mark", std::move(thin_beyond), std::nullopt});
    // At 150 dpi a mark is some 3 pixels high; its box measures a pixel more
    // where its edges fall between pixels.
    RgbImage low_first = low_resolution_column_page();
    fill_rect(low_first, 20, 199, 37, 202, 0);
    cases.push_back({"marks 3 pixels high, the first 4", std::move(low_first), kClosed});
    RgbImage low_last = low_resolution_column_page();
    fill_rect(low_last, 20, 960, 37, 963, 0);
    cases.push_back({"marks 3 pixels high, the last 4", std::move(low_last), kClosed});
    RgbImage low_tall_first = low_resolution_column_page();
    fill_rect(low_tall_first, 20, 198, 37, 202, 0);
    cases.push_back({"marks 3 pixels high, the first 5", std::move(low_tall_first), std::nullopt});
    RgbImage faint_at_edge = column_page(38);
    fill_rect(faint_at_edge, 20, 0, 49, 7, 170);  // a faded mark at the page's top edge
    cases.push_back({"a faded mark at the page's edge above the first", std::move(faint_at_edge), std::nullopt});
    // A column turned against the left edge: most of its marks cut there,
    // and the place a pitch above the first beside the page, not above it.
    cases.push_back({"marks cut by the left edge, the last whole, paper at the edge above the first",
                     column_page_cut_by_left_edge(), kClosed});
    RgbImage faint_beside = column_page_cut_by_left_edge();
    fill_rect(faint_beside, 0, 160, 4, 167, 170);  // the part on the page of a faded mark above the first
    cases.push_back({"marks cut by the left edge, a faded mark's part at the edge above the first",
                     std::move(faint_beside), std::nullopt});
    // Every mark cut, the last as wide as its neighbour and far wider than
    // the column's median cut width: the ends are the column's own.
    cases.push_back({"every mark cut by the left edge, wider down the column", column_page_cut_along_its_length(),
                     ColumnEnds{true, false}});
    cases.push_back({"every mark cut by the left edge, the last a third wider than its neighbour",
                     column_page_cut_along_its_length(8), std::nullopt});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<PreparedScan> scan = prepare_scan(c.page.view());
        ASSERT_TRUE(scan) << scan.error().message();
        const std::optional<ColumnEnds> ends = column_ends(*scan);
        ASSERT_EQ(ends.has_value(), c.ends.has_value());
        if (!ends) continue;
        EXPECT_EQ(ends->top_open, c.ends->top_open);
        EXPECT_EQ(ends->bottom_open, c.ends->bottom_open);
    }
}

TEST(CutLikeItsNeighbour, AnEndMarkTheLeftEdgeCutAsItsNeighbourWholePitchesAway) {
    constexpr float kColumnHeight = 8.0f;
    const auto cut = [](std::uint32_t width, std::uint32_t height = 8) {
        return MarkBox{0, 100, width - 1, 100 + height - 1, width * height};
    };
    const auto whole = [](std::uint32_t width) { return MarkBox{4, 100, 4 + width - 1, 107, width * 8}; };
    struct Case {
        std::string name;
        MarkBox mark, neighbour;
        float pitches;
        bool cut_alike;
    };
    const Case cases[] = {
        {"both cut, as wide, a pitch apart", cut(30), cut(29), 1.0f, true},
        {"both cut, as wide, two pitches apart (one worn between)", cut(11), cut(12), 2.1f, true},
        {"both cut, a third wider than the neighbour", cut(40), cut(29), 1.0f, false},
        {"both cut, a pitch and a half apart", cut(30), cut(29), 1.5f, false},
        {"both cut, half a pitch apart", cut(30), cut(29), 0.5f, false},
        {"both cut, twice the column's height", cut(30, 16), cut(29), 1.0f, false},
        {"the neighbour whole", cut(30), whole(30), 1.0f, false},
        {"the end mark whole", whole(30), cut(30), 1.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut_like_its_neighbour(c.mark, c.neighbour, kColumnHeight, c.pitches), c.cut_alike);
    }
}

TEST(WornMarksInside, GapsOfWholePitchesWhetherATraceOfAMarkShowsOrNot) {
    constexpr std::uint8_t kFaded = 170;  // a third of the ink, below detection
    constexpr std::uint8_t kGone = 255;
    struct Case {
        std::string name;
        std::vector<std::uint32_t> worn;
        std::uint8_t gray;
        std::size_t counted;
    };
    const Case cases[] = {
        {"every mark whole", {}, kFaded, 0},
        {"one mark faded inside", {10}, kFaded, 1},
        {"two marks faded side by side", {10, 11}, kFaded, 2},
        {"two marks faded apart", {5, 14}, kFaded, 2},
        // A drum takes a mark whole as often as it fades it: the gap's
        // whole pitches count it all the same.
        {"a mark gone without a trace", {10}, kGone, 1},
        {"two marks gone apart without a trace", {5, 14}, kGone, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbImage page = column_page_worn(c.worn, c.gray);
        const Result<PreparedScan> scan = prepare_scan(page.view());
        ASSERT_TRUE(scan) << scan.error().message();
        ASSERT_EQ(scan->timing.marks.size(), 20u - c.worn.size());
        EXPECT_EQ(worn_marks_inside(scan->timing), c.counted);
    }
}

// Gaps that span no whole number of pitches are no marks lost: a bar of
// other print on the column's line, or a mark moved, leaves them.
TEST(WornMarksInside, GapsOfNoWholeNumberOfPitchesCountNothing) {
    struct Case {
        std::string name;
        std::vector<float> centres;  // marks' centres down the column
        std::size_t counted;
    };
    const auto evenly = [](std::initializer_list<float> steps) {
        std::vector<float> centres{100.0f};
        for (const float step : steps) centres.push_back(centres.back() + step * 40.0f);
        return centres;
    };
    const Case cases[] = {
        {"even", evenly({1, 1, 1, 1, 1, 1}), 0},
        {"a gap of two pitches", evenly({1, 1, 2, 1, 1, 1}), 1},
        {"a gap of three pitches", evenly({1, 1, 3, 1, 1, 1}), 2},
        {"a gap a fifth over two pitches", evenly({1, 1, 2.2f, 1, 1, 1}), 1},
        {"a gap of one and a half pitches", evenly({1, 1, 1.5f, 1, 1, 1}), 0},
        {"a gap of two and a half pitches", evenly({1, 1, 2.5f, 1, 1, 1}), 0},
        {"a gap of two pitches and a third", evenly({1, 1, 2.34f, 1, 1, 1}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<MarkBox> marks;
        for (const float y : c.centres) {
            const auto top = static_cast<std::uint32_t>(y) - 4;
            marks.push_back(MarkBox{20, top, 49, top + 7, 240});
        }
        EXPECT_EQ(worn_marks_inside(fit_timing_column(std::move(marks))), c.counted);
    }
}

TEST(CouldHaveLostMarks, AColumnOfMoreMarksWithItsFirstWhereThePagesIsAfterMarksLostBeyondOpenEnds) {
    // A page's column of 60 marks a fiftieth of the width apart.
    const ColumnSignature page{60, 0.02f, 0.16f, 0.02f};
    constexpr ColumnEnds kClosed{false, false}, kTopOpen{true, false}, kBottomOpen{false, true}, kBothOpen{true, true};
    struct Case {
        std::string name;
        ColumnSignature other;
        ColumnEnds ends;
        bool could;
    };
    const Case cases[] = {
        {"one more mark, its first in place, the bottom open", {61, 0.02f, 0.15f, 0.02f}, kBottomOpen, true},
        {"the same with both ends closed", {61, 0.02f, 0.15f, 0.02f}, kClosed, false},
        {"the same with the top open only", {61, 0.02f, 0.15f, 0.02f}, kTopOpen, true},
        {"one more mark five pitches higher, the top open", {61, 0.02f, 0.06f, 0.02f}, kTopOpen, false},
        {"four more marks four pitches higher, the top open", {64, 0.02f, 0.08f, 0.02f}, kTopOpen, true},
        {"four more marks four pitches higher, the bottom open", {64, 0.02f, 0.08f, 0.02f}, kBottomOpen, false},
        {"six more marks, three lost at each end", {66, 0.02f, 0.10f, 0.02f}, kBothOpen, true},
        {"as many marks", {60, 0.02f, 0.16f, 0.02f}, kBothOpen, false},
        {"fewer marks", {54, 0.02f, 0.16f, 0.02f}, kBothOpen, false},
        {"a column 4 % of the width across: a print off centre", {61, 0.02f, 0.15f, 0.06f}, kBothOpen, true},
        {"a column elsewhere across", {61, 0.02f, 0.15f, 0.07f}, kBothOpen, false},
        {"a pitch 6 % longer: the other printed smaller", {61, 0.0212f, 0.15f, 0.02f}, kBothOpen, true},
        {"a pitch 27 % longer", {61, 0.0255f, 0.15f, 0.02f}, kBothOpen, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(could_have_lost_marks(page, c.ends, c.other), c.could);
    }
}

TEST(SplitsOfLostMarks, MarksLostAboveThePagesFirstThatPutTheOthersColumnWhereThePagesLies) {
    // A page's column of 60 marks a fiftieth of the width apart.
    const ColumnSignature page{60, 0.02f, 0.16f, 0.02f};
    struct Case {
        std::string name;
        ColumnSignature other;
        std::vector<std::size_t> splits;
    };
    const Case cases[] = {
        {"one more mark a pitch higher: lost above or below", {61, 0.02f, 0.15f, 0.02f}, {0, 1}},
        {"four more marks far above: three or four lost above", {64, 0.02f, 0.075f, 0.02f}, {3, 4}},
        {"three more marks, the first far below the page's", {63, 0.02f, 0.30f, 0.02f}, {}},
        {"one more mark printed smaller, its pitch 6 % longer", {61, 0.0212f, 0.15f, 0.02f}, {0, 1}},
        {"one more mark, a pitch 27 % longer", {61, 0.0255f, 0.15f, 0.02f}, {}},
        {"one more mark, the column elsewhere across", {61, 0.02f, 0.15f, 0.07f}, {}},
        {"as many marks", {60, 0.02f, 0.16f, 0.02f}, {}},
        {"fewer marks", {54, 0.02f, 0.16f, 0.02f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(splits_of_lost_marks(page, c.other), c.splits);
    }
}

}  // namespace
}  // namespace kavrin::omr
