/*
 * Tests the checks that tell a pencil mark from a bubble's printed letter. Some tests draw a
 * synthetic row of bubbles, sample each with LetterGrid into one array per bubble, and then run
 * the judged bubble's samples against a reference. That reference is either the letter that
 * group_letter builds from all the members, or the level that ink_beyond_print takes from the
 * other bubbles. The other tests give hand-built grids, counts or scores straight to the decision
 * functions, so each case table pins one threshold. Every case carries a readable name that
 * appears in failure messages.
 */
#include "omr/letter_residue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kavrin::omr {
namespace {

// Bubbles of one letter printed in a row on grey paper, as a dark copy prints
// them: a black bar for the letter and a black ring. Each bubble's contents
// are given by a function of the offset from its centre (pixels) that says
// how dark the pencil is there (255: no pencil).
constexpr float kRadius = 14.0f;
// Spacing between bubble centres; each bubble owns a kPitch-wide square, so its ring (outer edge
// kRadius + 2 = 16) stays inside the half pitch of 20 and never touches a neighbour.
constexpr float kPitch = 40.0f;
// Gray levels used as the red channel, written to all three channels: grey paper at 214 and the
// black of ring and letter at 40.
constexpr std::uint8_t kPaper = 214;
constexpr std::uint8_t kBlack = 40;

using Pencil = std::function<std::uint8_t(double, double)>;

// How one bubble of the row is printed: the print's offset from the sampling centre and the pencil
// over it. The default pencil returns 255 everywhere, so the min in print_row leaves the print as
// it is.
struct Printed {
    double shift_x = 0.0;  // where the print lies off the bubble's centre, pixels
    double shift_y = 0.0;
    Pencil pencil = [](double, double) { return std::uint8_t{255}; };
};

// For n bubbles the page is kPitch*(n+1) wide and 2*kPitch high; bubble i sits at x = 40*(i+1), y
// = 40. With six bubbles that gives 280 by 80, with a 20-pixel margin of paper at each end.
RgbImage print_row(const std::vector<Printed>& bubbles) {
    const auto width = static_cast<std::uint32_t>(kPitch * static_cast<float>(bubbles.size() + 1));
    const auto height = static_cast<std::uint32_t>(2.0f * kPitch);
    RgbImage page(width, height, kPaper);
    for (std::size_t i = 0; i < bubbles.size(); ++i) {
        const double cx = kPitch * static_cast<double>(i + 1);
        const double cy = kPitch;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const double u = x - cx, v = y - cy;
                // Keeps each bubble's drawing inside its own square so that neighbours do not
                // paint over one another.
                if (std::abs(u) > kPitch / 2 || std::abs(v) > kPitch / 2) continue;
                // Only the ring and the letter bar move with the shift. The pencil is evaluated at
                // the unshifted offsets, so a shift displaces the print relative to both the
                // sampling centre and the pencil.
                const double pu = u - bubbles[i].shift_x, pv = v - bubbles[i].shift_y;
                const double r = std::hypot(pu, pv);
                std::uint8_t red = kPaper;
                // Ring from kRadius to kRadius + 2 pixels, and the letter as a 3-by-10-pixel bar
                // at the print's centre.
                if ((r >= kRadius && r <= kRadius + 2.0) || (std::abs(pu) <= 1.5 && std::abs(pv) <= 5.0)) red = kBlack;
                // The darker of print and pencil wins, so pencil lighter than the black print
                // leaves the print unchanged.
                red = std::min(red, bubbles[i].pencil(u, v));
                std::uint8_t* p = page.at(x, y);
                p[0] = p[1] = p[2] = red;
            }
    }
    return page;
}

// A filled disc of radius r centred at offset (cu, cv), drawn at the given level.
Pencil dot(double cu, double cv, double r, std::uint8_t level) {
    return [=](double u, double v) { return std::hypot(u - cu, v - cv) <= r ? level : std::uint8_t{255}; };
}

// A capsule: t projects the point onto segment a-b and is clamped to [0, 1], so the result is the
// distance to the nearest point of the segment, and points within half of it take the level.
Pencil stroke(double au, double av, double bu, double bv, double half, std::uint8_t level) {
    return [=](double u, double v) {
        const double du = bu - au, dv = bv - av;
        const double t = std::clamp(((u - au) * du + (v - av) * dv) / (du * du + dv * dv), 0.0, 1.0);
        return std::hypot(u - au - t * du, v - av - t * dv) <= half ? level : std::uint8_t{255};
    };
}

// One judged bubble and whether residue_is_mark is expected to call its largest residue a mark.
struct Case {
    std::string name;
    Printed judged;
    bool mark;
};

class LetterResidueCases : public ::testing::TestWithParam<Case> {};

TEST_P(LetterResidueCases, TellsAMarkBesideTheLetterFromThePrint) {
    const Case& c = GetParam();
    // Five empty bubbles placed as a ring search places them, give or take a
    // pixel, then the judged one.
    std::vector<Printed> row = {{0.0, 0.0}, {0.6, -0.4}, {-0.5, 0.3}, {0.3, 0.7}, {-0.7, -0.6}, c.judged};
    // Five empty bubbles jittered by under a pixel stand for a ring search's placement; the judged
    // bubble is last, at index 5.
    const RgbImage page = print_row(row);
    const LetterGrid grid(kRadius);
    // The sample count per bubble is side squared; the assertion stops the test before empty spans
    // make every case pass trivially.
    const std::size_t points = grid.side() * grid.side();
    ASSERT_GT(points, 0u);
    // Members are laid out bubble after bubble, each taking `points` samples, all sampled at the
    // nominal centres.
    std::vector<std::uint8_t> members(points * row.size());
    for (std::size_t i = 0; i < row.size(); ++i)
        grid.sample(page.view(), kPitch * static_cast<float>(i + 1), kPitch,
                    std::span(members).subspan(i * points, points));
    // The letter is built from all six members, the judged one included; it is compared against
    // the last member's slice.
    const std::vector<std::uint8_t> letter = group_letter(members, grid.side());
    const std::span<const std::uint8_t> judged = std::span(members).subspan((row.size() - 1) * points, points);
    // Least excess over the letter for a point to join a residue patch; the 4x4 test below shows
    // that an excess of exactly this much counts.
    constexpr int kLeast = 40;
    EXPECT_EQ(residue_is_mark(largest_residue(judged, letter, grid.side(), kLeast)), c.mark) << c.name;
}

// Test names use the case index because gtest names allow only letters, digits and underscores;
// the readable name is printed on failure.
INSTANTIATE_TEST_SUITE_P(
    Bubbles, LetterResidueCases,
    ::testing::Values(Case{"empty, placed as the others", {0.4, 0.4}, false},
                      Case{"empty, the print a pixel off", {1.0, -1.0}, false},
                      Case{"a copier's speck beside the letter", {0.0, 0.0, dot(5.0, -4.0, 0.9, kBlack)}, false},
                      Case{"a light dot of a sixth of the radius beside the letter",
                           {0.0, 0.0, dot(4.5, 3.0, kRadius / 6.0, 110)}, true},
                      Case{"a dark dot over the letter and past it", {0.0, 0.0, dot(3.0, 0.0, 4.5, 60)}, true},
                      Case{"a thin slanted tick beside the letter", {0.0, 0.0, stroke(2.5, 6.0, 8.0, -4.0, 0.8, 90)}, true},
                      Case{"pencil as dark as the letter only on it", {0.0, 0.0, stroke(0.0, -4.0, 0.0, 4.0, 1.0, 30)},
                           false}),
    [](const ::testing::TestParamInfo<Case>& param) { return "case_" + std::to_string(param.index); });

// Three members, higher meaning more ink, per point of a 3x3 grid.
TEST(LetterResidue, TheLetterIsTheMembersMedianWidenedByAPoint) {
    // Three members of a 3x3 grid: the middle point is dark in one of them alone.
    const std::vector<std::uint8_t> members = {0, 0, 0, 0, 200, 0, 0, 0, 0,  //
                                               0, 0, 0, 0, 0, 0, 0, 0, 90,   //
                                               0, 0, 0, 0, 0, 0, 0, 0, 100};
    // The per-point median is 0 everywhere except at the corner, where median(0, 90, 100) = 90.
    // The test expects each point to take the largest median among itself and its eight
    // neighbours, so points 4, 5, 7 and 8 become 90.
    const std::vector<std::uint8_t> letter = group_letter(members, 3);
    // The median is 90 at the corner alone; every point beside it takes it.
    const std::vector<std::uint8_t> expected = {0, 0, 0, 0, 90, 90, 0, 90, 90};
    EXPECT_EQ(letter, expected);
}

TEST(LetterResidue, PatchesJoinAcrossCornersAndCountOnlyWhatExceedsTheLetter) {
    // A flat letter of 50 on a 4x4 grid.
    const std::vector<std::uint8_t> letter(16, 50);
    // A diagonal of four points 40 above the letter, and one point elsewhere 39 above it.
    const std::vector<std::uint8_t> ink = {90, 50, 50, 89,  //
                                           50, 90, 50, 50,  //
                                           50, 50, 90, 50,  //
                                           50, 50, 50, 90};
    // The diagonal 90s are 40 above the letter and touch only at corners, yet they form one patch
    // of 4; the 89 in the corner is 39 above and stays out.
    EXPECT_EQ(largest_residue(ink, letter, 4, 40), 4u);
    // Raising the least excess to 41 leaves no point, and a side of 0 yields 0 whatever the data.
    EXPECT_EQ(largest_residue(ink, letter, 4, 41), 0u);
    EXPECT_EQ(largest_residue(ink, letter, 0, 40), 0u);
}

TEST(LetterResidue, APatchRunsOnAcrossTheLettersStrokeAlone) {
    // A 7x7 grid on paper (ink 40) whose middle column is the letter's stroke
    // (`stroke` ink); pencil 30 above the letter at the points marked 1.
    constexpr std::size_t kSide = 7;
    constexpr int kLeast = 24;
    // Builds a letter and an ink grid: paper at 40 in both, the middle column at the stroke level
    // in both, and points marked '1' set 30 above the letter.
    const auto grid = [](const char (&rows)[kSide][kSide + 1], std::uint8_t stroke) {
        std::vector<std::uint8_t> letter(kSide * kSide, 40), ink(kSide * kSide, 40);
        for (std::size_t r = 0; r < kSide; ++r)
            for (std::size_t c = 0; c < kSide; ++c) {
                const std::size_t p = r * kSide + c;
                if (c == kSide / 2) letter[p] = ink[p] = stroke;
                if (rows[r][c] == '1') ink[p] = static_cast<std::uint8_t>(letter[p] + 30);
            }
        return std::pair{letter, ink};
    };
    const struct {
        const char* name;
        char rows[kSide][kSide + 1];
        std::uint8_t stroke;
        // `plain` is the expected largest_residue and `across` the expected
        // largest_residue_across_letter.
        std::size_t plain, across;
    } cases[] = {
        {"a tick over a black letter, seen on either side",
         {".......", ".......", "111.111", ".......", ".......", ".......", "......."}, 230, 3, 6},
        {"a slanted tick over a black letter",
         {".......", "1......", ".11....", "....11.", "......1", ".......", "......."}, 230, 3, 6},
        {"a tick over a letter light enough to show it",
         {".......", ".......", "1111111", ".......", ".......", ".......", "......."}, 100, 7, 7},
        {"a tick beside a letter too light to hide it, broken where the pencil missed",
         {".......", ".......", "111.111", ".......", ".......", ".......", "......."}, 100, 3, 3},
        {"specks apart from the letter",
         {".......", "1......", ".......", ".......", ".......", "......1", "......."}, 230, 1, 1},
    };
    // Under a dark (230) stroke, a tick broken at the middle column gives two patches of 3
    // plainly, but one of 6 when counted across the stroke. Under a light (100) stroke, only a
    // patch that really covers the column joins up (7 and 7); a gap stays broken (3 and 3).
    for (const auto& c : cases) {
        const auto [letter, ink] = grid(c.rows, c.stroke);
        EXPECT_EQ(largest_residue(ink, letter, kSide, kLeast), c.plain) << c.name;
        EXPECT_EQ(largest_residue_across_letter(ink, letter, kSide, kLeast), c.across) << c.name;
    }
}

TEST(LetterResidue, AFaintPatchIsAMarkOnlyWhereTheBubbleRisesOutOfItsCell) {
    const struct {
        const char* name;
        std::size_t points, faint_points;
        std::optional<float> cell_rise;
        bool mark;
    } cases[] = {
        {"a patch at the full least ink, whatever the cell", 8, 8, std::nullopt, true},
        {"a patch at the full least ink in a cell risen alike", 9, 12, 0.0f, true},
        {"nothing beyond the letter", 0, 0, 20.0f, false},
        {"a faint tick that lifts its bubble out of the row", 5, 9, 8.0f, true},
        {"a faint patch just at the rise", 3, 8, 6.0f, true},
        {"a faint patch on a streak over the whole row", 3, 8, -0.5f, false},
        {"the ringing around a dark copy's letter", 2, 8, 4.3f, false},
        {"a faint patch in a cell too small to compare", 5, 10, std::nullopt, false},
        {"a speck even at the faint ink", 2, 7, 12.0f, false},
    };
    // The table expects 8 points at the full least ink to be a mark even with no cell rise. A
    // fainter patch needs a known cell rise: 6.0 and 8.0 pass, while 4.3, -0.5 and a missing rise
    // fail, as does 2 points out of 7 even with a rise of 12.
    for (const auto& c : cases) EXPECT_EQ(letter_patch_is_mark(c.points, c.faint_points, c.cell_rise), c.mark) << c.name;
}

TEST(LetterResidue, AThinStrokesPieceIsAMarkWhereItsBubbleRisesAboveItsCellAndItsLetter) {
    const struct {
        const char* name;
        std::size_t points;
        std::optional<float> cell_rise;
        float letter_rise;
        bool mark;
    } cases[] = {
        {"a thin tick over a dark copy's black letter", 6, 12.0f, 10.8f, true},
        {"a thin slash beside the letter, just risen enough", 7, 8.9f, 9.1f, true},
        {"a letter printed heavier than the rest of its row", 7, 11.4f, 4.2f, false},
        {"the grain beside a letter", 7, 7.5f, 7.4f, false},
        {"a speck, however the bubble rises", 5, 14.0f, 12.0f, false},
        {"a cell too small to compare", 7, std::nullopt, 12.0f, false},
    };
    // A 7-point piece passes with rises of 8.9 over the cell and 9.1 over the letter, but fails at
    // 7.5 and 7.4, or when the letter rise is only 4.2. A 5-point piece and a missing cell rise
    // fail whatever the other values.
    for (const auto& c : cases) EXPECT_EQ(thin_stroke_is_mark(c.points, c.cell_rise, c.letter_rise), c.mark) << c.name;
}

// A letter taken from another field's print of the same text differs a
// little from the bubble's own: a faint patch or one of a dot's size that
// its cell does not rise with is that difference, not a mark.
TEST(LetterResidue, APatchBeyondAnotherFieldsLetterIsAMarkWhereItsBubbleRisesAboveItsCell) {
    // Dots of 9 or 10 points pass with cell rises from 7.1 up; 5 or 8 points at rises near 6, or
    // 20 points at a rise of 2.0, fail, as does a missing rise.
    const struct {
        const char* name;
        std::size_t points;
        std::optional<float> cell_rise;
        bool mark;
    } cases[] = {
        {"a dot beside the branch's letter", 10, 7.1f, true},
        {"a tick in the booklet's bubble", 9, 14.1f, true},
        {"the booklet's letter printed a little off the answers'", 8, 5.4f, false},
        {"a patch short of a dot along the branch's letter", 5, 6.6f, false},
        {"a dot in the class's \"10\", darker than the cell's print", 10, 16.8f, true},
        {"the ring's print brought into the disc by a placement off the whole cell", 20, 2.0f, false},
        {"a dot in a cell too small to compare", 12, std::nullopt, false},
    };
    for (const auto& c : cases) EXPECT_EQ(stand_in_patch_is_mark(c.points, c.cell_rise), c.mark) << c.name;
}

// A cell of bubbles whose texts no other bubble shares, printed in grey
// letters of one ink (a copy's) on paper of another, the judged bubble last:
// the others' letters are bars of different lengths, as different texts are.
struct LoneCell {
    std::uint8_t paper = kPaper;
    // Letter ink of the five other bubbles, separate from the judged bubble's own so a bolder
    // print of the judged letter can be tested.
    std::uint8_t letter = 120;         // red of the others' letters
    std::uint8_t judged_letter = 120;  // red of the judged bubble's letter
    Pencil pencil = [](double, double) { return std::uint8_t{255}; };
};

// The patch of the judged bubble's samples that reaches the ink beyond its cell's print.
std::size_t patch_beyond_print(const LoneCell& cell) {
    constexpr std::size_t kOthers = 5;
    const std::size_t bubbles = kOthers + 1;
    const auto width = static_cast<std::uint32_t>(kPitch * static_cast<float>(bubbles + 1));
    const auto height = static_cast<std::uint32_t>(2.0f * kPitch);
    RgbImage page(width, height, cell.paper);
    for (std::size_t i = 0; i < bubbles; ++i) {
        const bool judged = i == kOthers;
        const double cx = kPitch * static_cast<double>(i + 1);
        // Half-lengths cycle 3, 4, 5 with the bubble index, so the others' bars differ in length;
        // the judged bubble (index 5) gets 5.
        const double half_length = 3.0 + static_cast<double>(i % 3);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const double u = x - cx, v = static_cast<double>(y) - kPitch;
                if (std::abs(u) > kPitch / 2 || std::abs(v) > kPitch / 2) continue;
                const double r = std::hypot(u, v);
                std::uint8_t red = cell.paper;
                if (r >= kRadius && r <= kRadius + 2.0) red = kBlack;
                if (std::abs(u) <= 1.5 && std::abs(v) <= half_length) red = judged ? cell.judged_letter : cell.letter;
                // Pencil is applied to the judged bubble only, so the five others give a clean
                // print reference.
                if (judged) red = std::min(red, cell.pencil(u, v));
                std::uint8_t* p = page.at(x, y);
                p[0] = p[1] = p[2] = red;
            }
    }
    const LetterGrid grid(kRadius);
    const std::size_t points = grid.side() * grid.side();
    std::vector<std::uint8_t> members(kOthers * points);
    for (std::size_t i = 0; i < kOthers; ++i)
        grid.sample(page.view(), kPitch * static_cast<float>(i + 1), kPitch,
                    std::span(members).subspan(i * points, points));
    std::vector<std::uint8_t> judged(points);
    grid.sample(page.view(), kPitch * static_cast<float>(bubbles), kPitch, judged);
    // Unlike the row test, the judged bubble is left out of the members: the level comes from the
    // other five alone, and the judged samples are measured against it.
    return largest_patch_reaching(judged, grid.side(), ink_beyond_print(members, grid.side()));
}

// A bubble whose text no other bubble shares has no letter to compare with:
// what its cell's print never reaches (darker than the letters, darker than
// a light pencil over the paper) is a mark.
TEST(LetterResidue, APatchDarkerThanItsCellsPrintIsAMark) {
    // Near-white paper; letters set to it vanish, leaving only ring and pencil.
    constexpr std::uint8_t kWhitePaper = 250;
    const struct {
        const char* name;
        LoneCell cell;
        bool mark;
    } cases[] = {
        {"an empty bubble of the same print", {}, false},
        {"a letter printed a little bolder than the others", {.judged_letter = 110}, false},
        {"a dot in pencil beside a grey letter", {.pencil = dot(5.0, 3.0, 3.0, 60)}, true},
        {"a dot in pencil over the letter", {.pencil = dot(0.0, 1.0, 3.0, 50)}, true},
        {"a tick in pencil across the letter", {.pencil = stroke(-5.0, 0.0, 5.0, -5.0, 1.2, 60)}, true},
        {"a copier's speck", {.pencil = dot(5.0, 3.0, 1.3, 40)}, false},
        {"a light pencil dot on white paper, the letters dropped out",
         {.paper = kWhitePaper, .letter = kWhitePaper, .judged_letter = kWhitePaper, .pencil = dot(4.0, 4.0, 3.0, 170)},
         true},
        {"a light copy's back showing through white paper",
         {.paper = kWhitePaper, .letter = kWhitePaper, .judged_letter = kWhitePaper, .pencil = dot(2.0, 2.0, 6.0, 218)},
         false},
    };
    // Cases pass when residue_is_mark agrees on the judged bubble's patch beyond its cell's print.
    for (const auto& c : cases) EXPECT_EQ(residue_is_mark(patch_beyond_print(c.cell)), c.mark) << c.name;
}

TEST(LetterResidue, NoPrintToCompareWithLeavesNoInkBeyondIt) {
    // Nine points at full ink 255.
    const std::vector<std::uint8_t> ink(9, 255);
    // The level from an empty set of members is expected to be reached by no point, even at 255,
    // while an explicit level of 255 is reached by all nine; a side of 0 gives 0.
    EXPECT_EQ(largest_patch_reaching(ink, 3, ink_beyond_print({}, 3)), 0u);
    EXPECT_EQ(largest_patch_reaching(ink, 3, 255), 9u);
    EXPECT_EQ(largest_patch_reaching(ink, 0, 0), 0u);
}

// Each case gives scores for a cell, the judged index and the expected rise over the median of the
// other bubbles.
TEST(LetterResidue, ARiseIsOverTheMedianOfTheCellsOtherBubbles) {
    const struct {
        const char* name;
        std::vector<float> scores;
        std::size_t at;
        std::optional<float> rise;
    } cases[] = {
        {"a dot among empty bubbles", {0.5f, 9.0f, -0.5f, 1.0f, 0.0f}, 1, 8.5f},
        {"the bubble itself never counts", {30.0f, 1.0f, 2.0f, 3.0f}, 0, 28.0f},
        {"a row risen under a streak", {10.2f, 11.4f, 10.8f, 11.5f, 10.7f}, 3, 0.7f},
        {"below the others", {-9.0f, 1.0f, 2.0f, 3.0f}, 0, -11.0f},
        {"three others are the fewest", {4.0f, 0.0f, 1.0f}, 0, std::nullopt},
        {"no bubble at that place", {1.0f, 2.0f, 3.0f, 4.0f}, 4, std::nullopt},
    };
    // The expected values use the upper of the two middle values when the count is even. Others of
    // {0.5, -0.5, 1.0, 0.0} give a median of 0.5, so the rise is 9.0 - 0.5 = 8.5. Fewer than four
    // others, or an index past the end, give no rise.
    for (const auto& c : cases) {
        const std::optional<float> rise = rise_over_cell(c.scores, c.at);
        ASSERT_EQ(rise.has_value(), c.rise.has_value()) << c.name;
        if (rise) {
            EXPECT_FLOAT_EQ(*rise, *c.rise) << c.name;
        }
    }
}

TEST(LetterResidue, AGridOfNoRadiusSamplesNothing) {
    // A zero or NaN radius yields a grid of side 0, which is the case the ASSERT_GT in the row
    // test guards against.
    EXPECT_EQ(LetterGrid(0.0f).side(), 0u);
    EXPECT_EQ(LetterGrid(std::nanf("")).side(), 0u);
}

}  // namespace
}  // namespace kavrin::omr
