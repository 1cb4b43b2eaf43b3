#include "omr/alignment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "alignment_fixtures.hpp"

namespace kavrin::omr {
namespace {

using testing::blank_scan;
using testing::column;
using testing::draw_outline;
using testing::field_of;
using testing::fill_rect;
using testing::ladder;
using testing::make_template;
using testing::mark_at;
using testing::scan_with;

const std::string kTooFewPageMarks = "taramada yeterli zamanlama işareti yok";
const std::string kMismatch = "zamanlama işaretleri şablonla eşleşmedi";

// ---------------------------------------------------------------------------
// prepare_scan

// A 150 dpi page with 40 timing bars down its left margin.
RgbImage page_with_marks() {
    RgbImage page(1240, 1754);
    for (std::uint32_t k = 0; k < 40; ++k) fill_rect(page, 20, 56 + 40 * k, 49, 63 + 40 * k);
    return page;
}

TEST(PrepareScan, KeepsTheDetectedColumnAndTheInkOfEveryPixel) {
    RgbImage page = page_with_marks();
    std::uint8_t* red = page.at(600, 600);
    red[0] = 255;
    red[1] = 0;
    red[2] = 0;
    std::uint8_t* gray = page.at(601, 600);
    gray[0] = gray[1] = gray[2] = 100;

    const Result<PreparedScan> scan = prepare_scan(page.view());
    ASSERT_TRUE(scan) << scan.error().message();
    const Result<TimingColumn> detected = detect_timing_marks(page.view());
    ASSERT_TRUE(detected);
    EXPECT_EQ(scan->timing, *detected);
    EXPECT_EQ(scan->timing.marks.size(), 40u);
    EXPECT_EQ(scan->rgb.pixels, page.pixels.data());
    EXPECT_EQ(scan->rgb.width, 1240u);
    EXPECT_EQ(scan->rgb.height, 1754u);
    ASSERT_EQ(scan->ink.width, 1240u);
    ASSERT_EQ(scan->ink.height, 1754u);

    struct Case {
        std::uint32_t x, y;
        std::uint8_t ink;
    };
    const Case cases[] = {
        {700, 700, 0},    // white paper
        {25, 60, 255},    // black bar
        {600, 600, 179},  // pure red: gray 76
        {601, 600, 155},  // gray 100
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(scan->ink.at(c.x, c.y), c.ink);
    }
}

TEST(PrepareScan, InkIsTheComplementOfGrayOnEveryPixel) {
    // Every colour the page can hold, in noise right of the timing bars; the
    // page width is odd so that no row ends on a vector boundary.
    RgbImage page(1241, 1754);
    for (std::uint32_t k = 0; k < 40; ++k) fill_rect(page, 20, 56 + 40 * k, 49, 63 + 40 * k);
    std::uint32_t state = 12345;
    for (std::uint32_t y = 0; y < page.height; ++y) {
        for (std::uint32_t x = 200; x < page.width; ++x) {
            std::uint8_t* p = page.at(x, y);
            for (int c = 0; c < 3; ++c) {
                state = state * 1664525u + 1013904223u;
                p[c] = static_cast<std::uint8_t>(state >> 24);
            }
        }
    }
    const Result<PreparedScan> scan = prepare_scan(page.view());
    ASSERT_TRUE(scan) << scan.error().message();
    ByteMap expected = to_gray(page.view());
    for (std::uint8_t& b : expected.bytes) b = static_cast<std::uint8_t>(255 - b);
    EXPECT_EQ(scan->ink.width, expected.width);
    EXPECT_EQ(scan->ink.height, expected.height);
    EXPECT_TRUE(scan->ink.bytes == expected.bytes);
}

TEST(PrepareScan, PassesOnTheDetectionError) {
    const RgbImage blank(400, 300);
    const Result<PreparedScan> scan = prepare_scan(blank.view());
    ASSERT_FALSE(scan);
    const Result<TimingColumn> detected = detect_timing_marks(blank.view());
    ASSERT_FALSE(detected);
    EXPECT_EQ(scan.error(), detected.error());
    EXPECT_EQ(scan.error().message(), "zamanlama işareti bulunamadı (0 aday)");
}

// ---------------------------------------------------------------------------
// match_marks

// Ten template marks 50 reference pixels apart at x = 40, on a page as wide as the reference.
Template ten_marks() { return make_template(1000, 1400, 40.0f, ladder(100.0f, 50.0f, 10)); }

TEST(MatchMarks, FailsWithTheShortageMessages) {
    struct Case {
        std::string name;
        Template tmpl;
        TimingColumn timing;
        std::optional<float> ratio;
        std::string error;
    };
    const Case cases[] = {
        {"four page marks", ten_marks(), column(ladder(100.0f, 50.0f, 4), 40.0f, 50.0f, 40.0f, 0.0f), 1.0f,
         kTooFewPageMarks},
        {"no page marks", ten_marks(), column({}, 40.0f, 50.0f, 40.0f, 0.0f), std::nullopt, kTooFewPageMarks},
        {"four pairs", ten_marks(), column({100.0f, 150.0f, 200.0f, 250.0f, 900.0f}, 40.0f, 50.0f, 40.0f, 0.0f),
         1.0f, kMismatch},
        // Tolerance 4.5: only 100 and 250 lie close enough to a predicted height.
        {"page marks off most predictions", ten_marks(),
         column({100.0f, 130.0f, 160.0f, 190.0f, 220.0f, 250.0f}, 40.0f, 10.0f, 40.0f, 0.0f), 1.0f, kMismatch},
        {"template of one mark", make_template(1000, 1400, 40.0f, {100.0f}),
         column(ladder(100.0f, 50.0f, 6), 40.0f, 50.0f, 40.0f, 0.0f), std::nullopt, kMismatch},
        {"template without marks", make_template(1000, 1400, 40.0f, {}),
         column(ladder(100.0f, 50.0f, 6), 40.0f, 50.0f, 40.0f, 0.0f), 1.0f, kMismatch},
        {"template marks at one height", make_template(1000, 1400, 40.0f, std::vector<float>(6, 100.0f)),
         column(ladder(100.0f, 50.0f, 6), 40.0f, 50.0f, 40.0f, 0.0f), std::nullopt, kMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<MarkMap> map = match_marks(c.tmpl, c.timing, 1000, Anchor::First, c.ratio);
        ASSERT_FALSE(map);
        EXPECT_EQ(map.error().message(), c.error);
        EXPECT_EQ(map.error().chain().size(), 1u);
    }
}

std::vector<MarkPair> pairs_of(const std::vector<float>& template_ys, const std::vector<float>& scan_ys, float x_offset,
                               float template_x) {
    std::vector<MarkPair> pairs;
    for (std::size_t i = 0; i < template_ys.size(); ++i)
        pairs.push_back({template_ys[i], scan_ys[i], x_offset, template_x});
    return pairs;
}

TEST(MatchMarks, PairsEveryTemplateMarkWithTheNearestPageMark) {
    struct Case {
        std::string name;
        Template tmpl;
        TimingColumn timing;
        std::uint32_t page_width;
        Anchor anchor;
        std::optional<float> ratio;
        MarkMap expected;
    };
    Template tilted = make_template(1000, 1400, 0.0f, {});
    for (int k = 0; k < 5; ++k) tilted.marks.push_back({static_cast<float>(k), 100.0f + 64.0f * static_cast<float>(k)});

    const Case cases[] = {
        {"page as the template, span ratio", ten_marks(), column(ladder(100.0f, 50.0f, 10), 40.0f, 50.0f, 40.0f, 0.0f),
         1000, Anchor::First, std::nullopt,
         MarkMap{pairs_of(ladder(100.0f, 50.0f, 10), ladder(100.0f, 50.0f, 10), 0.0f, 40.0f), 0.0f, 1.0f, 1.0f, false}},
        {"width ratio 2 and vertical ratio 1.5",
         make_template(1000, 1400, 10.0f, ladder(100.0f, 50.0f, 10)),
         column(ladder(300.0f, 150.0f, 10), 40.0f, 150.0f, 40.0f, 0.0f), 2000, Anchor::First, 1.5f,
         MarkMap{pairs_of(ladder(200.0f, 100.0f, 10), ladder(300.0f, 150.0f, 10), 10.0f, 30.0f), 0.0f, 2.0f, 3.0f,
                 false}},
        {"anchored at the last marks", ten_marks(),
         column([] { auto ys = ladder(90.0f, 50.0f, 10); ys.insert(ys.begin(), 20.0f); return ys; }(), 40.0f, 50.0f,
                40.0f, 0.0f),
         1000, Anchor::Last, 1.0f,
         MarkMap{pairs_of(ladder(100.0f, 50.0f, 10), ladder(90.0f, 50.0f, 10), 0.0f, 40.0f), 0.0f, 1.0f, 1.0f, false}},
        {"equally near page marks: the upper one",
         make_template(1000, 1400, 40.0f, ladder(100.0f, 100.0f, 6)),
         column({100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 590.0f, 610.0f}, 40.0f, 100.0f, 40.0f, 0.0f), 1000,
         Anchor::First, 1.0f,
         MarkMap{pairs_of(ladder(100.0f, 100.0f, 6), {100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 590.0f}, 0.0f, 40.0f),
                 0.0f, 1.0f, 1.0f, false}},
        {"0.45 pitch away stays unmatched", make_template(1000, 1400, 40.0f, ladder(100.0f, 100.0f, 6)),
         column({100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 645.0f}, 40.0f, 100.0f, 40.0f, 0.0f), 1000, Anchor::First,
         1.0f,
         MarkMap{pairs_of(ladder(100.0f, 100.0f, 5), ladder(100.0f, 100.0f, 5), 0.0f, 40.0f), 0.0f, 1.0f, 1.0f,
                 false}},
        {"just inside 0.45 pitch is matched", make_template(1000, 1400, 40.0f, ladder(100.0f, 100.0f, 6)),
         column({100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 644.5f}, 40.0f, 100.0f, 40.0f, 0.0f), 1000, Anchor::First,
         1.0f,
         MarkMap{pairs_of(ladder(100.0f, 100.0f, 6), {100.0f, 200.0f, 300.0f, 400.0f, 500.0f, 644.5f}, 0.0f, 40.0f),
                 0.0f, 1.0f, 1.0f, false}},
        {"one page mark serves two template marks", ten_marks(),
         column(ladder(100.0f, 100.0f, 5), 40.0f, 200.0f, 40.0f, 0.0f), 1000, Anchor::First, 1.0f,
         MarkMap{pairs_of(ladder(100.0f, 50.0f, 10),
                          {100.0f, 100.0f, 200.0f, 200.0f, 300.0f, 300.0f, 400.0f, 400.0f, 500.0f, 500.0f}, 0.0f, 40.0f),
                 0.0f, 1.0f, 1.0f, false}},
        {"tilted template column", tilted, column(ladder(100.0f, 64.0f, 5), 40.0f, 64.0f, 15.0f, 0.25f), 1000,
         Anchor::First, std::nullopt,
         MarkMap{{{100.0f, 100.0f, 40.0f, 0.0f},
                  {164.0f, 164.0f, 39.0f, 1.0f},
                  {228.0f, 228.0f, 38.0f, 2.0f},
                  {292.0f, 292.0f, 37.0f, 3.0f},
                  {356.0f, 356.0f, 36.0f, 4.0f}},
                 0.234375f,
                 1.0f,
                 1.0f,
                 false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<MarkMap> map = match_marks(c.tmpl, c.timing, c.page_width, c.anchor, c.ratio);
        ASSERT_TRUE(map) << map.error().message();
        EXPECT_EQ(*map, c.expected);
    }
}

TEST(MatchMarks, SpanRatioStretchesTheTemplateOverThePageColumn) {
    // Page marks 45 apart for template marks 50 apart: e = 0.9 and s = g * e.
    const Template tmpl = ten_marks();
    const TimingColumn timing = column(ladder(100.0f, 45.0f, 10), 40.0f, 45.0f, 40.0f, 0.0f);
    const Result<MarkMap> map = match_marks(tmpl, timing, 1000, Anchor::First, std::nullopt);
    ASSERT_TRUE(map);
    const float e = (505.0f - 100.0f) / (550.0f - 100.0f);
    EXPECT_EQ(map->s, 1.0f * e);
    ASSERT_EQ(map->pairs.size(), 10u);
    for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(map->pairs[k].scan_y, 100.0f + 45.0f * static_cast<float>(k));
}

TEST(SaneMapScale, BothRatiosWithinAnEighthAndEight) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float g, s;
        bool sane;
    } cases[] = {
        {1.0f, 1.0f, true},          // the reference resolution
        {2.0f, 2.0f, true},          // 600 dpi against 300
        {0.5f, 0.5f, true},          // 150 dpi against 300
        {0.125f, 8.0f, true},        // both bounds belong to the range
        {8.0f, 0.125f, true},
        {0.1249999f, 1.0f, false},
        {1.0f, 8.000001f, false},
        {1.0f, 3500.0f, false},      // marks a fraction of a pixel apart
        {1.0f, 0.0f, false},
        {-1.0f, -1.0f, false},
        {inf, 1.0f, false},
        {1.0f, nan, false},
        {nan, 1.0f, false},
    };
    for (const auto& c : cases) EXPECT_EQ(sane_map_scale(c.g, c.s), c.sane) << "g " << c.g << " s " << c.s;
}

TEST(MatchMarks, FailsWhenTheScalesAreNotSane) {
    // Ten page marks 50 apart at x = 40: the template's span, stretched onto
    // them, sets s = g * e. Where no ratio is given, align_marks tries the
    // same hypothesis and fails alike.
    const TimingColumn timing = column(ladder(100.0f, 50.0f, 10), 40.0f, 50.0f, 40.0f, 0.0f);
    const struct {
        std::string name;
        Template tmpl;
        std::uint32_t page_width;
        std::optional<float> ratio;
    } cases[] = {
        {"template marks 0.01 apart", make_template(1000, 1400, 40.0f, ladder(100.0f, 0.01f, 10)), 1000, std::nullopt},
        {"template marks 1000 apart", make_template(1000, 1400, 40.0f, ladder(100.0f, 1000.0f, 10)), 1000,
         std::nullopt},
        {"page 9 times as wide", make_template(1000, 1400, 40.0f, ladder(100.0f, 50.0f / 9.0f, 10)), 9000,
         std::nullopt},
        {"page a ninth as wide", make_template(9000, 1400, 40.0f, ladder(100.0f, 450.0f, 10)), 1000, std::nullopt},
        {"reference page without width", make_template(0, 1400, 40.0f, ladder(100.0f, 50.0f, 10)), 1000,
         std::nullopt},
        {"given ratio too large", ten_marks(), 1000, 9.0f},
        {"given ratio not a number", ten_marks(), 1000, std::numeric_limits<float>::quiet_NaN()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<MarkMap> map = match_marks(c.tmpl, timing, c.page_width, Anchor::First, c.ratio);
        ASSERT_FALSE(map) << "s = " << map->s << ", g = " << map->g;
        EXPECT_EQ(map.error().message(), kMismatch);
        EXPECT_EQ(map.error().chain().size(), 1u);
        if (c.ratio) continue;
        const Result<MarkMap> aligned = align_marks(blank_scan(c.page_width, 1400, timing), c.tmpl);
        ASSERT_FALSE(aligned);
        EXPECT_EQ(aligned.error().full(), kMismatch);
    }
}

// ---------------------------------------------------------------------------
// The steps of align_marks

TEST(EstimateMissingMarks, WorkedEstimate) {
    // ref_width 2400 with 61 marks 50 apart, on a page 2480 wide whose 59 marks lie about 51.667 apart.
    const Template tmpl = make_template(2400, 3400, 60.0f, ladder(100.0f, 50.0f, 61));
    std::vector<float> ys;
    for (int k = 0; k < 59; ++k) ys.push_back(std::round((103.3f + 51.667f * static_cast<float>(k)) * 2.0f) / 2.0f);
    const TimingColumn timing = column(ys, 62.0f, 51.667f, 62.0f, 0.0f);
    const std::optional<MissingMarks> estimate = estimate_missing_marks(tmpl, timing, 2480);
    ASSERT_TRUE(estimate);
    EXPECT_NEAR(estimate->ratio, 1.0f, 1e-4f);
    EXPECT_NEAR(estimate->missing, 2.0f, 0.01f);
    EXPECT_EQ(missing_count(estimate->missing), 2u);
}

TEST(EstimateMissingMarks, ExactValuesAndWhenTheEstimateDoesNotApply) {
    struct Case {
        std::string name;
        Template tmpl;
        TimingColumn timing;
        std::optional<MissingMarks> expected;
    };
    const auto page = [](float last) {
        auto ys = ladder(100.0f, 50.0f, 19);
        ys.push_back(last);
        return column(ys, 40.0f, 50.0f, 100.0f, 0.0f);
    };
    const Template full = make_template(1000, 1400, 40.0f, ladder(100.0f, 50.0f, 21));
    const Case cases[] = {
        {"complete column", full, column(ladder(100.0f, 50.0f, 21), 40.0f, 50.0f, 40.0f, 0.0f),
         MissingMarks{1.0f, 0.0f}},
        {"0.59", full, page(1070.5f), MissingMarks{1.0f, 0.59f}},
        {"0.6", full, page(1070.0f), MissingMarks{1.0f, 0.6f}},
        {"1.49", full, page(1025.5f), MissingMarks{1.0f, 1.49f}},
        {"1.5", full, page(1025.0f), MissingMarks{1.0f, 1.5f}},
        {"page pitch twice the template's", full, column(ladder(100.0f, 100.0f, 6), 40.0f, 100.0f, 40.0f, 0.0f),
         MissingMarks{2.0f, 15.0f}},
        {"template of one mark", make_template(1000, 1400, 40.0f, {100.0f}), page(1070.0f), std::nullopt},
        {"no page marks", full, column({}, 40.0f, 50.0f, 40.0f, 0.0f), std::nullopt},
        {"template marks at one height", make_template(1000, 1400, 40.0f, std::vector<float>(5, 100.0f)),
         page(1070.0f), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MissingMarks> estimate = estimate_missing_marks(c.tmpl, c.timing, 1000);
        ASSERT_EQ(estimate.has_value(), c.expected.has_value());
        if (!estimate) continue;
        EXPECT_EQ(estimate->ratio, c.expected->ratio);
        EXPECT_EQ(estimate->missing, c.expected->missing);
    }
}

TEST(MissingCount, RoundsHalfAwayFromZeroAndIsAtLeastOne) {
    const std::pair<float, std::uint32_t> cases[] = {
        {0.6f, 1}, {1.0f, 1}, {1.49f, 1}, {1.5f, 2}, {2.5f, 3}, {0.0f, 1}, {-3.0f, 1}, {NAN, 1}, {7.2f, 7},
    };
    for (const auto& [missing, count] : cases) {
        SCOPED_TRACE(missing);
        EXPECT_EQ(missing_count(missing), count);
    }
}

TEST(CutOff, HoldsOnlyForMarksInsideThePageThatReachItsLeftBorder) {
    // Marks 21 wide (half 10.5), 50 apart; the last at 1000, the first at 100.
    struct Case {
        std::string name;
        float intercept, slope;
        std::uint32_t height, count;
        bool bottom, top;
    };
    const Case cases[] = {
        {"column on the border throughout", 9.0f, 0.0f, 1400, 1, true, true},
        // 12.5 - 10.5 = 2 is not below 2.
        {"left edge at exactly 2 pixels", 12.5f, 0.0f, 1400, 1, false, false},
        {"column well inside the page", 100.0f, 0.0f, 1400, 1, false, false},
        {"column leaning left towards the bottom", 40.0f, -0.03f, 1400, 2, true, false},
        {"column leaning left towards the top", 5.0f, 0.03f, 1400, 1, false, true},
        // Top: 100 - 2 * 50 = 0 is not beyond the margin of 15.
        {"second missing mark above the top margin", 9.0f, 0.0f, 1400, 2, true, false},
        // Bottom: 1000 + 2 * 50 = 1100 must lie above 1115 - 15 = 1100: it does not.
        {"second missing mark on the bottom margin", 9.0f, 0.0f, 1115, 2, false, false},
        {"second missing mark inside the bottom margin", 9.0f, 0.0f, 1116, 2, true, false},
        {"many missing marks run off the page", 9.0f, 0.0f, 1400, 50, false, false},
    };
    const std::vector<float> ys = ladder(100.0f, 50.0f, 19);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimingColumn timing = column(ys, 40.0f, 50.0f, c.intercept, c.slope);
        EXPECT_EQ(cut_off_at_bottom(timing, c.height, c.count), c.bottom);
        EXPECT_EQ(cut_off_at_top(timing, c.height, c.count), c.top);
    }
}

TEST(LostPastEdge, HoldsWhereTheNextMarksCentreLiesPastThePagesEdge) {
    // Marks 50 apart, 19 of them from `first`: the next mark below lies at
    // first + 950, the next above at first - 50. The column stands well
    // inside the page's left border: only the edges at its ends matter.
    struct Case {
        std::string name;
        float first;
        std::uint32_t height;
        bool bottom, top;
    };
    const Case cases[] = {
        {"next marks wholly on the page", 100.0f, 1400, false, false},
        // 1050 is not past 1050: half the mark still lies on the page.
        {"next mark's centre on the page's last row", 100.0f, 1050, false, false},
        {"next mark's centre past the bottom", 100.0f, 1049, true, false},
        {"next mark's centre on the page's first row", 50.0f, 1400, false, false},
        {"next mark's centre past the top", 49.0f, 1400, false, true},
        {"column filling the page from edge to edge", 20.0f, 969, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimingColumn timing = column(ladder(c.first, 50.0f, 19), 100.0f, 50.0f, 100.0f, 0.0f);
        EXPECT_EQ(lost_past_bottom_edge(timing, c.height), c.bottom);
        EXPECT_EQ(lost_past_top_edge(timing), c.top);
    }
}

TEST(OneEndLostSurely, NotWhereThePagesEdgeMayHaveTakenTheOtherEndsMark) {
    struct Case {
        std::string name;
        bool cut_at_top, cut_at_bottom, edge_took_top, edge_took_bottom;
        bool sure;
    };
    const Case cases[] = {
        {"top cut, bottom mark wholly on the page", true, false, false, false, true},
        {"top cut, bottom mark past the edge", true, false, false, true, false},
        {"bottom cut, top mark past the edge", false, true, true, false, false},
        {"bottom cut, top mark wholly on the page", false, true, false, false, true},
        // The edge at the cut end itself is no other end.
        {"top cut and past the top edge", true, false, true, false, true},
        {"bottom cut and past the bottom edge", false, true, false, true, true},
        {"both ends cut: the bubble outlines choose", true, true, true, true, true},
        {"neither end cut: no end hypothesis to doubt", false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(one_end_lost_surely(c.cut_at_top, c.cut_at_bottom, c.edge_took_top, c.edge_took_bottom), c.sure);
    }
}

TEST(CutOff, UsesTheUpperMedianMarkWidth) {
    // Widths 21, 21, 31, 31: the upper median is 31 (half 15.5); with the
    // lower one (half 10.5) the column at 12.5 would not reach the border.
    TimingColumn timing = column({100.0f, 150.0f, 200.0f, 250.0f}, 40.0f, 50.0f, 12.5f, 0.0f);
    timing.marks[2].x1 += 10;
    timing.marks[3].x1 += 10;
    EXPECT_TRUE(cut_off_at_bottom(timing, 1000, 1));
    timing.marks[3].x1 -= 10;  // widths 21, 21, 21, 31: upper median 21
    EXPECT_FALSE(cut_off_at_bottom(timing, 1000, 1));
}

TEST(CutOff, ColumnWithoutPitchIsTestedOnce) {
    // A pitch of 0 puts every missing position on the last mark; any count gives the same answer quickly.
    const TimingColumn timing = column({100.0f, 100.0f, 100.0f}, 40.0f, 0.0f, 5.0f, 0.0f);
    EXPECT_TRUE(cut_off_at_bottom(timing, 1000, 4'000'000'000u));
    EXPECT_TRUE(cut_off_at_top(timing, 1000, 4'000'000'000u));
}

// A column whose left edges run towards the end of detection's reach (127 at
// a page width of 1000: the band's 90 and the widest mark's 36.3), with marks
// 21 x 11 as detection measures them: cut at the reach's last column. A part
// of a mark of height 11 passes as a mark's shape only while it is wider than
// 1.6 x 11 (17 pixels or less is no mark).
TimingColumn column_by_left_edges(const std::vector<float>& ys, float left_at_0, float left_slope) {
    TimingColumn timing;
    for (float y : ys) {
        const auto x0 = static_cast<std::uint32_t>(std::lround(left_at_0 + left_slope * y));
        const auto y0 = static_cast<std::uint32_t>(y - 5.0f);
        timing.marks.push_back(testing::box(x0, y0, std::min<std::uint32_t>(x0 + 20, 126), y0 + 10));
    }
    timing.pitch = ys.size() > 1 ? ys[1] - ys[0] : 0.0f;
    // The line through the centres the reach leaves: it matters to no test of the reach.
    timing.intercept = left_at_0 + 10.0f;
    timing.slope = left_slope;
    return timing;
}

TEST(CutByBand, HoldsOnlyForMarksInsideThePageThatTheReachCutsTooNarrow) {
    // Page 1000 wide; marks 50 apart, the first at 100, the last at 1000.
    struct Case {
        std::string name;
        float left_at_0, left_slope;
        std::uint32_t height, count;
        bool bottom, top;
    };
    const Case cases[] = {
        {"column clear of the band's end", 30.0f, 0.0f, 1400, 1, false, false},
        // Past the band's end the reach keeps a whole mark: left edge 92 at the last mark, 94 one pitch below.
        {"marks past the band's end, whole in the reach", 52.0f, 0.04f, 1400, 1, false, false},
        // Left edge 108 at the last mark (19 kept), 112 one pitch below (15 kept).
        {"reach keeps too little below the last mark", 28.0f, 0.08f, 1400, 2, true, false},
        // Left edge 109 one pitch below (18 kept): a mark lost there is not the reach's doing.
        {"reach keeps a mark's shape below the last mark", 67.0f, 0.04f, 1400, 1, false, false},
        // Left edge 110 at 50 (17 kept), 106 at the first mark.
        {"reach keeps too little above the first mark", 114.0f, -0.08f, 1400, 1, false, true},
        // The seventh place below (1350) lies wholly beyond the reach's end.
        {"missing marks wholly beyond the reach's end", 28.0f, 0.08f, 1400, 7, true, false},
        // 1050 must lie above 1060 - 15 = 1045: it does not.
        {"missing mark on the bottom margin", 28.0f, 0.08f, 1060, 1, false, false},
        {"missing marks run off the page", 28.0f, 0.08f, 1400, 9, false, false},
    };
    const std::vector<float> ys = ladder(100.0f, 50.0f, 19);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimingColumn timing = column_by_left_edges(ys, c.left_at_0, c.left_slope);
        EXPECT_EQ(cut_by_band_at_bottom(timing, 1000, c.height, c.count), c.bottom);
        EXPECT_EQ(cut_by_band_at_top(timing, 1000, c.height, c.count), c.top);
    }
}

// ---------------------------------------------------------------------------
// align_marks

// 21 template marks 50 apart, 100 to 1100, at x = 40; the page is 1000 wide (g = 1).
Template full_column() { return make_template(1000, 1400, 40.0f, ladder(100.0f, 50.0f, 21)); }

std::vector<float> with_last(std::vector<float> ys, float last) {
    ys.push_back(last);
    return ys;
}

TEST(AlignMarks, ChoosesTheHypothesisThatThePageAllows) {
    struct Case {
        std::string name;
        TimingColumn timing;
        std::uint32_t height;
        Anchor anchor;               // of the expected map
        std::optional<float> ratio;  // of the expected map
        bool fallback;
    };
    const std::vector<float> top19 = ladder(100.0f, 50.0f, 19);
    const Case cases[] = {
        {"all marks found", column(ladder(100.0f, 50.0f, 21), 40.0f, 50.0f, 40.0f, 0.0f), 1400, Anchor::First,
         std::nullopt, false},
        {"bottom two marks cut off at the left border", column(top19, 40.0f, 50.0f, 40.0f, -0.03f), 1400,
         Anchor::First, 1.0f, false},
        {"top two marks cut off at the left border", column(ladder(200.0f, 50.0f, 19), 40.0f, 50.0f, 5.0f, 0.03f),
         1400, Anchor::Last, 1.0f, false},
        {"bottom marks missing well inside the page", column(top19, 40.0f, 50.0f, 100.0f, 0.0f), 1400, Anchor::First,
         std::nullopt, true},
        {"missing 0.59: one hypothesis", column(with_last(top19, 1070.5f), 40.0f, 50.0f, 100.0f, 0.0f), 1400,
         Anchor::First, std::nullopt, false},
        {"missing 0.6: cut-off tests, neither holds", column(with_last(top19, 1070.0f), 40.0f, 50.0f, 100.0f, 0.0f),
         1400, Anchor::First, std::nullopt, true},
        {"missing 1.49: one mark cut off fits the page",
         column(with_last(top19, 1025.5f), 40.0f, 50.0f, 40.0f, -0.03f), 1130, Anchor::First, 1.0f, false},
        {"missing 1.5: two marks cut off do not fit the page",
         column(with_last(top19, 1025.0f), 40.0f, 50.0f, 40.0f, -0.03f), 1130, Anchor::First, std::nullopt, true},
        // A pitch measured 2 pixels long (missing 0.77), as whole-pixel gaps
        // give at low resolutions, while every mark of both columns pairs once.
        {"missing 0.77 but all 21 marks paired one to one",
         column(ladder(100.0f, 50.0f, 21), 40.0f, 52.0f, 100.0f, 0.0f), 1400, Anchor::First, std::nullopt, false},
        {"missing 0.77 at the left border but all 21 marks paired one to one",
         column(ladder(100.0f, 50.0f, 21), 40.0f, 52.0f, 40.0f, -0.03f), 1400, Anchor::First, std::nullopt, false},
    };
    const Template tmpl = full_column();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedScan scan = blank_scan(1000, c.height, c.timing);
        const Result<MarkMap> map = align_marks(scan, tmpl);
        ASSERT_TRUE(map) << map.error().message();
        Result<MarkMap> expected = match_marks(tmpl, c.timing, 1000, c.anchor, c.ratio);
        ASSERT_TRUE(expected);
        expected->fallback = c.fallback;
        EXPECT_EQ(*map, *expected);
    }
}

// The full column without the marks at the given indices.
std::vector<float> without(std::vector<float> ys, std::vector<std::size_t> lost) {
    std::sort(lost.rbegin(), lost.rend());
    for (std::size_t k : lost) ys.erase(ys.begin() + static_cast<std::ptrdiff_t>(k));
    return ys;
}

// Marks worn away inside the column leave its ends in place: the span
// hypothesis pairs every page mark once, each at its predicted height, and
// the pairing is certain. A column that lost marks at an end drifts from the
// template's span by up to half a pitch and stays a flagged fallback, as does
// one whose marks lie too far from their heights to tell.
TEST(AlignMarks, MarksLostInsideTheColumnLeaveTheSpanPairingCertain) {
    const std::vector<float> full = ladder(100.0f, 50.0f, 21);
    std::vector<float> one_lost_uneven = without(full, {10});
    for (std::size_t k = 10; k < one_lost_uneven.size(); ++k) one_lost_uneven[k] += 9.0f;
    one_lost_uneven.back() -= 9.0f;  // the ends stay put; the marks after the gap lie 0.18 pitch low
    std::vector<float> one_lost_too_uneven = without(full, {10});
    for (std::size_t k = 10; k + 1 < one_lost_too_uneven.size(); ++k) one_lost_too_uneven[k] += 11.0f;
    const struct {
        std::string name;
        std::vector<float> page_ys;
        bool certain;
    } cases[] = {
        {"one mark lost in the middle", without(full, {10}), true},
        {"the second mark lost", without(full, {1}), true},
        {"the last but one lost", without(full, {19}), true},
        {"two marks lost apart", without(full, {5, 14}), true},
        {"two marks lost side by side", without(full, {9, 10}), true},
        {"the marks after the gap 0.18 pitch low", one_lost_uneven, true},
        {"the marks after the gap 0.22 pitch low", one_lost_too_uneven, false},
        {"the last mark lost well inside the page", without(full, {20}), false},
        {"the first mark lost well inside the page", without(full, {0}), false},
        {"one mark lost inside and the last", without(full, {7, 20}), false},
    };
    const Template tmpl = full_column();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The pitch measured 2 pixels long, as whole-pixel gaps give at low
        // resolutions: the column then looks short by more than a pitch
        // measured to the half pixel would let pass as whole.
        const TimingColumn timing = column(c.page_ys, 40.0f, 52.0f, 100.0f, 0.0f);
        const PreparedScan scan = blank_scan(1000, 1400, timing);
        const Result<MarkMap> map = align_marks(scan, tmpl);
        ASSERT_TRUE(map) << map.error().message();
        EXPECT_EQ(certain_pairing(*map, scan.timing), c.certain);
        if (!c.certain) continue;
        // Every page mark with the template mark at its own height.
        ASSERT_EQ(map->pairs.size(), c.page_ys.size());
        for (std::size_t k = 0; k < c.page_ys.size(); ++k)
            EXPECT_NEAR(map->pairs[k].template_y, c.page_ys[k], 10.0f) << k;
    }
}

// Paints a bar of a mark's size (41 x 11) and the given ink on the column's line at height y.
void paint_bar(PreparedScan& scan, const TimingColumn& timing, float y, std::uint8_t ink, float half_height = 5.0f) {
    const float x = timing.intercept + timing.slope * y;
    const auto left = static_cast<std::uint32_t>(std::max(0.0f, x - 20.0f));
    const auto right = static_cast<std::uint32_t>(x + 20.0f);
    const auto top = static_cast<std::uint32_t>(std::max(0.0f, y - half_height));
    const auto bottom = static_cast<std::uint32_t>(y + half_height);
    for (std::uint32_t row = top; row <= bottom && row < scan.ink.height; ++row)
        for (std::uint32_t col = left; col <= right && col < scan.ink.width; ++col)
            scan.ink.bytes[std::size_t{row} * scan.ink.width + col] = ink;
}

// The column's own marks as the scan shows them, whole and dark: a faint bar
// is told from them by how much less ink it keeps.
void paint_marks(PreparedScan& scan, const TimingColumn& timing) {
    constexpr std::uint8_t kWholeMarkInk = 200;
    for (const MarkBox& mark : timing.marks) paint_bar(scan, timing, mark.centre().y, kWholeMarkInk);
}

// A column that lacks marks at one end and could have lost them at the left
// border is lined up by its other end only while no faint mark shows one pitch
// beyond that other end: a mark faded there under detection, rather than
// marks cut off, would pair every mark one pitch off. A faint bar there is
// the faded mark, and the column is whole with it but for what the border may
// have cut; ink there that is no bar leaves the span hypothesis flagged.
TEST(AlignMarks, AFaintMarkBeyondTheOtherEndRulesOutTheCutOff) {
    struct Case {
        std::string name;
        bool bottom_cut;         // the column leans left at the bottom (else at the top)
        std::uint8_t bar_ink;    // ink of the faint bar one pitch beyond the other end
        bool running_on;         // the ink runs on outwards, half a pitch beyond the bar
        FaintEnds added;         // to the column for the expected map
        Anchor anchor;
        std::optional<float> ratio;
        bool fallback;
    };
    const Case cases[] = {
        {"bottom cut off, nothing above the first mark", true, 0, false, {}, Anchor::First, 1.0f, false},
        {"bottom cut off, paper grain above the first mark", true, 9, false, {}, Anchor::First, 1.0f, false},
        {"a faint mark above the first: faded there, one cut off at the bottom", true, 10, false, {1, 0},
         Anchor::First, 1.0f, false},
        {"a plain mark above the first: one cut off at the bottom", true, 90, false, {1, 0}, Anchor::First, 1.0f,
         false},
        {"ink running on above the first: flagged", true, 40, true, {}, Anchor::First, std::nullopt, true},
        {"top cut off, nothing below the last mark", false, 0, false, {}, Anchor::Last, 1.0f, false},
        {"a faint mark below the last: faded there, one cut off at the top", false, 30, false, {0, 1}, Anchor::Last,
         1.0f, false},
        {"ink running on below the last: flagged", false, 30, true, {}, Anchor::First, std::nullopt, true},
    };
    const Template tmpl = full_column();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimingColumn timing = c.bottom_cut ? column(ladder(100.0f, 50.0f, 19), 40.0f, 50.0f, 40.0f, -0.03f)
                                                 : column(ladder(200.0f, 50.0f, 19), 40.0f, 50.0f, 5.0f, 0.03f);
        PreparedScan scan = blank_scan(1000, 1400, timing);
        paint_marks(scan, timing);
        // The bar is on the column's line one pitch beyond the end.
        const float bar_y = c.bottom_cut ? 50.0f : 1150.0f;
        paint_bar(scan, timing, bar_y, c.bar_ink);
        if (c.running_on) paint_bar(scan, timing, c.bottom_cut ? bar_y - 25.0f : bar_y + 25.0f, c.bar_ink);
        const Result<MarkMap> map = align_marks(scan, tmpl);
        ASSERT_TRUE(map) << map.error().message();
        Result<MarkMap> expected = match_marks(tmpl, with_faint_ends(timing, c.added), 1000, c.anchor, c.ratio);
        ASSERT_TRUE(expected);
        for (MarkPair& pair : expected->pairs)
            pair.faint = pair.scan_y < timing.marks.front().centre().y || pair.scan_y > timing.marks.back().centre().y;
        expected->fallback = c.fallback;
        EXPECT_EQ(*map, *expected);
    }
}

// A column that runs towards the band's end, drawn smaller and off centre,
// loses its marks at that end to the band: it is lined up by its other end,
// whole marks showing in the page's ink where the band cut them. Marks lost
// where the band still keeps a mark's shape are no such loss: the page stays
// flagged.
TEST(AlignMarks, MarksTheReachCutsAreLinedUpByTheOtherEnd) {
    struct Case {
        std::string name;
        std::vector<float> ys;
        float left_at_0, left_slope;
        std::vector<float> lost;  // places of the marks the reach cut, whole on the page
        Anchor anchor;
        std::optional<float> ratio;
        bool fallback;
    };
    const Case cases[] = {
        {"bottom two marks cut by the reach", ladder(100.0f, 50.0f, 19), 28.0f, 0.08f, {1050.0f, 1100.0f},
         Anchor::First, 1.0f, false},
        {"top two marks cut by the reach", ladder(200.0f, 50.0f, 19), 125.0f, -0.08f, {100.0f, 150.0f},
         Anchor::Last, 1.0f, false},
        {"bottom two marks lost where the reach keeps them", ladder(100.0f, 50.0f, 19), 67.0f, 0.04f, {},
         Anchor::First, std::nullopt, true},
    };
    const Template tmpl = full_column();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimingColumn timing = column_by_left_edges(c.ys, c.left_at_0, c.left_slope);
        PreparedScan scan = blank_scan(1000, 1400, timing);
        paint_marks(scan, timing);
        for (float y : c.lost) paint_bar(scan, timing, y, 200);
        const Result<MarkMap> map = align_marks(scan, tmpl);
        ASSERT_TRUE(map) << map.error().message();
        Result<MarkMap> expected = match_marks(tmpl, timing, 1000, c.anchor, c.ratio);
        ASSERT_TRUE(expected);
        expected->fallback = c.fallback;
        EXPECT_EQ(*map, *expected);
    }
}

TEST(FaintBarShows, StandsOutFromThePaperOnBothSides) {
    struct Case {
        std::string name;
        float bar, nearer;
        std::optional<float> farther;
        bool shows;
    };
    const Case cases[] = {
        {"paper on both sides", 30.0f, 5.0f, 4.0f, true},
        {"just the contrast on both sides", 20.0f, 10.0f, 10.0f, true},
        {"paper grain", 9.0f, 0.0f, 0.0f, false},
        {"ink running on outwards", 30.0f, 5.0f, 28.0f, false},
        {"ink running on towards the column", 30.0f, 25.0f, 4.0f, false},
        {"the farther place off the page", 30.0f, 5.0f, std::nullopt, true},
        {"the farther place off the page, no contrast", 12.0f, 5.0f, std::nullopt, false},
    };
    for (const Case& c : cases) EXPECT_EQ(faint_bar_shows(c.bar, c.nearer, c.farther), c.shows) << c.name;
}

// Faint bars where the column continues at its pitch are counted at each end
// outwards; more bars than marks lacking leave the ends untold.
TEST(FaintEnds, CountsBarsContinuingTheColumnAtEachEnd) {
    // 17 marks 50 apart from 200 to 1000; the continuation lies at 150, 100, ... and 1050, 1100, ...
    const TimingColumn timing = column(ladder(200.0f, 50.0f, 17), 40.0f, 50.0f, 40.0f, 0.0f);
    struct Case {
        std::string name;
        std::vector<float> bars;  // heights of bars of ink 40
        std::uint32_t missing;
        std::optional<FaintEnds> ends;
    };
    const Case cases[] = {
        {"none", {}, 1, std::nullopt},
        {"one above the first", {150.0f}, 1, FaintEnds{1, 0}},
        {"one below the last", {1050.0f}, 1, FaintEnds{0, 1}},
        {"one above, two lacking", {150.0f}, 2, FaintEnds{1, 0}},
        {"one at each end, one lacking", {150.0f, 1050.0f}, 1, std::nullopt},
        {"one at each end, two lacking", {150.0f, 1050.0f}, 2, FaintEnds{1, 1}},
        {"two above, two lacking", {150.0f, 100.0f}, 2, FaintEnds{2, 0}},
        {"two above, one lacking", {150.0f, 100.0f}, 1, std::nullopt},
        {"a bar two pitches above only", {100.0f}, 1, std::nullopt},
        {"a bar half a pitch off the continuation", {125.0f}, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedScan scan = blank_scan(1000, 1400, timing);
        paint_marks(scan, timing);
        for (float y : c.bars) paint_bar(scan, timing, y, 40);
        EXPECT_EQ(faint_ends(scan, timing, c.missing), c.ends);
    }
}

TEST(FaintEnds, InkRunningOnBeyondTheColumnIsNoBar) {
    const TimingColumn timing = column(ladder(200.0f, 50.0f, 17), 40.0f, 50.0f, 40.0f, 0.0f);
    PreparedScan scan = blank_scan(1000, 1400, timing);
    paint_bar(scan, timing, 100.0f, 40, 70.0f);  // a block from 30 to 170 on the column's line
    EXPECT_EQ(faint_ends(scan, timing, 1), std::nullopt);
}

TEST(WithFaintEnds, AddsMarksOfTheMedianSizeOnTheLineAtThePitch) {
    // A leaning column: x = 40 + 0.02 y.
    std::vector<float> ys = ladder(200.0f, 50.0f, 5);
    TimingColumn timing = column(ys, 40.0f, 50.0f, 40.0f, 0.02f);
    for (std::size_t i = 0; i < ys.size(); ++i) timing.marks[i] = mark_at(40.0f + 0.02f * ys[i], ys[i]);
    const TimingColumn whole = with_faint_ends(timing, FaintEnds{2, 1});
    ASSERT_EQ(whole.marks.size(), 8u);
    EXPECT_EQ(whole.pitch, timing.pitch);
    EXPECT_EQ(whole.intercept, timing.intercept);
    EXPECT_EQ(whole.slope, timing.slope);
    const float expected_y[] = {100.0f, 150.0f, 200.0f, 250.0f, 300.0f, 350.0f, 400.0f, 450.0f};
    for (std::size_t i = 0; i < whole.marks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(whole.marks[i].width(), 21u);
        EXPECT_EQ(whole.marks[i].height(), 11u);
        EXPECT_EQ(whole.marks[i].centre().y, expected_y[i]);
        EXPECT_NEAR(whole.marks[i].centre().x, 40.0f + 0.02f * expected_y[i], 0.5f);
    }
    EXPECT_EQ(with_faint_ends(timing, FaintEnds{}), timing);
}

// A column that lacks its end marks to a worn drum shows them as faint bars
// where it continues: the column is whole with them and reads unflagged, the
// faint pairs at its ends; a mark gone without a trace leaves the ends untold
// and the span hypothesis flagged.
TEST(AlignMarks, PairsAFadedEndMarkShownAsAFaintBar) {
    const Template tmpl = full_column();  // 21 marks, 100 to 1100
    struct Case {
        std::string name;
        float first;             // of the 21 - lacking marks found, 50 apart
        std::size_t found;
        std::vector<float> bars;  // faint bars of ink 25
        float intercept, slope;
        std::uint32_t height;
        FaintEnds added;          // to the column for the expected map
        std::optional<float> ratio;
        bool fallback;
    };
    const Case cases[] = {
        {"first mark faded", 150.0f, 20, {100.0f}, 100.0f, 0.0f, 1400, {1, 0}, std::nullopt, false},
        {"last mark faded", 100.0f, 20, {1100.0f}, 100.0f, 0.0f, 1400, {0, 1}, std::nullopt, false},
        {"both end marks faded", 150.0f, 19, {100.0f, 1100.0f}, 100.0f, 0.0f, 1400, {1, 1}, std::nullopt, false},
        {"the two first marks faded", 200.0f, 19, {100.0f, 150.0f}, 100.0f, 0.0f, 1400, {2, 0}, std::nullopt, false},
        {"first mark faded, the column leaning to the border at the bottom", 150.0f, 20, {100.0f}, 40.0f, -0.03f,
         1400, {1, 0}, std::nullopt, false},
        {"last mark faded, the column leaning to the border at the top", 100.0f, 20, {1100.0f}, 5.0f, 0.03f, 1400,
         {0, 1}, std::nullopt, false},
        {"first mark faded, last cut at the border", 150.0f, 19, {100.0f}, 40.0f, -0.03f, 1400, {1, 0}, 1.0f, false},
        {"first mark gone without a trace", 150.0f, 20, {}, 100.0f, 0.0f, 1400, {0, 0}, std::nullopt, true},
        {"a bar at each end of a column one short", 150.0f, 20, {100.0f, 1150.0f}, 100.0f, 0.0f, 1400, {0, 0},
         std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimingColumn timing = column(ladder(c.first, 50.0f, c.found), 40.0f, 50.0f, c.intercept, c.slope);
        PreparedScan scan = blank_scan(1000, c.height, timing);
        paint_marks(scan, timing);
        for (float y : c.bars) paint_bar(scan, timing, y, 25);
        const Result<MarkMap> map = align_marks(scan, tmpl);
        ASSERT_TRUE(map) << map.error().message();
        const TimingColumn whole = with_faint_ends(timing, c.added);
        Result<MarkMap> expected = match_marks(tmpl, whole, 1000, Anchor::First, c.ratio);
        ASSERT_TRUE(expected);
        for (MarkPair& pair : expected->pairs)
            pair.faint = pair.scan_y < timing.marks.front().centre().y || pair.scan_y > timing.marks.back().centre().y;
        expected->fallback = c.fallback;
        EXPECT_EQ(*map, *expected);
        EXPECT_EQ(certain_pairing(*map, timing), !c.fallback);
    }
}

TEST(FaintMarkShows, StandsOutFromThePaperBetweenTheMarks) {
    struct Case {
        float beyond, gap;
        bool shows;
    };
    const Case cases[] = {
        {0.0f, 0.0f, false},   {9.9f, 0.0f, false},  {10.0f, 0.0f, true},
        {45.0f, 30.0f, true},  {39.0f, 30.0f, false}, {0.0f, 20.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(faint_mark_shows(c.beyond, c.gap), c.shows) << c.beyond << " over " << c.gap;
}

// A pairing is certain when no page mark serves two template marks and no
// page mark between the paired ones is left over.
TEST(CertainPairing, OneToOneWithNothingLeftOverBetween) {
    const Template tmpl = full_column();
    const TimingColumn whole = column(ladder(100.0f, 50.0f, 21), 40.0f, 50.0f, 40.0f, 0.0f);
    const Result<MarkMap> whole_map = match_marks(tmpl, whole, 1000, Anchor::First, std::nullopt);
    ASSERT_TRUE(whole_map);
    MarkMap fallback = *whole_map;
    fallback.fallback = true;
    MarkMap doubled = *whole_map;  // the fourth page mark serves the fifth template mark too
    doubled.pairs[4].scan_y = doubled.pairs[3].scan_y;
    std::vector<float> between = ladder(100.0f, 50.0f, 21);
    between.insert(between.begin() + 5, 330.0f);  // a bar on the column between two marks
    std::vector<float> outside = ladder(100.0f, 50.0f, 21);
    outside.insert(outside.begin(), 20.0f);  // a bar above the paired marks
    // The page's column lacks the first and last marks, paired with faint bars.
    const TimingColumn inner = column(ladder(150.0f, 50.0f, 19), 40.0f, 50.0f, 40.0f, 0.0f);
    MarkMap faint_ends_map = *whole_map;
    faint_ends_map.pairs.front().faint = true;
    faint_ends_map.pairs.back().faint = true;
    std::vector<float> with_gap_mark = ladder(150.0f, 50.0f, 19);
    with_gap_mark.insert(with_gap_mark.begin(), 120.0f);  // a bar between the faint pair and the column
    const struct {
        std::string name;
        MarkMap map;
        TimingColumn timing;
        bool certain;
    } cases[] = {
        {"every mark paired once", *whole_map, whole, true},
        {"a fallback map", fallback, whole, false},
        {"a page mark serving two template marks", doubled, whole, false},
        {"a page mark left over between paired ones", *whole_map, column(between, 40.0f, 50.0f, 40.0f, 0.0f), false},
        {"a page mark left over above the paired ones", *whole_map, column(outside, 40.0f, 50.0f, 40.0f, 0.0f), true},
        {"no pairs", MarkMap{}, whole, false},
        {"faint pairs beyond both ends of the page's column", faint_ends_map, inner, true},
        {"a page mark left over between a faint pair and the column", faint_ends_map,
         column(with_gap_mark, 40.0f, 50.0f, 40.0f, 0.0f), false},
    };
    for (const auto& c : cases) EXPECT_EQ(certain_pairing(c.map, c.timing), c.certain) << c.name;
}

// A bar on the column's line beyond its end (header print, a stroke in the
// margin) makes the page's column one mark longer than the template's; the
// span hypothesis would pair every mark one off. Leaving out the end mark
// that does not fit pairs both columns whole.
TEST(AlignMarks, LeavesOutEndMarksThatDoNotFitTheTemplatesSequence) {
    const Template tmpl = full_column();
    const struct {
        std::string name;
        std::vector<float> page_ys;
    } cases[] = {
        {"a bar 1.6 pitches above the first mark", [] {
             std::vector<float> ys = ladder(100.0f, 50.0f, 21);
             ys.insert(ys.begin(), 20.0f);
             return ys;
         }()},
        {"a bar 1.6 pitches below the last mark", with_last(ladder(100.0f, 50.0f, 21), 1180.0f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TimingColumn timing = fit_timing_column([&] {
            std::vector<MarkBox> marks;
            for (float y : c.page_ys) marks.push_back(mark_at(40.0f, y));
            return marks;
        }());
        const PreparedScan scan = blank_scan(1000, 1400, timing);
        const Result<MarkMap> map = align_marks(scan, tmpl);
        ASSERT_TRUE(map) << map.error().message();
        ASSERT_EQ(map->pairs.size(), tmpl.marks.size());
        for (std::size_t k = 0; k < tmpl.marks.size(); ++k) EXPECT_EQ(map->pairs[k].scan_y, tmpl.marks[k].y) << k;
        EXPECT_TRUE(certain_pairing(*map, scan.timing));
    }
}

TEST(AlignMarks, FailsWithTheMismatchMessageOnly) {
    struct Case {
        std::string name;
        Template tmpl;
        TimingColumn timing;
    };
    const Case cases[] = {
        {"four page marks", full_column(), column(ladder(100.0f, 50.0f, 4), 40.0f, 50.0f, 40.0f, 0.0f)},
        {"four page marks cut off at the border", full_column(),
         column(ladder(100.0f, 50.0f, 4), 40.0f, 50.0f, 5.0f, 0.0f)},
        {"no page marks", full_column(), column({}, 40.0f, 50.0f, 40.0f, 0.0f)},
        {"page marks nowhere near the template's", full_column(),
         column({100.0f, 120.0f, 140.0f, 160.0f, 1100.0f}, 40.0f, 20.0f, 40.0f, 0.0f)},
        {"template of one mark", make_template(1000, 1400, 40.0f, {100.0f}),
         column(ladder(100.0f, 50.0f, 21), 40.0f, 50.0f, 40.0f, 0.0f)},
        {"template without marks", make_template(1000, 1400, 40.0f, {}),
         column(ladder(100.0f, 50.0f, 21), 40.0f, 50.0f, 40.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreparedScan scan = blank_scan(1000, 1400, c.timing);
        const Result<MarkMap> map = align_marks(scan, c.tmpl);
        ASSERT_FALSE(map);
        EXPECT_EQ(map.error().message(), kMismatch);
        EXPECT_EQ(map.error().chain().size(), 1u);
    }
}

TEST(AlignMarks, BothCutOffHypothesesPickTheBetterFitOrTheLastOnATie) {
    // The page shows template marks 2..20 on a column at the left border, so
    // both ends could have lost two marks. Anchored first, the template lands
    // 50 pixels low; anchored last, 50 pixels high. One bubble at (500, 600).
    Template tmpl = full_column();
    tmpl.fields.push_back(field_of("f", {{500.0f, 600.0f}}));
    const TimingColumn timing = column(ladder(150.0f, 50.0f, 19), 40.0f, 50.0f, 5.0f, 0.0f);
    ASSERT_TRUE(cut_off_at_bottom(timing, 1400, 2));
    ASSERT_TRUE(cut_off_at_top(timing, 1400, 2));
    const Result<MarkMap> first = match_marks(tmpl, timing, 1000, Anchor::First, 1.0f);
    const Result<MarkMap> last = match_marks(tmpl, timing, 1000, Anchor::Last, 1.0f);
    ASSERT_TRUE(first && last);
    ASSERT_EQ(map_point(*first, 500.0f, 600.0f), (PointF{500.0f, 650.0f}));
    ASSERT_EQ(map_point(*last, 500.0f, 600.0f), (PointF{500.0f, 550.0f}));

    struct Case {
        std::string name;
        std::optional<float> outline_y;  // where the bubble is printed on the page
        const MarkMap* expected;
    };
    const Case cases[] = {
        {"blank page: equal means", std::nullopt, &*last},
        {"outline where the first anchor puts it", 650.0f, &*first},
        {"outline where the last anchor puts it", 550.0f, &*last},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RgbImage page(1000, 1400);
        if (c.outline_y) draw_outline(page, 500.0f, *c.outline_y, 10.0f, 1.0f);
        const PreparedScan scan = scan_with(page, timing);
        const Result<MarkMap> map = align_marks(scan, tmpl);
        ASSERT_TRUE(map);
        EXPECT_EQ(*map, *c.expected);
    }

    // Without bubbles both means are 0 (empty lists): the last anchor wins.
    const Result<MarkMap> no_bubbles = align_marks(blank_scan(1000, 1400, timing), full_column());
    ASSERT_TRUE(no_bubbles);
    EXPECT_EQ(*no_bubbles, *last);
}

// ---------------------------------------------------------------------------
// map_point

TEST(MapPoint, InterpolatesBetweenPairsAndExtendsBeyondTheEnds) {
    MarkMap map;
    map.pairs = {{100.0f, 110.0f, 5.0f, 20.0f}, {200.0f, 220.0f, 7.0f, 20.0f}, {300.0f, 330.0f, 9.0f, 20.0f}};
    map.g = 1.0f;
    map.s = 1.0f;
    MarkMap tilted = map;
    tilted.rel_slope = 0.5f;
    MarkMap scaled = map;
    scaled.g = 2.0f;
    scaled.s = 2.0f;

    struct Case {
        std::string name;
        const MarkMap* map;
        float x, y;
        PointF expected;
    };
    const Case cases[] = {
        {"on the first pair", &map, 20.0f, 100.0f, {25.0f, 110.0f}},
        {"on the middle pair", &map, 20.0f, 200.0f, {27.0f, 220.0f}},
        {"halfway between pairs", &map, 20.0f, 150.0f, {26.0f, 165.0f}},
        {"on the last pair", &map, 20.0f, 300.0f, {29.0f, 330.0f}},
        {"above the first pair: first two pairs extended", &map, 20.0f, 50.0f, {24.0f, 55.0f}},
        {"below the last pair: last two pairs extended", &map, 20.0f, 400.0f, {31.0f, 440.0f}},
        {"tilt correction away from the mark column", &tilted, 60.0f, 200.0f, {67.0f, 200.0f}},
        {"tilt correction on the mark column", &tilted, 20.0f, 200.0f, {27.0f, 220.0f}},
        {"template y scaled by g, x by s", &scaled, 10.0f, 75.0f, {26.0f, 165.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map_point(*c.map, c.x, c.y), c.expected);
    }
}

// ---------------------------------------------------------------------------
// alignment_quality and bubble_alignment_score

// The identity map of a page: g = s = 1, no tilt.
MarkMap identity_map() {
    MarkMap map;
    map.pairs = {{0.0f, 0.0f, 0.0f, 0.0f}, {100.0f, 100.0f, 0.0f, 0.0f}};
    map.g = 1.0f;
    map.s = 1.0f;
    return map;
}

TEST(AlignmentContext, RingSearchReachAndProbeDistanceRoundHalfAway) {
    struct Case {
        float radius, s;
        std::int32_t half_width, diagonal;
    };
    const Case cases[] = {
        {10.0f, 1.0f, 4, 13},     // 1.25 * 10 = 12.5 -> 13
        {20.0f, 0.625f, 3, 16},   // 4 * 0.625 = 2.5 -> 3; 1.25 * 12.5 = 15.625 -> 16
        {8.0f, 0.5f, 2, 5},       // 1.25 * 4 = 5
        {10.0f, 0.375f, 2, 5},    // 4 * 0.375 = 1.5 -> 2; 1.25 * 3.75 = 4.6875 -> 5
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.radius) + " x " + std::to_string(c.s));
        Template tmpl = make_template(100, 100, 0.0f, {});
        tmpl.radius = c.radius;
        MarkMap map = identity_map();
        map.s = c.s;
        const PreparedScan scan = blank_scan(10, 10, {});
        const AlignmentContext context = make_alignment_context(scan, tmpl, map);
        EXPECT_EQ(context.half_width, c.half_width);
        EXPECT_EQ(context.diagonal, c.diagonal);
        EXPECT_EQ(context.ring, ring_offsets(c.radius * c.s));
        EXPECT_EQ(&context.scan, &scan);
        EXPECT_EQ(&context.map, &map);
    }
}

TEST(BubbleAlignmentScore, RingOnTheOutlineAgainstFourDiagonalProbes) {
    Template tmpl = make_template(300, 300, 0.0f, {});
    const Bubble bubble{0, 0, 150.0f, 150.0f, 0.0f};
    const MarkMap map = identity_map();

    RgbImage page(300, 300);
    draw_outline(page, 150.0f, 150.0f, 10.0f, 1.0f);
    const PreparedScan scan = scan_with(page, {});
    const AlignmentContext context = make_alignment_context(scan, tmpl, map);
    ASSERT_EQ(context.diagonal, 13);
    const float n = static_cast<float>(context.ring.size());
    const auto mean = [&](std::int32_t x, std::int32_t y) {
        return static_cast<float>(ring_sum(context.ring, scan.ink, x, y)) / n;
    };
    const float expected = mean(150, 150) - 0.25f * (((mean(163, 163) + mean(137, 163)) + mean(163, 137)) +
                                                     mean(137, 137));
    const float on_outline = bubble_alignment_score(context, bubble);
    EXPECT_EQ(on_outline, expected);
    EXPECT_GT(on_outline, 100.0f);

    struct Case {
        std::string name;
        float dx, dy;
    };
    // The ring search finds an outline up to four pixels off and the score does not change.
    const Case shifted[] = {{"3 right 2 up", 3.0f, -2.0f}, {"4 left 4 down", -4.0f, 4.0f}, {"1 down", 0.0f, 1.0f}};
    for (const Case& c : shifted) {
        SCOPED_TRACE(c.name);
        RgbImage moved(300, 300);
        draw_outline(moved, 150.0f + c.dx, 150.0f + c.dy, 10.0f, 1.0f);
        const PreparedScan moved_scan = scan_with(moved, {});
        EXPECT_EQ(bubble_alignment_score(make_alignment_context(moved_scan, tmpl, map), bubble), on_outline);
    }

    // Beyond the search the ring no longer lies on the outline.
    RgbImage far(300, 300);
    draw_outline(far, 165.0f, 150.0f, 10.0f, 1.0f);
    const PreparedScan far_scan = scan_with(far, {});
    EXPECT_LT(bubble_alignment_score(make_alignment_context(far_scan, tmpl, map), bubble), on_outline * 0.5f);

    // Blank paper scores 0.
    const PreparedScan blank = scan_with(RgbImage(300, 300), {});
    EXPECT_EQ(bubble_alignment_score(make_alignment_context(blank, tmpl, map), bubble), 0.0f);
}

TEST(BubbleAlignmentScore, EmptyRingScoresZero) {
    // A negative radius leaves no ring; the mean ring ink would be 0 / 0.
    Template tmpl = make_template(300, 300, 0.0f, {});
    tmpl.radius = -5.0f;
    RgbImage page(100, 100, 0);
    const PreparedScan scan = scan_with(page, {});
    const MarkMap map = identity_map();
    const AlignmentContext context = make_alignment_context(scan, tmpl, map);
    ASSERT_TRUE(context.ring.empty());
    EXPECT_EQ(bubble_alignment_score(context, Bubble{0, 0, 50.0f, 50.0f, 0.0f}), 0.0f);
}

TEST(BubbleAlignmentScore, PointsFarOffThePageScoreZero) {
    Template tmpl = make_template(300, 300, 0.0f, {});
    const PreparedScan scan = scan_with(RgbImage(100, 100, 0), {});
    const MarkMap map = identity_map();
    const AlignmentContext context = make_alignment_context(scan, tmpl, map);
    const Bubble bubbles[] = {
        {0, 0, 3.0e9f, 3.0e9f, 0.0f}, {0, 0, -3.0e9f, -3.0e9f, 0.0f}, {0, 0, 2147483520.0f, -2147483520.0f, 0.0f}};
    for (const Bubble& bubble : bubbles) EXPECT_EQ(bubble_alignment_score(context, bubble), 0.0f);
}

TEST(AlignmentQuality, VisitsEveryStepthBubbleAcrossFields) {
    // Ten bubbles 60 apart, four in one field and six in the next; outlines
    // are printed for the bubbles at flat positions 0, 6 and 9 only.
    std::vector<std::pair<float, float>> centres;
    for (int i = 0; i < 10; ++i) centres.emplace_back(30.0f + 60.0f * static_cast<float>(i), 150.0f);
    Template tmpl = make_template(620, 300, 0.0f, {});
    tmpl.fields.push_back(field_of("a", {centres.begin(), centres.begin() + 4}));
    tmpl.fields.push_back(field_of("b", {centres.begin() + 4, centres.end()}));

    RgbImage page(620, 300);
    for (int i : {0, 6, 9}) draw_outline(page, centres[i].first, centres[i].second, 10.0f, 1.0f);
    const PreparedScan scan = scan_with(page, {});
    const MarkMap map = identity_map();
    const AlignmentContext context = make_alignment_context(scan, tmpl, map);
    const float printed = bubble_alignment_score(context, Bubble{0, 0, centres[0].first, centres[0].second, 0.0f});
    ASSERT_GT(printed, 100.0f);

    struct Case {
        std::uint32_t step;
        std::vector<std::size_t> visited;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {3, {0, 3, 6, 9}},
        {4, {0, 4, 8}},
        {5, {0, 5}},
        {9, {0, 9}},
        {10, {0}},
        {1000, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        const std::vector<float> values = alignment_quality(scan, tmpl, map, c.step);
        ASSERT_EQ(values.size(), c.visited.size());
        for (std::size_t j = 0; j < values.size(); ++j) {
            const std::size_t flat = c.visited[j];
            const bool is_printed = flat == 0 || flat == 6 || flat == 9;
            EXPECT_EQ(values[j], is_printed ? printed : 0.0f) << "bubble " << flat;
        }
    }
}

TEST(AlignmentQuality, TemplateWithoutBubblesGivesNoValues) {
    Template tmpl = make_template(620, 300, 0.0f, {});
    tmpl.fields.push_back(field_of("empty", {}));
    const PreparedScan scan = scan_with(RgbImage(100, 100), {});
    EXPECT_TRUE(alignment_quality(scan, tmpl, identity_map(), 1).empty());
    EXPECT_TRUE(alignment_quality(scan, make_template(620, 300, 0.0f, {}), identity_map(), 0).empty());
}

}  // namespace
}  // namespace kavrin::omr
