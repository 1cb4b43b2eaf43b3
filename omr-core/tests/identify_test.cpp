#include "omr/identify.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "alignment_fixtures.hpp"

namespace kavrin::omr {
namespace {

using testing::draw_outline;
using testing::field_of;
using testing::fill_rect;
using testing::make_template;

TEST(FormScore, TenTimesQuantileTimesSquaredMatchRatioRoundedToOneDecimal) {
    struct Case {
        std::string name;
        std::vector<float> values;
        std::size_t pairs, page_marks, template_marks;
        bool fallback;
        float expected;
    };
    const std::vector<float> one_to_ten = {9, 1, 5, 3, 7, 2, 8, 4, 6, 10};
    const Case cases[] = {
        {"one value", {5.0f}, 10, 10, 10, false, 5.0f},
        {"q at 3 v / 10 of the sorted values", one_to_ten, 10, 10, 10, false, 4.0f},
        {"q of three values is the first", {30.0f, 10.0f, 20.0f}, 10, 10, 10, false, 10.0f},
        {"q of four values is the second", {30.0f, 10.0f, 20.0f, 40.0f}, 10, 10, 10, false, 20.0f},
        {"half the marks matched: a quarter", one_to_ten, 5, 10, 8, false, 1.0f},
        {"extra page marks lower r", one_to_ten, 10, 12, 10, false, 2.8f},
        {"template marks count when the page shows fewer", one_to_ten, 10, 10, 20, false, 1.0f},
        {"no marks at all: divided by 1", {4.0f}, 1, 0, 0, false, 4.0f},
        {"half rounds away from zero", {1.25f}, 10, 10, 10, false, 1.3f},
        {"negative half rounds away from zero", {-1.25f}, 10, 10, 10, false, -1.3f},
        {"fallback counts a quarter", {50.0f}, 10, 10, 10, true, 12.5f},
        // 0.5 * 0.25 = 0.125 rounds to 0.1; rounding 0.5 first would give 0.125.
        {"fallback weight applies before the rounding", {0.5f}, 10, 10, 10, true, 0.1f},
        {"all values zero", {0.0f, 0.0f, 0.0f}, 10, 10, 10, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form_score(c.values, c.pairs, c.page_marks, c.template_marks, c.fallback), c.expected);
    }
}

TEST(IdentificationConfident, BestAtLeast12AndAheadBy6) {
    struct Case {
        float best, second;
        bool confident;
    };
    const Case cases[] = {
        {15.0f, 9.0f, true}, {15.0f, 9.1f, false}, {11.9f, 0.0f, false}, {12.0f, 0.0f, true},
        {12.0f, 6.0f, true}, {12.0f, 6.1f, false}, {40.0f, 40.0f, false}, {13.0f, -2.0f, true},
        {0.0f, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.best) + " / " + std::to_string(c.second));
        EXPECT_EQ(identification_confident(c.best, c.second), c.confident);
    }
}

TEST(IdentificationStep, OneInEvery150Bubbles) {
    const std::pair<std::size_t, std::uint32_t> cases[] = {{0, 0}, {1, 0}, {149, 0}, {150, 1}, {299, 1}, {300, 2}, {1000, 6}};
    for (const auto& [bubbles, step] : cases) {
        SCOPED_TRACE(bubbles);
        Template tmpl;
        // Bubbles spread over two fields count together.
        Field a = field_of("a", {});
        Field b = field_of("b", {});
        for (std::size_t i = 0; i < bubbles; ++i) (i % 2 == 0 ? a : b).bubbles.push_back({});
        tmpl.fields = {a, b};
        EXPECT_EQ(identification_step(tmpl), step);
    }
}

// A 150 dpi page (1240 x 1754) with 40 timing bars, and templates in
// reference pixels of a 300 dpi page (2480 wide): twice the page's pixels.
constexpr float kToReference = 2.0f;

RgbImage sheet(const std::vector<std::pair<float, float>>& outlines, std::uint8_t gray = 0) {
    RgbImage page(1240, 1754);
    for (std::uint32_t k = 0; k < 40; ++k) fill_rect(page, 20, 56 + 40 * k, 49, 63 + 40 * k);
    for (const auto& [x, y] : outlines) draw_outline(page, x, y, 10.0f, 1.0f, gray);
    return page;
}

// Bubble centres on the page: a grid of 5 x 4 starting at (x0, y0), 60 apart.
std::vector<std::pair<float, float>> grid(float x0, float y0) {
    std::vector<std::pair<float, float>> centres;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 5; ++i)
            centres.emplace_back(x0 + 60.0f * static_cast<float>(i), y0 + 60.0f * static_cast<float>(j));
    return centres;
}

FormPackageHandle form(std::string id, const std::vector<std::pair<float, float>>& page_bubbles,
                       std::size_t marks = 40) {
    std::vector<float> mark_ys;
    for (std::size_t k = 0; k < marks; ++k) mark_ys.push_back((59.5f + 40.0f * static_cast<float>(k)) * kToReference);
    Template tmpl = make_template(2480, 3508, 34.5f * kToReference, mark_ys, 10.0f * kToReference);
    std::vector<std::pair<float, float>> bubbles;
    for (const auto& [x, y] : page_bubbles) bubbles.emplace_back(x * kToReference, y * kToReference);
    if (!bubbles.empty()) tmpl.fields.push_back(field_of("f", bubbles));
    auto package = std::make_shared<FormPackage>();
    package->id = std::move(id);
    package->template_ = std::move(tmpl);
    return package;
}

// The printed bubbles of the page.
const auto kPrinted = grid(300.0f, 400.0f);
// Bubbles of another form, where this page has none.
const auto kElsewhere = grid(330.0f, 430.0f);

TEST(IdentifyForm, ScoresEveryForm) {
    const RgbImage page = sheet(kPrinted);
    const Result<PreparedScan> scan = prepare_scan(page.view());
    ASSERT_TRUE(scan) << scan.error().message();
    EXPECT_GE(score_form(*scan, form("a", kPrinted)->template_), 50.0f);
    EXPECT_EQ(score_form(*scan, form("b", kElsewhere)->template_), 0.0f);
    EXPECT_EQ(score_form(*scan, form("no bubbles", {})->template_), 0.0f);
    EXPECT_EQ(score_form(*scan, form("four marks", kPrinted, 4)->template_), 0.0f);
}

TEST(IdentifyForm, ChoosesTheBestFormOrTheGivenOne) {
    const RgbImage page = sheet(kPrinted);
    const RgbImage faint_page = sheet(kPrinted, 245);
    const RgbImage ringless_page = sheet({});
    const Result<PreparedScan> scan = prepare_scan(page.view());
    const Result<PreparedScan> faint = prepare_scan(faint_page.view());
    const Result<PreparedScan> ringless = prepare_scan(ringless_page.view());
    ASSERT_TRUE(scan && faint && ringless);

    const FormPackageHandle a = form("a", kPrinted);
    const FormPackageHandle a_copy = form("a-copy", kPrinted);
    const FormPackageHandle b = form("b", kElsewhere);
    const FormPackageHandle c = form("c", kPrinted, 4);  // alignment fails
    const FormPackageHandle c_copy = form("c-copy", kPrinted, 4);
    const FormPackageHandle b_again = form("b", kPrinted);  // same id as b, later in the list

    struct Case {
        std::string name;
        const PreparedScan* page;
        std::vector<FormPackageHandle> forms;
        std::optional<std::string_view> given;
        FormPackageHandle chosen;
        bool confident;
    };
    const Case cases[] = {
        {"the form whose bubbles are printed", &*scan, {b, a, c}, std::nullopt, a, true},
        {"a given installed form, whatever the page", &*scan, {b, a, c}, "b", b, true},
        {"a given form that fails alignment", &*scan, {b, a, c}, "c", c, true},
        {"the first package with the given id", &*scan, {b, a, b_again}, "b", b, true},
        {"a given form id that is not installed", &*scan, {b, a, c}, "x", a, true},
        {"ids compare exactly", &*scan, {b, a, c}, "A", a, true},
        {"equal best scores: the earlier form, not confident", &*scan, {b, a, a_copy}, std::nullopt, a, false},
        {"equal best scores in the other order", &*scan, {a_copy, b, a}, std::nullopt, a_copy, false},
        {"every form scores 0: the first, not confident", &*scan, {c, b, c_copy}, std::nullopt, c, false},
        {"a single form that fits", &*scan, {a}, std::nullopt, a, true},
        // Faint rings seen: the column decides only where they lie on the grid of its form, which no other shares.
        {"a single form on faint print", &*faint, {a}, std::nullopt, a, true},
        {"faint print on the grid of a form whose column another shares", &*faint, {a, b}, std::nullopt, a, false},
        // Rings gone: the timing column decides when it is one form's alone.
        {"a page whose rings are gone: its column", &*ringless, {a}, std::nullopt, a, true},
        {"rings gone, a column two forms share", &*ringless, {a, b}, std::nullopt, a, false},
        // A printed sheet of a form not installed, whose column is b's: b's rings score 0.
        {"printed rings where the column's form has none", &*scan, {b}, std::nullopt, b, false},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const Result<FormIdentification> chosen = identify_form(*t.page, t.forms, t.given);
        ASSERT_TRUE(chosen) << chosen.error().message();
        EXPECT_EQ(chosen->form, t.chosen);
        EXPECT_EQ(chosen->confident, t.confident);
    }
    const float faint_score = score_form(*faint, a->template_);
    EXPECT_GT(faint_score, 0.0f);
    EXPECT_LT(faint_score, 12.0f);
}

// Forms are identified on page after page; a form installed after another is
// gone (perhaps where it lay in memory) is judged by its own bubbles, and a
// form that aliases part of a larger object by its own.
TEST(IdentifyForm, EachPackageJudgedByItsOwnBubbles) {
    const RgbImage page = sheet(kPrinted);
    const Result<PreparedScan> scan = prepare_scan(page.view());
    ASSERT_TRUE(scan);
    // Beside a form of the same column and no bubbles, so that the rings alone decide.
    const FormPackageHandle twin = form("twin", {});
    const auto chosen_alone = [&](const FormPackageHandle& form) {
        const FormPackageHandle forms[] = {form, twin};
        const Result<FormIdentification> chosen = identify_form(*scan, forms, std::nullopt);
        return chosen && chosen->confident;
    };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_TRUE(chosen_alone(form("x", kPrinted)));
        EXPECT_FALSE(chosen_alone(form("x", kElsewhere)));
    }
    struct Pair {
        FormPackage printed;
        FormPackage elsewhere;
    };
    const auto pair = std::make_shared<Pair>(Pair{*form("p", kPrinted), *form("e", kElsewhere)});
    EXPECT_TRUE(chosen_alone(FormPackageHandle(pair, &pair->printed)));
    EXPECT_FALSE(chosen_alone(FormPackageHandle(pair, &pair->elsewhere)));
}

// A column of `marks` marks `pitch` reference pixels apart on a template `width` wide.
Template column_of(std::size_t marks, float pitch, std::uint32_t width = 2480) {
    std::vector<float> ys;
    for (std::size_t k = 0; k < marks; ++k) ys.push_back(119.0f + pitch * static_cast<float>(k));
    return make_template(width, 3508, 69.0f, ys);
}

TEST(ColumnsAlike, PitchesAsSharesOfTheWidthWithinFourPercent) {
    struct Case {
        std::string name;
        Template a, b;
        bool alike;
    };
    const Case cases[] = {
        {"one column", column_of(40, 80.0f), column_of(40, 80.0f), true},
        {"another count, one pitch: an end mark lost", column_of(40, 80.0f), column_of(39, 80.0f), true},
        {"pitches 3.75 % apart", column_of(40, 80.0f), column_of(40, 83.0f), true},
        {"pitches 5 % apart", column_of(40, 80.0f), column_of(40, 84.0f), false},
        {"one share of another width", column_of(40, 80.0f, 2480), column_of(40, 40.0f, 1240), true},
        {"one pitch on widths 5 % apart", column_of(40, 80.0f, 2480), column_of(40, 80.0f, 2604), false},
        {"a single mark has no pitch", column_of(40, 80.0f), column_of(1, 80.0f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(columns_alike(c.a, c.b), c.alike);
        EXPECT_EQ(columns_alike(c.b, c.a), c.alike);
    }
}

// The page of `sheet`: 40 bars 40 page pixels (80 reference pixels) apart.
TEST(FormOfColumn, TheOneFormWhoseColumnFitsAndIsAlikeNoOtherInPitchOrInItsWholeColumn) {
    const RgbImage page = sheet({});
    const Result<PreparedScan> scan = prepare_scan(page.view());
    ASSERT_TRUE(scan);
    // The same column with a mark below its last faded under detection.
    RgbImage faded_page = sheet({});
    fill_rect(faded_page, 20, 1656, 49, 1663, 170);
    const Result<PreparedScan> faded = prepare_scan(faded_page.view());
    ASSERT_TRUE(faded);
    // The same column on a page whose right side the scanner's edge cut off
    // (4 % of its width): the page's width no longer spans the sheet.
    RgbImage cut_page(1190, 1754);
    for (std::uint32_t k = 0; k < 40; ++k) fill_rect(cut_page, 20, 56 + 40 * k, 49, 63 + 40 * k);
    const Result<PreparedScan> cut = prepare_scan(cut_page.view());
    ASSERT_TRUE(cut);
    // The same column with its 20th bar gone without a trace.
    RgbImage gone_page(1240, 1754);
    for (std::uint32_t k = 0; k < 40; ++k)
        if (k != 20) fill_rect(gone_page, 20, 56 + 40 * k, 49, 63 + 40 * k);
    const Result<PreparedScan> gone = prepare_scan(gone_page.view());
    ASSERT_TRUE(gone);
    const auto package = [](std::string id, Template tmpl) {
        auto made = std::make_shared<FormPackage>();
        made->id = std::move(id);
        made->template_ = std::move(tmpl);
        return FormPackageHandle(made);
    };
    const FormPackageHandle fits = package("fits", column_of(40, 80.0f));
    const FormPackageHandle twin = package("twin", column_of(40, 80.0f));
    const FormPackageHandle one_short = package("one short", column_of(39, 80.0f));
    const FormPackageHandle wider_pitch = package("wider pitch", column_of(40, 88.0f));
    const FormPackageHandle stretched = package("stretched", column_of(40, 84.0f));
    const FormPackageHandle shrunk_too_far = package("shrunk too far", column_of(40, 97.0f));

    struct Case {
        std::string name;
        const PreparedScan* page;
        std::vector<FormPackageHandle> forms;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        {"alone", &*scan, {fits}, 0},
        {"beside a column of another pitch", &*scan, {wider_pitch, fits}, 1},
        {"two forms of one column", &*scan, {fits, twin}, std::nullopt},
        // One pitch, but the page's whole column shows the count of one of them.
        {"beside a column one mark shorter: the whole column's count", &*scan, {one_short, fits}, 1},
        {"a faded mark beyond the column's end: its count untold", &*faded, {one_short, fits}, std::nullopt},
        {"a faded mark beyond the end of a column of its own pitch", &*faded, {wider_pitch, fits}, 1},
        // The page's last bar is taken for a bar beyond the column, as alignment takes it.
        {"a column one mark short, beside another pitch", &*scan, {one_short, wider_pitch}, 0},
        // A sheet printed a little smaller than its page shows its whole column shorter.
        {"the page's column 5 % shorter than the form's: printed smaller", &*scan, {stretched}, 0},
        {"the page's column 18 % shorter than the form's", &*scan, {shrunk_too_far}, std::nullopt},
        // The page's height still spans the sheet and tells its scale.
        {"a page cut at its side", &*cut, {fits}, 0},
        {"a page cut at its side, beside a column of another pitch", &*cut, {wider_pitch, fits}, 1},
        {"a page cut at its side, beside a column 5 % longer", &*cut, {stretched, fits}, 1},
        // A column of a pitch of its own tells its form by its pitch, a mark gone or not.
        {"a mark gone inside without a trace", &*gone, {fits}, 0},
        {"a mark gone inside, beside a column of another pitch", &*gone, {wider_pitch, fits}, 1},
        // A gap of two pitches inside an evenly spaced column counts its lost mark,
        // so the whole column's count tells it from a column a mark shorter.
        {"a mark gone inside, beside a column of its pitch a mark shorter: the gap counts its mark",
         &*gone, {one_short, fits}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(form_of_column(*c.page, c.forms), c.chosen);
    }
}

TEST(RingsLeaveChoiceToColumn, OnlyWhenNoRingsAreSeen) {
    const std::pair<float, bool> cases[] = {{0.0f, true}, {2.9f, true}, {3.0f, false}, {5.9f, false}, {11.9f, false}};
    for (const auto& [best, leaves] : cases) EXPECT_EQ(rings_leave_choice_to_column(best), leaves) << best;
}

TEST(RingsLineUp, TwiceTheScoreHalfAPitchOffAndTwoAbove) {
    struct Case {
        float on_grid, off_grid;
        bool line_up;
    };
    const Case cases[] = {
        {4.5f, 0.5f, true},   {4.0f, 2.0f, true},   {3.9f, 2.0f, false}, {3.0f, 1.0f, true},
        {2.9f, 1.0f, false},  {2.0f, -0.5f, true},  {1.4f, -0.5f, false}, {4.0f, 4.0f, false},
        {0.0f, 0.0f, false},  {4.5f, 6.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.on_grid) + " / " + std::to_string(c.off_grid));
        EXPECT_EQ(rings_line_up(c.on_grid, c.off_grid), c.line_up);
    }
}

// Half a pitch of the page's column is 20 page pixels, two radii: a form's
// bubbles moved so lie between the rows of its rings, while the bubbles of a
// form half a pitch above the rings move onto them.
TEST(ScoreOffGrid, TheBubblesMovedHalfAPitchAlongTheColumn) {
    const RgbImage page = sheet(kPrinted);
    const Result<PreparedScan> scan = prepare_scan(page.view());
    ASSERT_TRUE(scan);
    const FormPackageHandle own = form("own", kPrinted);
    const FormPackageHandle half_a_pitch_above = form("above", grid(300.0f, 380.0f));
    struct Case {
        std::string name;
        const Template* tmpl;
        bool line_up;
    };
    const Case cases[] = {
        {"the form whose rings are printed", &own->template_, true},
        {"a form whose bubbles lie half a pitch above the rings", &half_a_pitch_above->template_, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const float on_grid = score_form(*scan, *c.tmpl);
        const float off_grid = score_off_grid(*scan, *c.tmpl);
        EXPECT_EQ(rings_line_up(on_grid, off_grid), c.line_up) << on_grid << " / " << off_grid;
    }
}

// Faint rings score where they lie and no higher with the bubbles moved a
// radius; rings that lie partly over a form's bubbles, a radius off, score
// higher moved onto them.
TEST(RingsCentredOnGrid, NoMoveOfARadiusScoresHigher) {
    const RgbImage faint_page = sheet(kPrinted, 245);
    const Result<PreparedScan> faint = prepare_scan(faint_page.view());
    ASSERT_TRUE(faint);
    struct Case {
        std::string name;
        FormPackageHandle form;
        bool centred;
    };
    const Case cases[] = {
        {"the form whose rings are printed", form("own", kPrinted), true},
        {"a form whose bubbles lie a radius below the rings", form("below", grid(300.0f, 410.0f)), false},
        {"a form whose bubbles lie a radius right of the rings", form("right", grid(310.0f, 400.0f)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Template& tmpl = c.form->template_;
        EXPECT_EQ(rings_centred_on_grid(*faint, tmpl, score_form(*faint, tmpl)), c.centred);
    }
}

// Rings at the column's form's own bubbles (a faint trace of its outlines, a
// crossed-out fill) show no other form; rings elsewhere do.
TEST(ShowsPrintedRings, RingsAwayFromTheFormsOwnBubbles) {
    const RgbImage page = sheet(kPrinted);  // 20 rings
    const RgbImage ringless_page = sheet({});
    const Result<PreparedScan> scan = prepare_scan(page.view());
    const Result<PreparedScan> ringless = prepare_scan(ringless_page.view());
    ASSERT_TRUE(scan && ringless);
    const FormPackageHandle own = form("own", kPrinted);
    const FormPackageHandle other = form("other", kElsewhere);  // bubbles 4.2 radii off the rings
    const Result<MarkMap> own_map = align_marks(*scan, own->template_);
    const Result<MarkMap> other_map = align_marks(*scan, other->template_);
    ASSERT_TRUE(own_map && other_map);
    struct Case {
        std::string name;
        const PreparedScan* page;
        const Template* tmpl;
        const MarkMap* map;
        bool shows;
    };
    const Case cases[] = {
        {"rings on the form's own bubbles", &*scan, &own->template_, &*own_map, false},
        {"rings away from the form's bubbles", &*scan, &other->template_, &*other_map, true},
        {"without a map every ring counts", &*scan, &own->template_, nullptr, true},
        {"no rings", &*ringless, &own->template_, &*own_map, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shows_printed_rings(*c.page, *c.tmpl, c.map), c.shows);
    }
}

TEST(AcrossScales, TwoPercentEitherSideInStepsOfHalfAPercent) {
    const std::vector<float> scales = across_scales();
    const std::vector<float> expected = {0.98f, 0.985f, 0.99f, 0.995f, 1.0f, 1.005f, 1.01f, 1.015f, 1.02f};
    ASSERT_EQ(scales.size(), expected.size());
    for (std::size_t i = 0; i < scales.size(); ++i) EXPECT_FLOAT_EQ(scales[i], expected[i]);
}

TEST(ConfidentChoice, TheHighestWhenConfidentAgainstTheNext) {
    struct Case {
        std::string name;
        std::vector<float> scores;
        std::optional<std::size_t> chosen;
    };
    const Case cases[] = {
        {"no forms", {}, std::nullopt},
        {"one form high enough", {12.0f}, 0},
        {"one form too low", {11.9f}, std::nullopt},
        {"ahead by 6", {3.0f, 20.0f, 14.0f}, 1},
        {"ahead by less than 6", {3.0f, 20.0f, 14.1f}, std::nullopt},
        {"two alike", {30.0f, 30.0f}, std::nullopt},
        {"the others below zero count as zero", {-8.0f, 12.0f}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(confident_choice(c.scores), c.chosen);
    }
}

// Rings printed on a copy stretched across by 2 % about the column lie, on
// the far side of the page, two radii right of where the map puts them: the
// form scores less than half as high at the map's scale as at the copy's.
TEST(ScoreScaledAcross, TheBubblesDistanceFromTheColumnScaled) {
    constexpr float kColumnX = 34.5f;  // the bars' centre, page pixels
    constexpr float kStretch = 1.02f;
    const auto far_grid = grid(900.0f, 400.0f);
    std::vector<std::pair<float, float>> stretched;
    for (const auto& [x, y] : far_grid) stretched.emplace_back(kColumnX + (x - kColumnX) * kStretch, y);
    const RgbImage page = sheet(stretched);
    const Result<PreparedScan> scan = prepare_scan(page.view());
    ASSERT_TRUE(scan);
    const FormPackageHandle own_form = form("own", far_grid);
    const FormPackageHandle other_form = form("other", grid(330.0f, 430.0f));
    const Template& own = own_form->template_;
    const Template& other = other_form->template_;
    const float at_map = score_scaled_across(*scan, own, 1.0f);
    const float at_copy = score_scaled_across(*scan, own, kStretch);
    EXPECT_GE(at_copy, 50.0f);
    EXPECT_LT(2.0f * at_map, at_copy) << at_map;
    for (const float scale : across_scales()) EXPECT_LT(score_scaled_across(*scan, other, scale), 1.0f) << scale;
}

TEST(IdentifyForm, EmptyListIsAnError) {
    const RgbImage page = sheet(kPrinted);
    const Result<PreparedScan> scan = prepare_scan(page.view());
    ASSERT_TRUE(scan);
    const std::optional<std::string_view> givens[] = {std::nullopt, "a"};
    for (const auto& given : givens) {
        const Result<FormIdentification> chosen = identify_form(*scan, {}, given);
        ASSERT_FALSE(chosen);
        EXPECT_EQ(chosen.error().message(), "yüklü form yok");
    }
}

}  // namespace
}  // namespace kavrin::omr
