#include "omr/ring_leap.hpp"

#include <algorithm>

namespace kavrin::omr {

namespace {

// A leap is a whole pitch, measured against a fit that may itself lie a
// sixth of a pitch toward the rings (a column over read 0.88 pitch from the
// fit, its fills 0.14 pitch off at the rings' place and on them at the fit's:
// too close for the fills' own offsets to tell). Under three quarters of a
// pitch a keystone's slant and a pitch's rounding part the rings from a fit
// that is right, and the fills' own offsets still tell the places apart.
constexpr float kLeastLeapPitches = 0.75f;

// A pitch across of more than this many radii sets a row's bubbles wide apart.
constexpr float kWidePitchRadii = 4.0f;
// A fill whose disc lies this many radii off the measured one (its inner
// disc, smaller than the ring) leaves it nearly bare.
constexpr float kWideRowOffRadii = 1.5f;

bool keeps_disagreeing_rings(const RingPlaceAgainstFit& place) { return place.kept_rings && place.fills_disagree; }

}  // namespace

std::vector<bool> lone_leaps_from_fit(std::span<const RingPlaceAgainstFit> places) {
    std::vector<bool> leaps(places.size(), false);
    const auto disagreeing = std::count_if(places.begin(), places.end(), keeps_disagreeing_rings);
    if (disagreeing != 1) return leaps;
    for (std::size_t f = 0; f < places.size(); ++f)
        leaps[f] = keeps_disagreeing_rings(places[f]) && places[f].fit_sure && places[f].gap_pitches > kLeastLeapPitches;
    return leaps;
}

bool wide_row_off_sure_fit(bool fit_sure, float gap, float pitch, float radius) {
    return fit_sure && pitch > kWidePitchRadii * radius && gap > kWideRowOffRadii * radius;
}

}  // namespace kavrin::omr
