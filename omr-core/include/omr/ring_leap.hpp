#pragma once
// Whether a field's rings leapt away from the page's fit of its fills. A
// grid's rings may be found more than a whole pitch from where the page's
// fills put it (question numbers or the gap between two blocks taken for a
// column of rings, or the back's grid showing through a thin sheet), and
// there the field's fills land on bubbles all the same, one column over, so
// its own fills cannot tell which place is its own. A fit pulled by heavy
// pencil strays from the rings of several fields at once, by as much more
// the farther from the column; a field that alone keeps rings more than a
// pitch from a sure fit (three quarters of one as the fit measures it),
// while every other field keeps with it, has leapt.

#include <span>
#include <vector>

namespace kavrin::omr {

// One field's rings' place against the page's fit of its fills.
struct RingPlaceAgainstFit {
    bool kept_rings = false;     // the field keeps the place its rings took (the fills did not take it)
    bool fit_sure = false;       // the fit places the field surely
    bool fills_disagree = false; // the fit puts some bubble more than half a pitch from the rings' place
    float gap_pitches = 0.0f;    // the farthest the fit puts a bubble from the rings' place, in the field's pitches
};

// For every field, whether its rings' place is a lone leap from a sure fit:
// it keeps its rings more than three quarters of a pitch from the fit while no other
// field keeps rings the fit disagrees with.
std::vector<bool> lone_leaps_from_fit(std::span<const RingPlaceAgainstFit> places);

// Whether a sure fit of the fills puts a row of bubbles set wide apart (a
// pitch across of more than four radii: the booklet, sex and session rows,
// a single column) more than one and a half radii from the place its rings
// took (`gap`, page pixels). Half a pitch, the reach past which a fit doubts
// a grid's rings, is several radii there, far wider than the disc a fill is
// measured in: a fill a radius and a half off it reads blank. Such a row has
// too few bubbles for its own fills to tell the places apart, so it is left
// unsure.
bool wide_row_off_sure_fit(bool fit_sure, float gap, float pitch, float radius);

}  // namespace kavrin::omr
