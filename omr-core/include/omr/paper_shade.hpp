#pragma once
// Shade on the paper near a bubble: a fold's crease, light falling off
// towards a corner. A shade darkens an empty ring as much as a light mark,
// so a bubble in one is judged against the paper around it rather than the
// field's: how much light reached the paper in the gaps between it and its
// neighbours along its row and along its column, against what those gaps
// show over the whole field.

#include <span>
#include <vector>

#include "omr/form_package.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

// A shade is taken only where the paper near a bubble is darker than the
// field's by more than this share of its light: the gaps' brightness varies
// less from bubble to bubble on an evenly lit page.
constexpr float kShadeMargin = 0.12f;
// Deeper than this the gaps are not shaded paper but ink (a heavy mark
// spilling over its outline, a printed line): nothing is taken.
constexpr float kDeepestShadeLight = 0.5f;

// The share of light that reached the paper at each bubble of `field`
// (parallel to its bubbles, placed at `centres` on `page`; `radius` is the
// bubble radius on the page, `disc_radius` that of the disc its fill is
// measured over), relative to the field's evenly lit paper: the
// lower of the shares along the bubble's row and along its column. It is
// exactly 1 where no shade is taken (see the two constants above) and where
// a bubble has no neighbour to measure against.
std::vector<float> paper_light(RgbView page, const Field& field, std::span<const PointF> centres, float radius,
                               float disc_radius);

// The ink a disc would show in full light, from its ink (disc-ink units)
// measured where only `light` of it reached the page.
float unshaded_ink(float ink, float light);

}  // namespace kavrin::omr
