#include "omr/ring_leap.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavrin::omr {
namespace {

constexpr RingPlaceAgainstFit kAgrees{.kept_rings = true, .fit_sure = true, .fills_disagree = false, .gap_pitches = 0.2f};
constexpr RingPlaceAgainstFit kByFills{};

RingPlaceAgainstFit leapt(float gap_pitches, bool fit_sure = true) {
    return {.kept_rings = true, .fit_sure = fit_sure, .fills_disagree = true, .gap_pitches = gap_pitches};
}

struct LeapRow {
    std::string name;
    std::vector<RingPlaceAgainstFit> places;
    std::vector<bool> leaps;
};

TEST(LoneLeapsFromFit, OnlyAFieldAloneAboutAPitchFromASureFit) {
    const LeapRow rows[] = {
        // A block's rings on the gap before it, 1.4 pitches left; its neighbours keep with the fit.
        {"one_block_leapt", {kByFills, kAgrees, leapt(1.43f), kByFills}, {false, false, true, false}},
        {"two_pitches_and_more", {kByFills, leapt(2.31f)}, {false, true}},
        // A fit pulled by heavy pencil parts from the rings of several
        // fields, the farther ones by more than a pitch: it is the fit that strays.
        {"pulled_fit", {kAgrees, leapt(0.54f), leapt(0.88f), leapt(1.14f), leapt(1.52f)},
         {false, false, false, false, false}},
        {"two_leapt", {leapt(1.4f), leapt(2.2f)}, {false, false}},
        // Within three quarters of a pitch the fills' own offsets tell the places apart.
        {"within_three_quarters_of_a_pitch", {kAgrees, leapt(0.7f)}, {false, false}},
        // A block a column over, measured against a fit a sixth of a pitch toward its rings.
        {"a_column_over_measured_short", {kAgrees, kByFills, leapt(0.88f), kAgrees}, {false, false, true, false}},
        {"fit_unsure", {kAgrees, leapt(1.6f, false)}, {false, false}},
        {"fills_took_the_field", {kByFills, kByFills}, {false, false}},
        {"none", {}, {}},
    };
    for (const LeapRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lone_leaps_from_fit(row.places), row.leaps);
    }
}

// Radius 15.6 px (240 dpi): a sex row's two bubbles 159 px apart, a grid's 38 px.
TEST(WideRowOffSureFit, OnlyARowSetWideApartMoreThanARadiusAndAHalfFromASureFit) {
    struct Case {
        std::string name;
        bool fit_sure;
        float gap;
        float pitch;
        bool off;
    };
    const Case cases[] = {
        {"sex_row_on_a_label_beside", true, 28.6f, 159.3f, true},
        {"single_column", true, 25.0f, 100.0f, true},
        {"within_a_radius_and_a_half", true, 22.0f, 159.3f, false},
        {"fit_unsure", false, 28.6f, 159.3f, false},
        // A grid's rings are doubted by the fit at half its pitch, under two radii.
        {"grid", true, 28.6f, 38.0f, false},
        {"pitch_of_four_radii", true, 28.6f, 62.4f, false},
    };
    constexpr float kRadius = 15.6f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wide_row_off_sure_fit(c.fit_sure, c.gap, c.pitch, kRadius), c.off);
    }
}

}  // namespace
}  // namespace kavrin::omr
