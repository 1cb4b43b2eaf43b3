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

TEST(LoneLeapsFromFit, OnlyAFieldAloneMoreThanAPitchFromASureFit) {
    const LeapRow rows[] = {
        // A block's rings on the gap before it, 1.4 pitches left; its neighbours keep with the fit.
        {"one_block_leapt", {kByFills, kAgrees, leapt(1.43f), kByFills}, {false, false, true, false}},
        {"two_pitches_and_more", {kByFills, leapt(2.31f)}, {false, true}},
        // A fit pulled by heavy pencil parts from the rings of several
        // fields, the farther ones by more than a pitch: it is the fit that strays.
        {"pulled_fit", {kAgrees, leapt(0.54f), leapt(0.88f), leapt(1.14f), leapt(1.52f)},
         {false, false, false, false, false}},
        {"two_leapt", {leapt(1.4f), leapt(2.2f)}, {false, false}},
        // Within a pitch the fills' own offsets tell the places apart.
        {"within_a_pitch", {kAgrees, leapt(0.9f)}, {false, false}},
        {"fit_unsure", {kAgrees, leapt(1.6f, false)}, {false, false}},
        {"fills_took_the_field", {kByFills, kByFills}, {false, false}},
        {"none", {}, {}},
    };
    for (const LeapRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(lone_leaps_from_fit(row.places), row.leaps);
    }
}

}  // namespace
}  // namespace kavrin::omr
