#include "omr/mark_shape.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <span>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/f32.hpp"
#include "omr/erased_edge.hpp"
#include "omr/read_fields.hpp"

namespace kavrin::omr {

namespace {

constexpr int kWhite = 255;
// The judged disc, as a share of the radius: inside a full mark (at least 0.8
// of the radius) and clear of the printed ring.
constexpr float kJudgedShare = 0.75f;
// Where the paper is read, as a share of the radius: a circle past the printed ring.
constexpr float kPaperShare = 1.25f;
constexpr int kPaperSamples = 32;
// Grid points across the judged disc: some 150 points in it, eight sectors of
// some 20 each.
constexpr float kAcross = 14.0f;
// Quantiles of the ink: the mark's own darkness, and the paper's. A mark
// that fills the middle shows its darkness below the black letter that a
// copy prints under it (light pencil over a black letter would otherwise
// count only the letter as the mark) and above the trace an eraser leaves
// of half a mark; a mark that covers less of the middle (a dot, a tick)
// shows it only among its darkest samples.
constexpr std::size_t kFillPercentile = 70;
constexpr std::size_t kMarkPercentile = 90;
constexpr std::size_t kPaperPercentile = 10;
// The least ink (of 255) by which a mark stands out of the paper: below it
// the bubble holds no mark to judge, only the grain of the paper.
constexpr int kLeastContrast = 24;
// Strokes that leave a fill are followed along rays from the middle of the
// bubble, in this many directions (a pen stroke of a tenth of the radius
// past the ring spans one or two of them) ...
constexpr std::size_t kRays = kArmRays;
// ... from inside any fill (a share of the radius) outwards, in steps of a
// twentieth of the radius, to well past the ring; a neighbouring ring lies
// 1.3 radii away at the nearest, so a ray that reaches it is no fill's edge.
constexpr float kRayFrom = 0.7f;
constexpr float kRayStep = 0.05f;
constexpr std::size_t kRaySteps = kArmSteps;
// Along a ray the ink may break for one step (a halftone ring, pencil grain)
// and still count as one stroke.
constexpr std::size_t kRayGap = 1;
// A stroke that leaves the fill towards a bubble around, drawn a little off
// the middle, meets the ray from the middle at a slant: the ray leaves the
// fill's blurred edge and finds the stroke only two steps farther out. There
// the ray stops short of where a stroke's end is judged, so ink that runs on
// across such a gap to a stop past where a stroke runs out (kPastRing) runs
// on as a stroke's end does. A stop nearer lies on the printed ring, whose
// print beyond a step of paper past the fill is no stroke.
constexpr std::size_t kStoppedRayGap = 2;
// A ray runs out along a stroke where its ink reaches this far past both the
// printed ring (shares of the radius) and the typical edge of the fill and
// ring on this bubble's rays: a light fill on a copy runs into its ring, whose
// print with the scan's blur reaches some 1.15 radii and more on dark copies.
constexpr float kPastRing = 1.25f;
constexpr float kPastEdge = 0.15f;
// The printed ring's outer edge lies within this share of the radius, its
// line and a copy's spread of toner included.
constexpr float kRingReach = 1.3f;
// A stroke is narrow: a run of rays that run out wider than this (rays) is
// a fill spilling over its ring or rings merging on a dark copy.
constexpr std::size_t kWidestStroke = 6;
// Two runs this many rays apart and more are two strokes' ends, not one.
constexpr std::size_t kStrokesApart = 5;
// A ray stops where it comes nearer to the centre of a bubble printed
// around than to its own, and within this share of the radius of it: past
// its ring's outer edge and the toner a copy spreads around it.
constexpr float kOtherRing = 1.3f;
// Ink all around is no stroke across the bubble but a shade, a blot or
// print: at most this share of the rays runs out.
constexpr float kMostStrokeShare = 0.4f;
// A stroke drawn through the fill that ends on or just past the ring leaves
// it on two opposite sides. Its ends must reach this far (shares of the
// radius) past the ring's outer edge, where three rays in four that pass the
// ring find its last ink (a copy's ring is patchy: its median edge lies
// inside it), and past the typical edge of the fill and ring.
constexpr float kLinePastRing = 0.15f;
constexpr float kLinePastEdge = 0.1f;
constexpr std::size_t kRingOuterQuarters = 3;
// The bundle of a stroke's end spans at most this many rays (a pencil
// stroke of two fifths of the radius at the ring spans three), and the two
// ends of a stroke lie half a turn apart within this many rays (a stroke a
// sixth of the radius off the middle slants its ends by two).
constexpr std::size_t kLineWidest = 4;
constexpr std::size_t kLineSlack = 3;
// The strokes of a cross that stop on the ring or short of it still leave
// the fill and reach the ring. A stroke's end runs without a break to the
// ring's inner edge (shares of the radius) and this far past the typical edge
// of the fill, the ring apart ...
constexpr float kStrokeOnRing = 0.95f;
constexpr float kCrossPastFill = 0.15f;
// ... and this far (share of the radius) above the rays this many rays round
// on either side (a pen stroke's end at the ring spans one or two rays, a
// pencil's three): a fill put off its ring or a ring printed unevenly raises
// its runs over a wide arc. Where a fill and its ring lie a pixel apart, the
// pixels' grid bridges that gap along a few rays in every eighth of the turn,
// alike on every fill: such ends alone cross out nothing.
constexpr float kEndAboveBeside = 0.15f;
constexpr std::size_t kEndBeside = 3;
// A line across the fill whose two ends are seen on the ring (within this
// many rays of its direction: a stroke a fifth of the radius off the middle
// meets the ring some 1.6 rays aside) is a stroke when it rises by this share
// of the rise asked of a line whose ends are not seen. Strokes of a pen over
// a fill rose by 0.11 to 0.16 of the mark's contrast; fills, at most 0.13
// along some line, but never with ends on the ring at both of its ends.
constexpr std::size_t kEndSlack = 2;
constexpr float kEndedStrokeRise = 0.65f;
// A stroke's arm past the fill stands above the ink of the rays beside it
// (see arm_ends) by this share of the mark's contrast and at least this much
// (of 255): a fill's soft edge and its ring run alike round the bubble, the
// grain of the paper and a scan's noise stay below it.
constexpr float kArmRise = 0.2f;
constexpr int kLeastArmRise = 30;
// A cross as dark as the fill shows in the fill no seam, only stubs where
// its strokes leave the fill and stop on the ring: a stub's ink runs without
// a break at least this far past the typical edge of the fill (share of the
// radius, a pen's line beyond the blur of the fill's edge) to the ring, and
// on the ring, within this many steps of its inner edge, stands above the
// ring's print as a stroke's arm stands above the rays beside it (arm_rise).
constexpr float kStubPastFill = 0.1f;
constexpr std::size_t kStubRingSteps = 2;
// The ring as printed is read on the rays whose fill ends this far (share of
// the radius) inside its inner edge, clear of the fill's blurred edge; on
// this many of them at least (a quarter of the turn), or the fill hides it.
constexpr float kStubRingClear = 0.1f;
constexpr std::size_t kLeastPrintedRays = kArmRays / 4;
// A stub stands out of the rays beside it by kEndAboveBeside of the radius;
// where that is less than this many pixels, the pixels' grid alone (a ray's
// sample rounded to a pixel, the fill's edge and the ring's each by up to
// half a pixel's diagonal) makes such stubs on a fill a pixel inside its
// ring, in every eighth of the turn: at 150 dpi.
constexpr float kLeastStubPixels = 2.0f;
// Two strokes leave four stubs at most, and three are seen at least.
constexpr std::size_t kMostStubs = 4;
constexpr std::size_t kLeastStubs = 3;
// The two strokes of a cross meet at about a right angle, so an end of one
// lies a quarter turn from an end of the other, give or take how far a hand
// turns them (degrees); a straight streak or a stroke through the bubble
// shows its ends half a turn apart, a fill's bulge one end alone.
constexpr float kCornerNearestDegrees = 52.0f;
constexpr float kCornerFarthestDegrees = 128.0f;
// Steps that follow the judged disc to the ink's centre.
constexpr int kCentreSteps = 4;
// Room (pixels) kept beyond a reach when bubbles are sorted out by a box
// around samples, far more than the rounding of a distance in single precision.
constexpr float kRoundingRoom = 0.5f;

// The least share of the judged disc that a filled disc covers, whole and in
// its emptiest sector. Full pencil marks of the test sheets cover 0.9 and
// more of it at 150 dpi, 0.93 and more at 200 and 300 dpi, 0.6 and more in
// their emptiest sector; half discs (cut up to a tenth of the radius past the
// middle) cover at most 0.85, ticks and smudges far less. The sector's bound
// stops a mark that covers much but leaves a side bare.
constexpr float kDiscCover = 0.87f;
constexpr float kDiscSector = 0.5f;

// What an eraser leaves of a fill it took in part, judged at the placement
// on a disc that the mark judge saw filled. Its halves are uneven: full
// pencil marks keep their lighter half at 0.715 and more of the darker one's
// ink, a mark half rubbed out that passes for a fill 0.67 at most. A fill
// that a student put off its ring (or that a skewed scan put off the
// placement) is uneven there as well, but its lighter half holds clear paper
// and the fill's blurred edge, not a grey shadow. The shadow lies between
// these shares of the fill's ink (its darkest tenth), clear paper below.
constexpr float kLeastHalvesBalance = 0.69f;
// A mark half rubbed out in a light hand on a dark copy keeps its lighter
// half at up to 0.75 of the darker one's ink: the copy darkens the trace
// nearly as much as the light pencil kept. Up to this balance an uneven disc
// whose edge is straight is half erased. Its shadow does not tell there:
// fills put off their placement by a keystoned scan or a sheet printed
// smaller reach 0.77 with a shadow of their blurred edge of up to 18 %.
constexpr float kMostErasedBalance = 0.8f;
constexpr float kShadowFrom = 0.2f;
constexpr float kShadowTo = 0.6f;
// An off fill's blurred edge takes at most 6 % of the disc on the other
// forms' pages and 11 % on skewed scans at 150 dpi, and stays below 0.55 of
// its share together with the clear paper's; an eraser's shadow takes 7 %
// and more, and either 13 % and more or above 0.6 of that share. A shadow as
// faint as the paper leaves a half disc that this does not tell from an off
// fill.
constexpr float kLeastShadow = 0.07f;
constexpr float kShadowOverClear = 0.6f;
constexpr float kPlainShadow = 0.13f;
// Where the halves stay nearly even (from kLeastHalvesBalance up to
// kMostErasedBalance: the eraser's edge ran near the middle, or a light
// hand's trace on a dark copy is nearly as dark as the part kept) and the
// rubbing left the edge round, the eraser still shows by both of its traces:
// a plain shadow (kPlainShadow) and paper rubbed clear over this share of the
// disc at least. A fill put off its placement that little shows one or the
// other, a thin crescent of its blurred edge or of the paper beyond it (on
// the test sheets, paper over 7 % of the disc only with a shadow under 10 %),
// and a fill over a grey letter a shadow without paper.
constexpr float kRubbedClear = 0.07f;
// Where the eraser's shadow is as faint as the paper, the bend of the edge
// across the disc tells (see erased_edge.hpp). The edge is where the ink
// falls below this share of the fill's ink, half way between the shadow's
// bounds, along lines across it from the ink towards the lighter side, in
// steps of this share of the radius, within the fill's reach (shares of the
// radius: clear of the printed ring) ...
constexpr float kKeptInkShare = 0.4f;
constexpr float kEdgeStep = 0.04f;
constexpr float kEdgeReach = 0.85f;
// ... the lines lying at these offsets either side of the middle: clear of
// the letter printed there, which a dark copy prints black and which joins
// the fill kept across the eraser's edge (a letter's body stands some 0.8
// radii high, so a round one reaches 0.4 from the middle whichever way the
// eraser ran, and lines nearer pull the edge out around it into a bend), and
// short of the ends of the edge, where the fill's rim turns it.
constexpr float kEdgeLinesFrom = 0.4f;
constexpr float kEdgeLinesTo = 0.7f;
constexpr float kEdgeLineStep = 0.1f;

// Straight strokes across a fill are looked for on circles around its
// middle, in this many angles (a turn of some 0.06 radii at the ring) ...
constexpr std::size_t kPolarAngles = 96;
// ... from outside the crossing of an X's strokes (where one stroke lies
// beside the other) to the inner edge of the printed ring, in steps of a
// twentieth of the radius (shares of the radius).
constexpr float kLineFrom = 0.45f;
constexpr float kLineTo = 0.95f;
constexpr float kLineStep = 0.05f;
// Lines pass the middle at these offsets (shares of the radius): an X drawn
// up to some 0.2 radii off the middle, in steps narrower than a pen's line.
constexpr float kLineOffsetStep = 0.07f;
constexpr int kLineOffsets = 3;  // either side of the middle
// A stroke's ink is compared with the ink this far beside it (share of the
// radius, along the circle): clear of a pencil stroke's half width of a
// fifth of the radius and its blurred edge.
constexpr float kBeside = 0.3f;
// A stroke stands above the ink beside it along nearly all of the line on
// either side of the middle: the share of the mark's contrast with the paper
// that the lowest tenth but two of its samples on its weaker side rise by.
// A letter printed under the fill (a copy's black letter under light pencil,
// a colour print's letter under dark) rises near the middle alone and the
// fill's uneven edge near the ring alone, the grain of pencil nowhere
// steadily: on the test sheets' fills, dark and light, on copies and colour
// prints, at most 0.13; pen over pencil mostly 0.3 and more, but a pen or a
// harder pencil over a dark fill (the pen's grey near the fill's) from 0.14
// up, steadily along the line. A fill on a keystoned light copy at 150 dpi
// rose by more than 0.15, so the bound stays above it: a fill flagged
// as crossed out costs the teacher a look, a faint cross read as its value
// costs the student an answer, and both are seen on real copies. A stroke as dark as
// the fill shows only where it crosses paper, too little of the line for this.
constexpr std::size_t kStrokeSteadyPercent = 30;
constexpr float kLeastStrokeRise = 0.16f;
// A light fill's contrast is small, and a printed letter or the grain under
// it rises by a larger share of it: there a stroke rises by this many gray
// levels at least (of 255), what the share above asks of a mark of some 130.
constexpr float kLeastStrokeLevels = 18.0f;

// Two strokes that cross the fill at about a right angle, as an X or a + is
// drawn (a hand turns the second from the first by a right angle give or
// take a third of it: their directions lie this many degrees apart at least),
// need each rise less steadily than one alone: a fill's grain or a letter
// under it raises one line by chance, two crossing ones together far more
// rarely. Each rises by this share of the rise asked of one stroke and by
// this many gray levels at least. On the test sheets' fills, dark and light,
// on copies, dark copies and colour prints, the weaker of the best two
// crossing lines rose by 0.06 of the mark's contrast at most, and by 11 gray
// levels at most where a light hand's small contrast lifts that share to
// 0.095; pen and pencil crosses nearly as dark as a dark fill, whose strokes
// show only as a faint seam across it, from 14 levels and 0.063 up.
constexpr float kCrossedLinesNearestDegrees = 60.0f;
// Where one of two crossing lines rises as a crossing stroke's on all but
// this share of its samples on either side (a seam plain along the whole
// stroke: a fill's grain or a letter under it rises near the middle or at
// the edge, never so steadily), the other, about a right angle from it,
// needs to rise on all but this share: on a 150 dpi copy the second stroke
// of a cross, thinner or lighter than the first, rose on seven samples of
// eleven.
constexpr std::size_t kSteadyStrokePercent = 10;
constexpr std::size_t kSecondStrokePercent = 40;
constexpr float kCrossedStrokeShare = 0.5f;
constexpr float kCrossedStrokeLevels = 13.5f;

// A line of the page's own through a fill (a copier's streak along the
// feed, a ruled line) leaves it as a stroke does, but runs on straight far
// past where a hand's ends: a cross's strokes overshoot the ring by well
// under a radius, so the line is looked for from this far from the middle
// to this far (shares of the radius) on both sides of the bubble, in steps
// of this share: over two pitches of the bubbles at the least, so that it
// crosses paper between them, whichever way it runs through their grid ...
constexpr float kPageLineFrom = 2.4f;
constexpr float kPageLineTo = 8.0f;
constexpr float kPageLineStep = 0.2f;
// ... from where a ray leaving the fill passes the ring's outer edge, turned
// up to this far from the ray (radians: a streak that passes the bubble off
// its middle leaves it along rays turned from its own direction) ...
constexpr float kPageLineAnchor = 1.4f;
constexpr float kPageLineTurn = std::numbers::pi_v<float> / 3.0f;
// ... in turns that move its farthest sample by at most this many pixels.
constexpr float kPageLineSlip = 0.5f;
// The line stands above the ink this far beside it (share of the radius,
// and pixels at the least: clear of a streak's blurred edge) by this share
// of the mark's contrast and this many gray levels at least, on this share
// of its samples on each side: rings and fills of the bubbles it crosses
// hide it on a few.
constexpr float kPageLineBeside = 0.5f;
constexpr float kLeastPageLineBeside = 4.0f;
constexpr float kPageLineRise = 0.1f;
constexpr float kLeastPageLineLevels = 12.0f;
constexpr float kPageLineShare = 0.7f;
// And it never leaves the ink it lays on the paper: followed pixel by pixel
// along that stretch, no more than this share of its samples comes within
// those levels of the paper's. A row of rings in line offers a line along
// their edges or through their letters as well, but broken by the paper
// between each ring and the next.
constexpr float kPageLineBreaks = 0.05f;
// A line's own ink, taken off the rays, reaches this far from it (share of
// the radius, and pixels at the least: a streak's width and blur).
constexpr float kPageLineHalfWidth = 0.3f;
constexpr float kLeastPageLineHalfWidth = 3.0f;
// Lines across the fill within this turn (radians) of a page line's are that line.
constexpr float kPageLineSameTurn = 0.14f;

// Which eighth of the turn the offset (dx, dy) points to.
std::uint8_t sector_of(std::int32_t dx, std::int32_t dy) {
    const std::uint8_t half = dy < 0 ? 4 : 0;
    if (dy < 0) dx = -dx, dy = -dy;
    if (dx > 0) return static_cast<std::uint8_t>(half + (dy < dx ? 0 : 1));
    return static_cast<std::uint8_t>(half + (dy > -dx ? 2 : 3));
}

// Counts of the inks of some samples, for their quantiles.
struct InkCounts {
    std::array<std::uint32_t, kWhite + 1> of{};
    std::uint32_t total = 0;

    void add(int ink) {
        ++of[static_cast<std::size_t>(ink)];
        ++total;
    }
    // The ink at `percent` of the samples in ascending order; there is one sample at least.
    int percentile(std::size_t percent) const {
        const std::size_t at = (total - 1) * percent / 100;
        std::size_t seen = 0;
        for (std::size_t ink = 0; ink < of.size(); ++ink) {
            seen += of[ink];
            if (seen > at) return static_cast<int>(ink);
        }
        return kWhite;
    }
};

// The middle circles on which a stroke's line is tried first (the first and
// how many), of `circles` with `line_steps` steps of lines over them: each
// side of a stroke rises on all but kStrokeSteadyPercent of its samples, so
// on that many circles at least one sample of each side rises.
std::pair<std::size_t, std::size_t> circles_tried_first(std::size_t circles, std::size_t line_steps) {
    const std::size_t per_side = line_steps / (2 * kLineOffsets + 1) / 2;
    const std::size_t tried = std::min(circles, per_side * kStrokeSteadyPercent / 100 + 1);
    return {(circles - tried) / 2, tried};
}

}  // namespace

MarkJudge::MarkJudge(float radius, std::uint32_t page_width) : MarkJudge(radius) {
    if (page_width == 0 || rays_.size() != kRays * kRaySteps) return;
    const auto row = static_cast<std::ptrdiff_t>(page_width);
    const auto offset = [row](std::int32_t dx, std::int32_t dy) {
        return 3 * (static_cast<std::ptrdiff_t>(dy) * row + static_cast<std::ptrdiff_t>(dx));
    };
    page_width_ = page_width;
    ray_offsets_.reserve(rays_.size());
    for (std::size_t k = 0; k < kRays; ++k) {
        const Sample& first = rays_[k * kRaySteps];
        for (std::size_t step = 0; step < kRaySteps; ++step) {
            const Sample& s = rays_[k * kRaySteps + step];
            ray_offsets_.push_back(offset(s.dx - first.dx, s.dy - first.dy));
        }
    }
    polar_offsets_.reserve(polar_.size());
    for (const Sample& p : polar_) polar_offsets_.push_back(offset(p.dx, p.dy));
}

MarkJudge::MarkJudge(float radius) {
    if (!(radius > 0.0f) || !std::isfinite(radius)) return;
    const float judged = kJudgedShare * radius;
    const std::int32_t step = std::max(1, static_cast<std::int32_t>(2.0f * judged / kAcross));
    const auto reach = static_cast<std::int32_t>(judged) / step * step;
    const float middle = kMeasuredDiscShare * radius;
    for (std::int32_t dy = -reach; dy <= reach; dy += step)
        for (std::int32_t dx = -reach; dx <= reach; dx += step) {
            const auto d2 = static_cast<float>(dx * dx + dy * dy);
            if (d2 > judged * judged) continue;
            const bool in_middle = d2 <= middle * middle;
            disc_.push_back({dx, dy, sector_of(dx, dy), in_middle});
            ++sector_samples_[disc_.back().sector];
            if (in_middle) ++middle_count_;
        }
    const float around = kPaperShare * radius;
    for (int k = 0; k < kPaperSamples; ++k) {
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / kPaperSamples;
        paper_.push_back({round_to<std::int32_t>(around * std::cos(angle)),
                          round_to<std::int32_t>(around * std::sin(angle)), 0, false});
    }
    for (std::size_t k = 0; k < kRays; ++k) {
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(kRays);
        for (std::size_t out = 0; out < kRaySteps; ++out) {
            const float along = (kRayFrom + kRayStep * static_cast<float>(out)) * radius;
            rays_.push_back({round_to<std::int32_t>(along * std::cos(angle)), round_to<std::int32_t>(along * std::sin(angle)),
                             0, false});
            const Sample& s = rays_.back();
            ray_points_.push_back({static_cast<float>(s.dx), static_cast<float>(s.dy),
                                   static_cast<float>(s.dx * s.dx + s.dy * s.dy)});
        }
    }
    const auto circles = static_cast<std::size_t>(std::lround((kLineTo - kLineFrom) / kLineStep)) + 1;
    for (std::size_t a = 0; a < kPolarAngles; ++a) {
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(a) / static_cast<float>(kPolarAngles);
        for (std::size_t c = 0; c < circles; ++c) {
            const float along = (kLineFrom + kLineStep * static_cast<float>(c)) * radius;
            polar_.push_back({round_to<std::int32_t>(along * std::cos(angle)), round_to<std::int32_t>(along * std::sin(angle)),
                              0, false});
        }
    }
    for (const Sample& p : polar_) polar_reach_ = std::max({polar_reach_, std::abs(p.dx), std::abs(p.dy)});
    const float per_angle = 2.0f * std::numbers::pi_v<float> / static_cast<float>(kPolarAngles);
    for (std::size_t c = 0; c < circles; ++c) {
        const float along = kLineFrom + kLineStep * static_cast<float>(c);
        beside_.push_back(static_cast<std::uint16_t>(std::max(1L, std::lround(kBeside / along / per_angle))));
    }
    // Each step of a line is looked up in the circles' rises laid out twice
    // round, so that a line's direction plus a step's turn needs no wrap.
    const auto round_twice = static_cast<std::int64_t>(2 * kPolarAngles);
    for (int o = -kLineOffsets; o <= kLineOffsets; ++o) {
        const float off = kLineOffsetStep * static_cast<float>(o);
        for (const float side : {1.0f, -1.0f})
            for (std::size_t c = 0; c < circles; ++c) {
                const float t = side * (kLineFrom + kLineStep * static_cast<float>(c));
                const long circle =
                    std::clamp<long>(std::lround((std::hypot(t, off) - kLineFrom) / kLineStep), 0, static_cast<long>(circles) - 1);
                const long turn = std::lround(std::atan2(off, t) / per_angle);  // within half a turn either way
                line_steps_.push_back({static_cast<std::uint32_t>(circle * round_twice + turn +
                                                                  static_cast<long>(kPolarAngles)),
                                       side < 0.0f});
            }
    }
    // The turns (polar angles, from a line's direction) that the samples of
    // the lines on the middle circles judge_lines tries first take, per side.
    const auto [first_tried, tried] = circles_tried_first(circles, line_steps_.size());
    tried_turns_ = {{{static_cast<std::int32_t>(kPolarAngles), -static_cast<std::int32_t>(kPolarAngles)},
                     {static_cast<std::int32_t>(kPolarAngles), -static_cast<std::int32_t>(kPolarAngles)}}};
    for (const LineStep& line_step : line_steps_) {
        const std::size_t circle = line_step.at / (2 * kPolarAngles);
        if (circle < first_tried || circle >= first_tried + tried) continue;
        const auto turn = static_cast<std::int32_t>(line_step.at % (2 * kPolarAngles)) - static_cast<std::int32_t>(kPolarAngles);
        std::array<std::int32_t, 2>& turns = tried_turns_[line_step.far ? 1 : 0];
        turns[0] = std::min(turns[0], turn);
        turns[1] = std::max(turns[1], turn);
    }
    reach_ = round_to<std::int32_t>(radius);
    radius_ = radius;
}

namespace {

// How many steps from the first the ink runs along a ray, bridging gaps of `bridged` steps.
std::size_t run_along(std::span<const bool> inked, std::size_t bridged = kRayGap) {
    std::size_t run = 0;
    std::size_t gap = 0;
    for (std::size_t step = 0; step < inked.size(); ++step) {
        if (inked[step]) {
            run = step + 1;
            gap = 0;
        } else if (++gap > bridged) {
            break;
        }
    }
    return run;
}

// The median of some counts, the upper one of an even number.
std::size_t median_of(std::span<const std::size_t> counts) {
    std::vector<std::size_t> sorted(counts.begin(), counts.end());
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
    return sorted[sorted.size() / 2];
}

// Twice the middle ray of each run of at most `widest` neighbouring rays that
// run out (`runs_out`), each run from a ray whose predecessor does not; none
// when no ray runs out or too many do for strokes (ink all around is a
// shade, a blot or print).
template <typename RunsOut>
std::vector<std::size_t> stroke_ends(std::span<const std::size_t> runs, RunsOut runs_out, std::size_t widest) {
    const std::size_t rays = runs.size();
    std::vector<bool> out(rays);
    std::size_t count = 0;
    for (std::size_t k = 0; k < rays; ++k) {
        out[k] = runs_out(runs[k]);
        count += out[k] ? 1 : 0;
    }
    if (count == 0 || static_cast<float>(count) > kMostStrokeShare * static_cast<float>(rays)) return {};
    std::vector<std::size_t> middles;
    for (std::size_t k = 0; k < rays; ++k) {
        if (!out[k] || out[(k + rays - 1) % rays]) continue;
        std::size_t width = 0;
        while (width < rays && out[(k + width) % rays]) ++width;
        if (width <= widest) middles.push_back(2 * k + width - 1);
    }
    return middles;
}

}  // namespace

float stroke_end_least(std::size_t edge, std::size_t ring_outer, float steps_per_radius) {
    const float past_ring = (kPastRing - kRayFrom) * steps_per_radius;
    // A copy's ring, thickened by toner and blurred by a scan at 150 or 200
    // dpi, reaches past kPastRing on some bubbles; a light fill inside it
    // runs into it, so that the ring's own spread ends its rays there: a
    // stroke runs on past where this bubble's ring ends, as a line through
    // the fill must.
    const float past_own_ring = static_cast<float>(ring_outer) + kLinePastRing * steps_per_radius;
    return std::max({past_ring, static_cast<float>(edge) + kPastEdge * steps_per_radius,
                     ring_outer > 0 ? past_own_ring : 0.0f});
}

namespace {

// Whether a ray of the bundle whose middle is `twice` (twice its ray; its
// rays run at least `from` steps) runs `least` steps.
bool bundle_reaches(std::span<const std::size_t> runs, std::size_t twice, float from, float least) {
    const std::size_t rays = runs.size();
    const auto out = [&](std::size_t k) { return static_cast<float>(runs[k % rays]) >= from; };
    std::size_t first = twice / 2 + rays;
    while (first > twice / 2 && out(first - 1)) --first;
    for (std::size_t k = first; k < first + rays && out(k); ++k)
        if (static_cast<float>(runs[k % rays]) >= least) return true;
    return false;
}

}  // namespace

bool crossing_strokes(std::span<const std::size_t> runs, std::size_t edge, float steps_per_radius,
                      std::size_t ring_outer) {
    const std::size_t rays = runs.size();
    if (rays == 0) return false;
    // Bundles are told where the ink passes the ring as printed: a fill
    // spilling over one side passes it along a wide arc, and only its tips
    // may reach past where the bubble's ring ends.
    const float from = stroke_end_least(edge, 0, steps_per_radius);
    const float least = stroke_end_least(edge, ring_outer, steps_per_radius);
    std::vector<std::size_t> middles =
        stroke_ends(runs, [&](std::size_t run) { return static_cast<float>(run) >= from; }, kWidestStroke);
    std::erase_if(middles, [&](std::size_t twice) { return !bundle_reaches(runs, twice, from, least); });
    for (std::size_t a = 0; a < middles.size(); ++a)
        for (std::size_t b = a + 1; b < middles.size(); ++b) {
            const std::size_t apart = std::max(middles[a], middles[b]) - std::min(middles[a], middles[b]);
            if (std::min(apart, 2 * rays - apart) >= 2 * kStrokesApart) return true;
        }
    return false;
}

bool line_through(std::span<const std::size_t> runs, std::size_t least) {
    const std::size_t rays = runs.size();
    if (rays == 0) return false;
    const std::vector<std::size_t> middles =
        stroke_ends(runs, [&](std::size_t run) { return run >= least; }, kLineWidest);
    for (std::size_t a = 0; a < middles.size(); ++a)
        for (std::size_t b = a + 1; b < middles.size(); ++b) {
            const std::size_t apart = std::max(middles[a], middles[b]) - std::min(middles[a], middles[b]);
            const std::size_t turn = std::min(apart, 2 * rays - apart);  // twice the rays between them, at most a half turn
            if (turn + 2 * kLineSlack >= rays) return true;
        }
    return false;
}

std::size_t lines_to_hidden_ends(std::span<const std::size_t> reach, const std::vector<bool>& hidden, std::size_t least) {
    const std::size_t rays = std::min(reach.size(), hidden.size());
    if (rays == 0) return 0;
    const std::vector<std::size_t> seen =
        stroke_ends(reach.first(rays), [&](std::size_t run) { return run >= least; }, kLineWidest);
    std::vector<std::size_t> flags(rays);
    for (std::size_t k = 0; k < rays; ++k) flags[k] = hidden[k] ? 1 : 0;
    std::vector<std::size_t> ends = stroke_ends(std::span<const std::size_t>(flags), [](std::size_t end) { return end > 0; },
                                                kLineWidest);
    ends.insert(ends.end(), seen.begin(), seen.end());
    // Each line's direction, twice the ray of its first end, within half a turn.
    std::vector<std::size_t> directions;
    for (const std::size_t a : seen)
        for (const std::size_t b : ends) {
            const std::size_t apart = std::max(a, b) - std::min(a, b);
            if (std::min(apart, 2 * rays - apart) + 2 * kLineSlack < rays) continue;
            const std::size_t direction = std::min(a, b) % rays;
            const bool counted = std::any_of(directions.begin(), directions.end(), [&](std::size_t d) {
                const std::size_t off = std::max(d, direction) - std::min(d, direction);
                return std::min(off, rays - off) < 2 * kStrokesApart;
            });
            if (!counted) directions.push_back(direction);
        }
    return directions.size();
}

std::size_t lines_through(std::span<const std::size_t> runs, std::size_t least) {
    const std::size_t rays = runs.size();
    if (rays == 0) return 0;
    const std::vector<std::size_t> middles =
        stroke_ends(runs, [&](std::size_t run) { return run >= least; }, kLineWidest);
    // Each line's direction, twice the ray of its first end, within half a turn.
    std::vector<std::size_t> directions;
    for (std::size_t a = 0; a < middles.size(); ++a)
        for (std::size_t b = a + 1; b < middles.size(); ++b) {
            const std::size_t apart = std::max(middles[a], middles[b]) - std::min(middles[a], middles[b]);
            if (std::min(apart, 2 * rays - apart) + 2 * kLineSlack < rays) continue;
            const std::size_t direction = std::min(middles[a], middles[b]) % rays;
            const bool seen = std::any_of(directions.begin(), directions.end(), [&](std::size_t d) {
                const std::size_t off = std::max(d, direction) - std::min(d, direction);
                return std::min(off, rays - off) < 2 * kStrokesApart;
            });
            if (!seen) directions.push_back(direction);
        }
    return directions.size();
}

std::size_t stroke_end_count(std::span<const std::size_t> runs, std::size_t least) {
    if (runs.empty()) return 0;
    return stroke_ends(runs, [&](std::size_t run) { return run >= least; }, kLineWidest).size();
}

std::vector<bool> ends_at_ring(std::span<const std::size_t> runs, std::span<const std::size_t> unbroken,
                               std::size_t least) {
    const std::size_t rays = std::min(runs.size(), unbroken.size());
    std::vector<bool> ends(rays, false);
    if (rays <= 2 * kEndBeside) return ends;
    const std::size_t rise = round_to<std::size_t>(kEndAboveBeside / kRayStep);
    for (std::size_t k = 0; k < rays; ++k) {
        const std::size_t beside = std::max(runs[(k + rays - kEndBeside) % rays], runs[(k + kEndBeside) % rays]);
        ends[k] = unbroken[k] >= least && unbroken[k] >= beside + rise;
    }
    return ends;
}

bool ends_at_right_angle(const std::vector<bool>& past, const std::vector<bool>& on_ring) {
    const std::size_t rays = std::min(past.size(), on_ring.size());
    // One of the two strokes must run past the ring: most fills have no such ray.
    if (rays == 0 || std::find(past.begin(), past.begin() + static_cast<std::ptrdiff_t>(rays), true) ==
                         past.begin() + static_cast<std::ptrdiff_t>(rays))
        return false;
    std::vector<std::size_t> ends(rays);
    for (std::size_t k = 0; k < rays; ++k) ends[k] = past[k] || on_ring[k] ? 1 : 0;
    const std::vector<std::size_t> middles =
        stroke_ends(ends, [](std::size_t end) { return end > 0; }, kLineWidest);
    // Whether the bundle whose middle is `twice` (twice its ray) holds a ray
    // past the ring: its rays lie within half its width of the middle, and
    // the rays just beyond it end no stroke.
    const auto passes = [&](std::size_t twice) {
        for (std::size_t k = twice + 2 * rays - (kLineWidest - 1); k <= twice + 2 * rays + (kLineWidest - 1); ++k)
            if (k % 2 == 0 && past[(k / 2) % rays]) return true;
        return false;
    };
    for (std::size_t a = 0; a < middles.size(); ++a)
        for (std::size_t b = a + 1; b < middles.size(); ++b) {
            if (!passes(middles[a]) && !passes(middles[b])) continue;
            const std::size_t apart = std::max(middles[a], middles[b]) - std::min(middles[a], middles[b]);
            const std::size_t turn = std::min(apart, 2 * rays - apart);  // twice the rays between them
            const float degrees = 180.0f * static_cast<float>(turn) / static_cast<float>(rays);
            if (degrees >= kCornerNearestDegrees && degrees <= kCornerFarthestDegrees) return true;
        }
    return false;
}

bool lines_at_right_angle(std::span<const bool> directions) {
    const std::size_t count = directions.size();
    for (std::size_t a = 0; a < count; ++a)
        for (std::size_t b = a + 1; b < count && directions[a]; ++b) {
            if (!directions[b]) continue;
            const std::size_t apart = std::min(b - a, count - (b - a));  // directions repeat every half turn
            if (180.0f * static_cast<float>(apart) / static_cast<float>(count) >= kCrossedLinesNearestDegrees) return true;
        }
    return false;
}

bool steady_line_crossed(std::span<const std::uint8_t> fewest_low, std::size_t per_side) {
    const std::size_t count = fewest_low.size();
    const std::size_t most_steady = per_side * kSteadyStrokePercent / 100;
    const std::size_t most_second = per_side * kSecondStrokePercent / 100;
    for (std::size_t a = 0; a < count; ++a) {
        if (fewest_low[a] > most_steady) continue;
        for (std::size_t b = 0; b < count; ++b) {
            const std::size_t apart = std::max(a, b) - std::min(a, b);
            const std::size_t turn = std::min(apart, count - apart);  // directions repeat every half turn
            if (fewest_low[b] <= most_second &&
                180.0f * static_cast<float>(turn) / static_cast<float>(count) >= kCrossedLinesNearestDegrees)
                return true;
        }
    }
    return false;
}

bool stubs_crossing(const std::vector<bool>& ends) {
    const std::size_t rays = ends.size();
    if (rays == 0) return false;
    std::vector<std::size_t> flags(rays);
    for (std::size_t k = 0; k < rays; ++k) flags[k] = ends[k] ? 1 : 0;
    const std::vector<std::size_t> middles =
        stroke_ends(flags, [](std::size_t end) { return end > 0; }, kLineWidest);
    if (middles.size() > kMostStubs) return false;
    // Twice the rays between two bundles' middles (given twice), at most a half turn.
    const auto turn_between = [&](std::size_t a, std::size_t b) {
        const std::size_t apart = std::max(a, b) - std::min(a, b);
        return std::min(apart, 2 * rays - apart);
    };
    for (std::size_t a = 0; a < middles.size(); ++a)
        for (std::size_t b = a + 1; b < middles.size(); ++b) {
            if (turn_between(middles[a], middles[b]) + 2 * kLineSlack < rays) continue;
            // A stroke's two stubs: another stroke's stub lies about a quarter turn from both.
            for (std::size_t c = 0; c < middles.size(); ++c) {
                if (c == a || c == b) continue;
                const float degrees = 180.0f * static_cast<float>(turn_between(middles[a], middles[c])) / static_cast<float>(rays);
                if (degrees >= kCornerNearestDegrees && degrees <= kCornerFarthestDegrees) return true;
            }
        }
    return false;
}

namespace {

// The least rise of a stroke's arm above the ink beside it, of a mark of `contrast` with the paper.
int arm_rise(int contrast) {
    return std::max(round_to<int>(kArmRise * static_cast<float>(contrast)), kLeastArmRise);
}

}  // namespace

namespace {

using RayRow = std::array<std::uint8_t, kArmSteps>;

// The darkest ink of the rays kArmBeside round on either side of ray `k`, at every step.
RayRow darkest_beside(const std::array<RayRow, kArmRays>& inks, std::size_t k) {
    RayRow darkest{};
#if defined(__SSE2__)
    // A ray's steps as two vectors that overlap, its first sixteen and its
    // last: every ray ends inside the rays' bytes, the last one at their end.
    static_assert(sizeof(RayRow) == kArmSteps && kArmSteps >= 16 && kArmSteps <= 32, "two overlapping vectors a ray");
    static_assert(sizeof(inks) == kArmRays * kArmSteps, "the rays' bytes one after another");
    constexpr std::size_t kLast = kArmSteps - 16;
    __m128i first = _mm_setzero_si128();
    __m128i last = _mm_setzero_si128();
    for (std::size_t off = kArmBesideFrom; off <= kArmBesideTo; ++off)
        for (const std::size_t ray : {(k + kArmRays - off) % kArmRays, (k + off) % kArmRays}) {
            const std::uint8_t* const steps = inks[ray].data();
            first = _mm_max_epu8(first, _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps)));
            last = _mm_max_epu8(last, _mm_loadu_si128(reinterpret_cast<const __m128i*>(steps + kLast)));
        }
    std::uint8_t both[16 + kLast];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(both + kLast), last);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(both), first);
    std::copy(both, both + kArmSteps, darkest.begin());
#else
    for (std::size_t off = kArmBesideFrom; off <= kArmBesideTo; ++off)
        for (const std::size_t ray : {(k + kArmRays - off) % kArmRays, (k + off) % kArmRays})
            for (std::size_t step = 0; step < kArmSteps; ++step) darkest[step] = std::max(darkest[step], inks[ray][step]);
#endif
    return darkest;
}

}  // namespace

std::array<std::size_t, kArmRays> arm_ends(const std::array<std::array<std::uint8_t, kArmSteps>, kArmRays>& inks,
                                           std::span<const std::size_t> from, std::span<const std::size_t> stopped,
                                           int least) {
    std::array<std::size_t, kArmRays> ends{};
    for (std::size_t k = 0; k < kArmRays; ++k) {
        const std::size_t start = k < from.size() ? from[k] : 0;
        const std::size_t stop = k < stopped.size() && stopped[k] > 0 ? stopped[k] : kArmSteps;
        if (start >= stop) {
            ends[k] = start;
            continue;
        }
        const RayRow beside = darkest_beside(inks, k);
        std::size_t end = start;
        std::size_t gap = 0;
        for (std::size_t step = start; step < stop; ++step) {
            if (int{inks[k][step]} - int{beside[step]} >= least) {
                end = step + 1;
                gap = 0;
            } else if (++gap > kRayGap) {
                break;
            }
        }
        ends[k] = end;
    }
    return ends;
}

namespace {

// A fold's crease or a band of uneven light across the bubble darkens a band
// wider than the bubble, nearly as dark as a light fill on a copy: the rays
// along it run in "ink" out past the ring as a stroke's would. A pencil
// stroke is a few tenths of the radius wide, so this far to either side of a
// ray (share of the radius) the paper shows again; a shade still darkens
// both sides as much as the ray.
constexpr float kShadeFlank = 0.8f;
// Only samples from the ring outwards (share of the radius) are weighed:
// inside, the flanks lie on the fill itself.
constexpr float kShadeFrom = 1.0f;

// The ink along each ray with the shade both its flanks share taken off: a
// sample keeps only the ink it adds to the darker-lit of its two flanks'
// paper. Stopped parts of rays stay as they are.
void take_off_shared_shade(RgbView page, std::int64_t x0, std::int64_t y0, int paper, float radius,
                           std::array<std::array<std::uint8_t, kRaySteps>, kRays>& inks,
                           const std::array<std::size_t, kRays>& stopped) {
    const float flank = kShadeFlank * radius;
    for (std::size_t k = 0; k < kRays; ++k) {
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(kRays);
        const float ux = std::cos(angle);
        const float uy = std::sin(angle);
        const std::size_t steps = stopped[k] > 0 ? stopped[k] : kRaySteps;
        for (std::size_t step = 0; step < steps; ++step) {
            const float along = (kRayFrom + kRayStep * static_cast<float>(step)) * radius;
            if (along < kShadeFrom * radius) continue;
            const float x = along * ux;
            const float y = along * uy;
            const auto at = [&](float side) {
                return ink_at_or_paper(page, x0 + std::lround(x - side * flank * uy), y0 + std::lround(y + side * flank * ux));
            };
            const int shade = std::min(at(1.0f), at(-1.0f)) - paper;
            if (shade <= 0) continue;
            inks[k][step] = static_cast<std::uint8_t>(std::max(paper, int{inks[k][step]} - shade));
        }
    }
}

}  // namespace

namespace {

// Whether every sample of a ray from (x0, y0) lies on the page: a ray's
// samples step outwards along one direction, so their box is that of its
// first and last sample.
template <typename RaySample>
bool ray_on_page(RgbView page, std::int64_t x0, std::int64_t y0, const RaySample& first, const RaySample& last) {
    const std::int64_t x_lo = x0 + std::min(first.dx, last.dx);
    const std::int64_t x_hi = x0 + std::max(first.dx, last.dx);
    const std::int64_t y_lo = y0 + std::min(first.dy, last.dy);
    const std::int64_t y_hi = y0 + std::max(first.dy, last.dy);
    return x_lo >= 0 && y_lo >= 0 && x_hi < std::int64_t{page.width} && y_hi < std::int64_t{page.height};
}

}  // namespace

bool MarkJudge::struck_through(RgbView page, std::int64_t x0, std::int64_t y0, int paper, int mark,
                               std::span<const PointF> others, std::vector<bool>& ends_on_ring,
                               std::vector<PageLine>& lines) const {
    // The bubbles around, relative to (x0, y0), whose rings a ray can reach.
    const float near = kOtherRing * radius_;
    const float farthest = (kRayFrom + kRayStep * static_cast<float>(kRaySteps)) * radius_ + near;
    constexpr std::size_t kMostAround = 16;
    std::array<PointF, kMostAround> around{};
    std::size_t count = 0;
    for (const PointF& other : others) {
        const float dx = other.x - static_cast<float>(x0);
        const float dy = other.y - static_cast<float>(y0);
        const float d2 = dx * dx + dy * dy;
        if (d2 > farthest * farthest || d2 < near * near || count == around.size()) continue;
        around[count++] = {dx, dy};
    }
    // The bubbles around that can stop a ray: those within reach of its
    // samples' box. A ray's samples step outwards along one direction, so
    // their box is that of its first and last sample; a bubble farther from
    // the box than the reach (with room for the rounding of the distance)
    // is farther from every sample, and only the others are tried.
    const auto near_ray = [&](std::size_t k) {
        const Sample& first = rays_[k * kRaySteps];
        const Sample& last = rays_[k * kRaySteps + kRaySteps - 1];
        const auto x_lo = static_cast<float>(std::min(first.dx, last.dx));
        const auto x_hi = static_cast<float>(std::max(first.dx, last.dx));
        const auto y_lo = static_cast<float>(std::min(first.dy, last.dy));
        const auto y_hi = static_cast<float>(std::max(first.dy, last.dy));
        const float reach = near + kRoundingRoom;
        std::array<std::uint8_t, kMostAround> near_ones{};
        std::size_t near_count = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const float dx = std::max({x_lo - around[i].x, around[i].x - x_hi, 0.0f});
            const float dy = std::max({y_lo - around[i].y, around[i].y - y_hi, 0.0f});
            if (dx * dx + dy * dy <= reach * reach) near_ones[near_count++] = static_cast<std::uint8_t>(i);
        }
        return std::pair{near_ones, near_count};
    };
    // A sample nearer another bubble's centre than this one's, within reach
    // of its ring, among the bubbles near its ray.
    const auto beside_other = [&](const RayPoint& s, const std::array<std::uint8_t, kMostAround>& near_ones,
                                  std::size_t near_count) {
        for (std::size_t n = 0; n < near_count; ++n) {
            const std::size_t i = near_ones[n];
            const float dx = s.x - around[i].x;
            const float dy = s.y - around[i].y;
            const float d2 = dx * dx + dy * dy;
            if (d2 <= near * near && d2 < s.own) return true;
        }
        return false;
    };
    // The ink along each ray, kWhite where a bubble around stopped it.
    RayInks rays;
    const auto row = static_cast<std::ptrdiff_t>(page.width);
    for (std::size_t k = 0; k < kRays; ++k) {
        const auto [near_ones, near_count] = near_ray(k);
        const Sample* const samples = rays_.data() + k * kRaySteps;
        const RayPoint* const points = ray_points_.data() + k * kRaySteps;
        // A ray no bubble around comes near runs its whole length.
        std::size_t steps = near_count == 0 ? kRaySteps : 0;
        while (steps < kRaySteps && !beside_other(points[steps], near_ones, near_count)) ++steps;
        if (steps < kRaySteps) rays.stopped[k] = steps;
        rays.inks[k].fill(kWhite);
        if (ray_on_page(page, x0, y0, samples[0], samples[kRaySteps - 1])) {
            // Every sample lies on the page, as for most rays: straight from
            // the pixels, as ink_at_or_paper reads them.
            const Sample& first = samples[0];
            const std::uint8_t* const start = page.at(static_cast<std::uint32_t>(x0 + first.dx),
                                                      static_cast<std::uint32_t>(y0 + first.dy));
            if (page.width == page_width_) {
                const std::ptrdiff_t* const offsets = ray_offsets_.data() + k * kRaySteps;
                for (std::size_t step = 0; step < steps; ++step)
                    rays.inks[k][step] = static_cast<std::uint8_t>(kWhite - start[offsets[step]]);
                continue;
            }
            for (std::size_t step = 0; step < steps; ++step) {
                const Sample& s = samples[step];
                rays.inks[k][step] =
                    static_cast<std::uint8_t>(kWhite - start[3 * ((s.dy - first.dy) * row + (s.dx - first.dx))]);
            }
            continue;
        }
        for (std::size_t step = 0; step < steps; ++step)
            rays.inks[k][step] =
                static_cast<std::uint8_t>(ink_at_or_paper(page, x0 + samples[step].dx, y0 + samples[step].dy));
    }
    std::array<bool, kRays> leaving{};
    bool cornered_arms = false;
    if (!crossed_on_rays(rays, paper, mark, ends_on_ring, leaving, cornered_arms)) return false;
    // A straight line of the page's own through the bubble (a copier's
    // streak, a ruled line) leaves the fill on two sides as a stroke does;
    // the fill is crossed out only where strokes remain once it is taken
    // off: a hand's cross is two strokes that meet in the disc, a streak one
    // line across the whole sheet.
    lines = page_lines(page, x0, y0, paper, mark - paper, leaving);
    if (!lines.empty()) {
        for (std::size_t k = 0; k < kRays; ++k)
            for (std::size_t step = 0; step < kRaySteps; ++step) {
                if (rays.stopped[k] > 0 && step >= rays.stopped[k]) break;
                const Sample& s = rays_[k * kRaySteps + step];
                if (const std::optional<int> beside = ink_beside_lines(page, x0, y0, s.dx, s.dy, lines))
                    rays.inks[k][step] = static_cast<std::uint8_t>(std::min(int{rays.inks[k][step]}, *beside));
            }
        if (!crossed_on_rays(rays, paper, mark, ends_on_ring, leaving, cornered_arms)) return false;
    }
    if (cornered_arms) return true;
    take_off_shared_shade(page, x0, y0, paper, radius_, rays.inks, rays.stopped);
    return crossed_on_rays(rays, paper, mark, ends_on_ring, leaving, cornered_arms);
}

namespace {

// The level of rank `rank` (0: the least) among `levels`, where a level of
// kNoLevel stands for none: the highest level with at most `rank` levels
// below it, found bit by bit from the top. No bound tried lies above
// kNoLevel, so a level left out never counts below one. Every fill is judged, up to 19
// ranks each: counting the levels below a bound, all in a few vector
// registers, spares a selection's sorting of each.
constexpr std::uint8_t kNoLevel = 255;

int level_of_rank(const std::array<std::uint8_t, kRays>& levels, std::size_t rank) {
#if defined(__SSE2__)
    static_assert(kRays % 16 == 0 && kRays / 16 < 256, "whole vectors of levels, each lane's count a byte");
    __m128i parts[kRays / 16];
    for (std::size_t i = 0; i < kRays / 16; ++i)
        parts[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(levels.data() + 16 * i));
    const auto below = [&parts](unsigned bound) {
        // A level lies below the bound where it is the lesser of itself and the bound less one.
        const __m128i most = _mm_set1_epi8(static_cast<char>(bound - 1));
        __m128i counts = _mm_setzero_si128();
        for (const __m128i& part : parts) counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_min_epu8(part, most), part));
        const __m128i halves = _mm_sad_epu8(counts, _mm_setzero_si128());
        return static_cast<std::size_t>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
    };
#else
    const auto below = [&levels](unsigned bound) {
        std::size_t count = 0;
        for (const std::uint8_t level : levels) count += level < bound ? 1 : 0;
        return count;
    };
#endif
    unsigned level = 0;
    for (unsigned bit = 128; bit > 0; bit >>= 1)
        if (below(level | bit) <= rank) level |= bit;
    return static_cast<int>(level);
}

}  // namespace

void trim_runs_to_ring_ink(const std::array<std::array<std::uint8_t, kArmSteps>, kArmRays>& inks,
                           const std::array<std::size_t, kArmRays>& stopped, std::size_t from, int least,
                           std::array<std::size_t, kArmRays>& runs, std::array<std::size_t, kArmRays>& unbroken) {
    std::array<int, kRaySteps> ring_ink{};
    // The ring's ink at each step: the middle level of the rays not stopped there.
    std::array<std::size_t, kRays> until{};  // the steps of each ray not stopped
    for (std::size_t k = 0; k < kRays; ++k) until[k] = stopped[k] == 0 ? kRaySteps : stopped[k];
    std::array<std::uint8_t, kRays> levels{};
    for (std::size_t step = from; step < kRaySteps; ++step) {
        std::size_t count = 0;
        for (std::size_t k = 0; k < kRays; ++k) {
            const bool kept = step < until[k];
            levels[k] = kept ? inks[k][step] : kNoLevel;
            count += kept ? 1 : 0;
        }
        if (count == 0) break;
        ring_ink[step] = level_of_rank(levels, count / 2);
    }
    for (std::size_t k = 0; k < kRays; ++k) {
        if (runs[k] <= from) continue;
        std::size_t end = from;
        std::size_t gap = 0;
        for (std::size_t step = from; step < runs[k]; ++step) {
            if (int{inks[k][step]} - ring_ink[step] >= least) {
                end = step + 1;
                gap = 0;
            } else if (++gap > kRayGap) {
                break;
            }
        }
        runs[k] = end;
        if (unbroken[k] > from) unbroken[k] = std::min(unbroken[k], end);
    }
}

namespace {

// Whether a ray runs along a stroke's arm out past the ring, however faint
// (a thin pencil arm a low resolution's blur leaves under the cut): its arm
// (`arm`, as arm_ends finds it) stands above the rays beside it out to
// `well_past`, and every step of its ink (`ink`) from the fill's edge there
// stands `rise` above the paper. A letter printed beside the ring lies
// beyond a gap of paper, and a shade darkens the rays beside it as much.
bool arm_past_ring(std::span<const std::uint8_t> ink, std::size_t arm, std::size_t edge, std::size_t well_past, int paper,
                   int rise) {
    if (arm < well_past || well_past > ink.size() || edge >= well_past) return false;
    return std::all_of(ink.begin() + static_cast<std::ptrdiff_t>(edge), ink.begin() + static_cast<std::ptrdiff_t>(well_past),
                       [&](std::uint8_t level) { return int{level} - paper >= rise; });
}

}  // namespace

bool MarkJudge::crossed_on_rays(const RayInks& rays, int paper, int mark, std::vector<bool>& ends_on_ring,
                                std::array<bool, kRays>& leaving, bool& cornered_arms) const {
    cornered_arms = false;
    const int cut = (mark + paper + 1) / 2;
    const auto& inks = rays.inks;
    const auto& stopped = rays.stopped;
    // Along each ray: how far the ink runs from the fill, and where the last
    // ink lies within reach of the printed ring, joined to the fill or not.
    std::array<std::size_t, kRays> runs{};
    std::array<std::size_t, kRays> unbroken{};  // the runs without a gap bridged
    std::array<std::size_t, kRays> to_stop{};   // the runs of the rays a bubble around stopped, across a slant's gap
    std::vector<std::size_t> ring_ends;  // on the rays that pass the ring clear of the bubbles around
    std::array<bool, kRaySteps> inked{};
    const auto ring_steps = static_cast<std::size_t>((kRingReach - kRayFrom) / kRayStep);
    for (std::size_t k = 0; k < kRays; ++k) {
        const std::size_t steps = stopped[k] > 0 ? stopped[k] : kRaySteps;
        for (std::size_t step = 0; step < steps; ++step) inked[step] = int{inks[k][step]} >= cut;
        // Past the last inked step within the ring's reach.
        std::size_t ring_end = std::min(steps, ring_steps);
        while (ring_end > 0 && !inked[ring_end - 1]) --ring_end;
        runs[k] = run_along(std::span<const bool>(inked.data(), steps));
        if (stopped[k] > 0) to_stop[k] = run_along(std::span<const bool>(inked.data(), steps), kStoppedRayGap);
        unbroken[k] = static_cast<std::size_t>(std::find(inked.begin(), inked.begin() + steps, false) - inked.begin());
        if (steps >= ring_steps) ring_ends.push_back(ring_end);
    }
    // The fill and its ring end about here on most rays, whether the fill
    // touches the ring or leaves a gap of paper inside it.
    std::size_t edge = median_of(runs);
    // Where the fill alone ends, the ring apart: a cross's ends that stop on
    // the ring leave the fill there.
    const std::size_t ring_least = std::max(round_to<std::size_t>((kStrokeOnRing - kRayFrom) / kRayStep) + 1,
                                            edge + round_to<std::size_t>(kCrossPastFill / kRayStep));
    std::size_t ring_outer = 0;
    if (!ring_ends.empty()) {
        edge = std::max(edge, median_of(ring_ends));
        std::sort(ring_ends.begin(), ring_ends.end());
        ring_outer = ring_ends[(ring_ends.size() * kRingOuterQuarters) / 4];
    }
    trim_runs_to_ring_ink(inks, stopped, edge, arm_rise(mark - paper), runs, unbroken);
    const std::size_t line_least = std::max(ring_outer + round_to<std::size_t>(kLinePastRing / kRayStep),
                                            edge + round_to<std::size_t>(kLinePastEdge / kRayStep));
    // Between tight rows a ray stops half-way to the ring around, short of
    // the reach a stroke's end is judged by. A stroke along the row runs in
    // ink up to there, well past its own ring, where the paper between two
    // rings shows on a fill alone: it runs on as far as a stroke's end would.
    const std::size_t gap_from = ring_outer + round_to<std::size_t>(kLinePastRing / kRayStep);
    // Across a slant's gap only to a stop past where a stroke runs out (see kStoppedRayGap).
    const std::size_t slant_stop = round_to<std::size_t>((kPastRing - kRayFrom) / kRayStep);
    for (std::size_t k = 0; k < kRays; ++k) {
        const bool to_the_stop = runs[k] >= stopped[k] || (stopped[k] >= slant_stop && to_stop[k] >= stopped[k]);
        if (stopped[k] > 0 && stopped[k] >= gap_from && to_the_stop) runs[k] = kRaySteps;
    }
    ends_on_ring = ends_at_ring(runs, unbroken, ring_least);
    // A stroke's arm fainter than the cut (a thin pen line blurred by the
    // scan) still stands above the paper and the ring beside it, along the
    // ray from where the fill ends outwards.
    const std::array<std::size_t, kRays> arms = arm_ends(inks, unbroken, stopped, arm_rise(mark - paper));
    // Faint ink alone is taken for a crossing-out only where it shows two
    // strokes through the fill, as an X or a + is drawn, or one and the end
    // of another: a copier's streak runs through a bubble as one straight
    // line, and a back page's print shows through as one.
    std::array<std::size_t, kRays> reach{};
    for (std::size_t k = 0; k < kRays; ++k) reach[k] = std::max(runs[k], arms[k]);
    const float leaves = stroke_end_least(edge, 0, 1.0f / kRayStep);
    for (std::size_t k = 0; k < kRays; ++k) leaving[k] = static_cast<float>(reach[k]) >= leaves;
    if (crossing_strokes(runs, edge, 1.0f / kRayStep, ring_outer) || line_through(runs, line_least)) return true;
    // Strokes' ends seen on the ring or past it, at the cut: two at about a
    // right angle are the corner of a cross, whose other ends the fill or
    // the ring hides. Only a run without a break that no bubble around
    // stopped is taken past the ring: a letter printed beside the ring, or
    // the ring of the next bubble in a tight row, lies along the row.
    std::vector<bool> past_ring(kRays);
    const std::size_t well_past = std::max({line_least, round_to<std::size_t>((kPastRing - kRayFrom) / kRayStep),
                                            edge + round_to<std::size_t>(kPastEdge / kRayStep)});
    for (std::size_t k = 0; k < kRays; ++k) past_ring[k] = stopped[k] == 0 && unbroken[k] >= well_past;
    if (ends_at_right_angle(past_ring, ends_on_ring)) return true;
    // The arms of a cross past the ring, one at full darkness and the other
    // a pencil's fainter than the cut, at about a right angle: each stands
    // above the rays beside it, as no shade does, so they are judged before
    // the shade is taken off (on a tight grid's copy its flanks fall on the
    // rings around and take the arms off with it).
    std::vector<bool> arm_past(kRays);
    std::vector<bool> dark_arm_past(kRays);
    for (std::size_t k = 0; k < kRays; ++k) {
        arm_past[k] = stopped[k] == 0 && arm_past_ring(inks[k], arms[k], edge, well_past, paper, arm_rise(mark - paper));
        dark_arm_past[k] = arm_past[k] && past_ring[k];
    }
    cornered_arms = ends_at_right_angle(dark_arm_past, arm_past);
    if (cornered_arms) return true;
    const std::size_t lines = lines_through(reach, line_least);
    if (lines >= 2 || (lines == 1 && stroke_end_count(reach, line_least) >= 3)) return true;
    // In a tight grid a bubble around stops the ray along a stroke's far
    // end, which then shows only as a stub on the ring: two strokes, each
    // seen past the ring at one end and ending on the ring where a bubble
    // around hides the other, cross the fill out as two whole lines do.
    std::vector<bool> hidden(kRays);
    for (std::size_t k = 0; k < kRays; ++k) hidden[k] = stopped[k] > 0 && ends_on_ring[k];
    if (lines_to_hidden_ends(reach, hidden, line_least) >= 2) return true;
    return stubbed_cross(inks, runs, unbroken, stopped, edge, paper, mark);
}

std::vector<MarkJudge::PageLine> MarkJudge::page_lines(RgbView page, std::int64_t x0, std::int64_t y0, int paper,
                                                       int contrast, const std::array<bool, kRays>& from) const {
    std::vector<PageLine> lines;
    const float least = std::max(kPageLineRise * static_cast<float>(contrast), kLeastPageLineLevels);
    const float beside = std::max(kPageLineBeside * radius_, kLeastPageLineBeside);
    const float turn_step = kPageLineSlip / ((kPageLineTo + kPageLineAnchor) * radius_);
    const auto turns = static_cast<int>(std::ceil(kPageLineTurn / turn_step));
    const auto samples = static_cast<std::size_t>(std::lround((kPageLineTo - kPageLineFrom) / kPageLineStep)) + 1;
    const auto most_low = static_cast<std::size_t>((1.0f - kPageLineShare) * static_cast<float>(samples));
    const auto pixels = static_cast<std::size_t>((kPageLineTo - kPageLineFrom) * radius_) + 1;
    const auto most_breaks = static_cast<std::size_t>(kPageLineBreaks * static_cast<float>(pixels));
    const auto ink = [&](float x, float y) {
        return ink_at_or_paper(page, x0 + std::lround(x), y0 + std::lround(y));
    };
    for (std::size_t k = 0; k < kRays; ++k) {
        if (!from[k]) continue;
        const float ray = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / static_cast<float>(kRays);
        const float ax = kPageLineAnchor * radius_ * std::cos(ray);
        const float ay = kPageLineAnchor * radius_ * std::sin(ray);
        for (int t = -turns; t <= turns; ++t) {
            const float angle = ray + turn_step * static_cast<float>(t);
            const float ux = std::cos(angle);
            const float uy = std::sin(angle);
            // The foot of the middle on the line, and the line's samples from there on either side.
            const float along = -(ax * ux + ay * uy);
            const float fx = ax + along * ux;
            const float fy = ay + along * uy;
            bool line = true;
            for (const float side : {1.0f, -1.0f}) {
                std::size_t breaks = 0;
                for (std::size_t i = 0; i < pixels && breaks <= most_breaks; ++i) {
                    const float h = side * (kPageLineFrom * radius_ + static_cast<float>(i));
                    if (static_cast<float>(ink(fx + h * ux, fy + h * uy) - paper) < least) ++breaks;
                }
                line = breaks <= most_breaks;
                if (!line) break;
            }
            for (const float side : {1.0f, -1.0f}) {
                if (!line) break;
                std::size_t low = 0;
                for (std::size_t i = 0; i < samples && low <= most_low; ++i) {
                    const float h = side * (kPageLineFrom + kPageLineStep * static_cast<float>(i)) * radius_;
                    const float qx = fx + h * ux;
                    const float qy = fy + h * uy;
                    const float aside = 0.5f * static_cast<float>(ink(qx - beside * uy, qy + beside * ux) +
                                                                  ink(qx + beside * uy, qy - beside * ux));
                    if (static_cast<float>(ink(qx, qy)) - aside < least) ++low;
                }
                line = line && low <= most_low;
                if (!line) break;
            }
            if (line) {
                lines.push_back({angle, fx, fy});
                break;
            }
        }
    }
    return lines;
}

std::optional<int> MarkJudge::ink_beside_lines(RgbView page, std::int64_t x0, std::int64_t y0, std::int32_t dx,
                                               std::int32_t dy, std::span<const PageLine> lines) const {
    const float half_width = std::max(kPageLineHalfWidth * radius_, kLeastPageLineHalfWidth);
    const float beside = std::max(kPageLineBeside * radius_, half_width + 1.0f);
    for (const PageLine& line : lines) {
        const float nx = -std::sin(line.angle);
        const float ny = std::cos(line.angle);
        const float off = (static_cast<float>(dx) - line.x) * nx + (static_cast<float>(dy) - line.y) * ny;
        if (std::abs(off) > half_width) continue;
        // Beside the line on either side, as far from it as the sample lies on its other side at the least.
        const float before = -off - beside;
        const float after = -off + beside;
        const auto at = [&](float shift) {
            return ink_at_or_paper(page, x0 + dx + std::lround(shift * nx), y0 + dy + std::lround(shift * ny));
        };
        return std::min(at(before), at(after));
    }
    return std::nullopt;
}

bool MarkJudge::stubbed_cross(const std::array<std::array<std::uint8_t, kRaySteps>, kRays>& inks,
                              std::span<const std::size_t> runs, std::span<const std::size_t> unbroken,
                              std::span<const std::size_t> stopped, std::size_t edge, int paper, int mark) const {
    if (kEndAboveBeside * radius_ < kLeastStubPixels) return false;
    const auto ring_from = round_to<std::size_t>((kStrokeOnRing - kRayFrom) / kRayStep);
    const std::size_t least = std::max(ring_from + 1, edge + round_to<std::size_t>(kStubPastFill / kRayStep));
    const std::size_t short_of_ring = ring_from - std::min(ring_from, round_to<std::size_t>(kStubRingClear / kRayStep));
    std::vector<bool> ends = ends_at_ring(runs, unbroken, least);
    // A cross leaves three stubs at least; most fills leave none to weigh.
    if (std::count(ends.begin(), ends.end(), true) < static_cast<std::ptrdiff_t>(kLeastStubs)) return false;
    // The ring's ink along each ray where it meets the fill's side, and the
    // ring as printed, on the rays whose fill ends well inside it: a stroke's
    // stub darkens the ring it reaches; a fill's edge, even where it touches
    // the ring, leaves it as printed. A ring the scan does not show (a light
    // copy, a colour print's pink) tells nothing of a stub.
    std::array<int, kRays> on_ring{};
    std::array<int, kRays> printed{};
    std::size_t printed_rays = 0;
    for (std::size_t k = 0; k < kRays; ++k) {
        if (stopped[k] > 0 && stopped[k] <= ring_from + kStubRingSteps) continue;
        for (std::size_t step = ring_from; step <= ring_from + kStubRingSteps && step < kRaySteps; ++step)
            on_ring[k] = std::max(on_ring[k], int{inks[k][step]});
        if (unbroken[k] <= short_of_ring) printed[printed_rays++] = on_ring[k];
    }
    if (printed_rays < kLeastPrintedRays) return false;
    const auto middle = printed.begin() + static_cast<std::ptrdiff_t>(printed_rays / 2);
    std::nth_element(printed.begin(), middle, printed.begin() + static_cast<std::ptrdiff_t>(printed_rays));
    const int ring = *middle;
    if (ring - paper < kLeastContrast) return false;
    const int rise = arm_rise(mark - paper);
    for (std::size_t k = 0; k < kRays; ++k) ends[k] = ends[k] && stopped[k] == 0 && on_ring[k] >= ring + rise;
    return stubs_crossing(ends);
}

MarkShape MarkJudge::shape(RgbView page, float x, float y, std::span<const PointF> others) const {
    if (disc_.empty() || middle_count_ == 0 || !std::isfinite(x) || !std::isfinite(y)) return {};
    const auto x0 = static_cast<std::int64_t>(std::lround(x));
    const auto y0 = static_cast<std::int64_t>(std::lround(y));

    InkCounts middle;
    for (const Sample& s : disc_)
        if (s.middle) middle.add(ink_at_or_paper(page, x0 + s.dx, y0 + s.dy));
    InkCounts around;
    for (const Sample& s : paper_) around.add(ink_at_or_paper(page, x0 + s.dx, y0 + s.dy));
    const int paper = around.percentile(kPaperPercentile);
    const int filled = middle.percentile(kFillPercentile);
    const int mark = filled - paper >= kLeastContrast ? filled : middle.percentile(kMarkPercentile);
    if (mark - paper < kLeastContrast) return {};
    const int cut = (mark + paper + 1) / 2;

    // The judged disc looks first where the bubble was placed and follows the
    // ink only while what it sees is no filled disc.
    std::int64_t cx = x0;
    std::int64_t cy = y0;
    MarkShape shape;
    std::int64_t ink_x = x0;  // the centre of the ink within the judged disc
    std::int64_t ink_y = y0;
    for (int step = 0; step < kCentreSteps; ++step) {
        std::array<std::uint32_t, kSectors> inked{};
        std::int64_t sum_x = 0;
        std::int64_t sum_y = 0;
        std::int64_t count = 0;
        for (const Sample& s : disc_) {
            if (ink_at_or_paper(page, cx + s.dx, cy + s.dy) < cut) continue;
            ++inked[s.sector];
            sum_x += s.dx;
            sum_y += s.dy;
            ++count;
        }
        shape = shares(inked);
        if (count == 0) break;
        // The nearest whole pixel to the ink's centre, within reach of the placement.
        const auto toward = [&](std::int64_t sum) { return (2 * sum + (sum < 0 ? -count : count)) / (2 * count); };
        ink_x = cx + toward(sum_x);
        ink_y = cy + toward(sum_y);
        if (filled_disc(shape)) break;
        const std::int64_t nx = std::clamp(cx + toward(sum_x), x0 - reach_, x0 + reach_);
        const std::int64_t ny = std::clamp(cy + toward(sum_y), y0 - reach_, y0 + reach_);
        if (nx == cx && ny == cy) break;  // the disc has settled on the ink
        cx = nx;
        cy = ny;
    }
    // Only a filled disc can pass for an answer; anything else is flagged
    // already. Strokes are followed from the middle of the fill, which a
    // student may have put a little off the ring.
    if (!filled_disc(shape)) return shape;
    std::vector<bool> ends_on_ring;
    std::vector<PageLine> lines;
    shape.struck_through = struck_through(page, ink_x, ink_y, paper, mark, others, ends_on_ring, lines);
    judge_halves(page, x0, y0, paper, shape);
    if (shape.halves_balance < kMostErasedBalance) judge_erased_edge(page, x0, y0, paper, shape);
    if (shape.struck_through || half_erased(shape)) return shape;
    judge_lines(page, ink_x, ink_y, mark - paper, ends_on_ring, lines, shape);
    // A line across the fill that no stroke's end showed may be a line of
    // the page's own: looked for along every ray once a line is seen.
    if (lines.empty() && stroked_across(shape)) {
        std::array<bool, kRays> every{};
        every.fill(true);
        lines = page_lines(page, ink_x, ink_y, paper, mark - paper, every);
        if (!lines.empty()) {
            shape.stroke_across = shape.strokes_crossing = false;
            judge_lines(page, ink_x, ink_y, mark - paper, ends_on_ring, lines, shape);
        }
    }
    return shape;
}

void MarkJudge::judge_lines(RgbView page, std::int64_t x0, std::int64_t y0, int contrast,
                            const std::vector<bool>& ends_on_ring, std::span<const PageLine> page_lines,
                            MarkShape& shape) const {
    const std::size_t circles = beside_.size();
    if (circles == 0 || line_steps_.empty() || polar_.size() != kPolarAngles * circles) return;
    constexpr std::size_t kMostSamples = 2048;
    if (polar_.size() > kMostSamples) return;
    const float least = std::max(kLeastStrokeRise * static_cast<float>(contrast), kLeastStrokeLevels);
    // Where stroke ends reach the ring, a line that rises less is a stroke
    // too, when its own ends are among them.
    const bool ends_seen = std::find(ends_on_ring.begin(), ends_on_ring.end(), true) != ends_on_ring.end();
    const float least_ended = ends_seen ? kEndedStrokeRise * least : least;
    const std::int64_t reach = polar_reach_;
    const bool on_page =
        x0 >= reach && y0 >= reach && x0 + reach < std::int64_t{page.width} && y0 + reach < std::int64_t{page.height};
    const std::uint8_t* centre = on_page ? page.at(static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0)) : nullptr;
    const auto row = static_cast<std::ptrdiff_t>(page.width);
    // Where a line needs only to rise as one of two crossing strokes.
    const float least_crossed =
        std::max(kCrossedStrokeShare * kLeastStrokeRise * static_cast<float>(contrast), kCrossedStrokeLevels);
    // A whole number of levels rises at least as far as a least rise when it
    // reaches the least rise's next whole level.
    const auto whole_levels = [](float rise) { return static_cast<int>(std::ceil(rise)); };
    const int least_levels = whole_levels(least);
    const int least_ended_levels = whole_levels(least_ended);
    const int least_crossed_levels = whole_levels(least_crossed);
    // Which rises samples reach above the ink beside them (kStrong: a
    // stroke's rise; kEnded: one whose ends are seen; kCrossed: one of two
    // crossing strokes), circle by circle, each circle twice round.
    constexpr std::uint8_t kEnded = 1;
    constexpr std::uint8_t kStrong = 2;
    constexpr std::uint8_t kCrossed = 4;
    std::array<std::uint8_t, 2 * kMostSamples> rises{};
    const auto judge_circle = [&](std::size_t c) {
        // The circle's ink laid out twice round, so that the samples beside
        // an angle are read without wrapping it.
        std::array<int, 2 * kPolarAngles> round{};
        const Sample* const samples = polar_.data();
        if (on_page) {
            // All on the page, as most bubbles are: straight from the pixels.
            const std::uint8_t* const at = centre;
            const std::ptrdiff_t stride = row;
            if (page.width == page_width_) {
                const std::ptrdiff_t* const offsets = polar_offsets_.data();
                for (std::size_t a = 0; a < kPolarAngles; ++a) round[a] = kWhite - at[offsets[a * circles + c]];
            } else {
                for (std::size_t a = 0; a < kPolarAngles; ++a) {
                    const Sample& p = samples[a * circles + c];
                    round[a] = kWhite - at[3 * (p.dy * stride + p.dx)];
                }
            }
        } else {
            for (std::size_t a = 0; a < kPolarAngles; ++a) {
                const Sample& p = samples[a * circles + c];
                round[a] = ink_at_or_paper(page, x0 + p.dx, y0 + p.dy);
            }
        }
        std::copy(round.begin(), round.begin() + kPolarAngles, round.begin() + kPolarAngles);
        const std::size_t turn = beside_[c] % kPolarAngles;
        std::uint8_t* const circle_rises = rises.data() + c * 2 * kPolarAngles;
        // Whole levels against the whole least rises, and the circle's rises
        // told apart from whether any is a stroke's: the compiler runs the
        // samples side by side in vector registers.
        // The least rises are held here, not read through the capture: the
        // rises written, bytes, could otherwise overwrite them for all the
        // compiler knows.
        const int strong = least_levels;
        const int ended = least_ended_levels;
        const int crossed = least_crossed_levels;
        std::uint8_t seen = 0;
        for (std::size_t a = 0; a < kPolarAngles; ++a) {
            const int beside = (round[a + kPolarAngles - turn] + round[a + turn]) / 2;
            const int above = round[a] - beside;
            const auto rise = static_cast<std::uint8_t>((above >= strong ? kStrong : 0) | (above >= ended ? kEnded : 0) |
                                                        (above >= crossed ? kCrossed : 0));
            circle_rises[a] = rise;
            circle_rises[a + kPolarAngles] = rise;
            seen = static_cast<std::uint8_t>(seen | rise);
        }
        return (seen & (kStrong | kEnded)) != 0;
    };
    // Each side of a stroke's line rises on all but kStrokeSteadyPercent of
    // its samples, one on each circle at least: where none of that many
    // circles rises anywhere, no line can, and the others are not read.
    // Two crossing strokes need each side of each line to rise on one of
    // those circles, within the turn that a line's samples there take from
    // its direction: where no two directions a quarter turn apart or so have
    // that, no two lines can cross.
    const auto crossing_possible = [&](const std::array<std::uint8_t, 2 * kMostSamples>& judged, std::size_t from,
                                       std::size_t count) {
        // How many of the polar angles before each (laid out twice round and
        // once more) hold a sample on those circles that rises as a crossing stroke's.
        constexpr std::size_t kLaidOut = 3 * kPolarAngles;
        std::array<std::uint16_t, kLaidOut + 1> before{};
        for (std::size_t a = 0; a < kLaidOut; ++a) {
            bool rising = false;
            for (std::size_t c = from; c < from + count && !rising; ++c)
                rising = (judged[c * 2 * kPolarAngles + a % kPolarAngles] & kCrossed) != 0;
            before[a + 1] = static_cast<std::uint16_t>(before[a] + (rising ? 1 : 0));
        }
        // Whether a side of the line in direction `a` rises on those circles:
        // its samples there lie within the side's turns from the direction.
        const auto rises_within = [&](std::size_t a, std::size_t side) {
            const std::size_t first = a + kPolarAngles + static_cast<std::size_t>(tried_turns_[side][0]);
            const std::size_t last = a + kPolarAngles + static_cast<std::size_t>(tried_turns_[side][1]);
            return before[last + 1] > before[first];
        };
        std::array<bool, kPolarAngles / 2> possible{};
        for (std::size_t a = 0; a < kPolarAngles / 2; ++a) possible[a] = rises_within(a, 0) && rises_within(a, 1);
        return lines_at_right_angle(possible);
    };
    const std::size_t per_side = line_steps_.size() / (2 * kLineOffsets + 1) / 2;
    const auto [first_tried, tried] = circles_tried_first(circles, line_steps_.size());
    bool any = false;
    for (std::size_t c = first_tried; c < first_tried + tried; ++c) any = judge_circle(c) || any;
    if (!any && !crossing_possible(rises, first_tried, tried)) return;
    for (std::size_t c = 0; c < circles; ++c)
        if (c < first_tried || c >= first_tried + tried) judge_circle(c);
    // A line is a stroke when, on each side, no more of its samples stay low
    // than the lowest share that the stroke may leave (kStrokeSteadyPercent).
    const std::size_t lines = 2 * kLineOffsets + 1;
    const std::size_t per_line = line_steps_.size() / lines;
    const std::size_t most_low = per_side * kStrokeSteadyPercent / 100;
    // Whether the ring holds a stroke's end within kEndSlack rays of the direction `a` (polar angles).
    const std::size_t rays = ends_on_ring.size();
    const auto end_towards = [&](std::size_t a) {
        const std::size_t ray = a * rays / kPolarAngles;
        for (std::size_t k = ray + rays - kEndSlack; k <= ray + rays + kEndSlack; ++k)
            if (ends_on_ring[k % rays]) return true;
        return false;
    };
    // The rise a line in each direction (half a turn of polar angles) needs
    // to be a stroke: less where its ends are seen on the ring.
    constexpr std::size_t kDirections = kPolarAngles / 2;
    std::array<std::uint8_t, kDirections> needed{};
    for (std::size_t a = 0; a < kDirections; ++a)
        needed[a] = ends_seen && end_towards(a) && end_towards(a + kDirections) ? kEnded : kStrong;
    // Each line is judged in every direction at once: a step's samples in
    // neighbouring directions lie side by side among the rises, so the
    // directions' low counts advance together (in vector registers) instead
    // of one direction's lines after another's.
    static_assert(kMostSamples / kPolarAngles < 256, "a side of a line, one step per circle, counts in a byte");
    // The directions along a line of the page's own.
    std::array<bool, kDirections> along_page_line{};
    for (std::size_t a = 0; a < kDirections; ++a)
        for (const PageLine& line : page_lines) {
            const float direction = std::numbers::pi_v<float> * static_cast<float>(a) / static_cast<float>(kDirections);
            const float turn = std::remainder(direction - line.angle, std::numbers::pi_v<float>);
            along_page_line[a] = along_page_line[a] || std::abs(turn) <= kPageLineSameTurn;
        }
    std::array<bool, kDirections> crossing{};
    // Per direction, the fewest samples that stay low as a crossing stroke's
    // on the weaker side of any of its lines.
    std::array<std::uint8_t, kDirections> fewest_low{};
    fewest_low.fill(std::numeric_limits<std::uint8_t>::max());
    for (std::size_t line = 0; line < lines; ++line) {
        std::array<std::array<std::uint8_t, kDirections>, 2> low{};
        std::array<std::array<std::uint8_t, kDirections>, 2> low_crossed{};
        for (std::size_t k = line * per_line; k < (line + 1) * per_line; ++k) {
            const LineStep& step = line_steps_[k];
            const std::uint8_t* const from = rises.data() + step.at;
            std::array<std::uint8_t, kDirections>& side_low = low[step.far ? 1 : 0];
            std::array<std::uint8_t, kDirections>& side_low_crossed = low_crossed[step.far ? 1 : 0];
            for (std::size_t a = 0; a < kDirections; ++a) {
                side_low[a] = static_cast<std::uint8_t>(side_low[a] + ((from[a] & needed[a]) == 0 ? 1 : 0));
                side_low_crossed[a] = static_cast<std::uint8_t>(side_low_crossed[a] + ((from[a] & kCrossed) == 0 ? 1 : 0));
            }
        }
        for (std::size_t a = 0; a < kDirections; ++a) {
            if (along_page_line[a]) continue;
            if (low[0][a] <= most_low && low[1][a] <= most_low) {
                shape.stroke_across = true;
                return;
            }
            crossing[a] = crossing[a] || (low_crossed[0][a] <= most_low && low_crossed[1][a] <= most_low);
            fewest_low[a] = std::min(fewest_low[a], std::max(low_crossed[0][a], low_crossed[1][a]));
        }
    }
    shape.strokes_crossing = lines_at_right_angle(crossing) || steady_line_crossed(fewest_low, per_side);
}

void MarkJudge::judge_halves(RgbView page, std::int64_t x0, std::int64_t y0, int paper, MarkShape& shape) const {
    std::array<std::uint64_t, kSectors> ink{};
    InkCounts inks;
    for (const Sample& s : disc_) {
        const int above = std::max(0, ink_at_or_paper(page, x0 + s.dx, y0 + s.dy) - paper);
        ink[s.sector] += static_cast<std::uint64_t>(above);
        inks.add(above);
    }
    shape.halves_balance = halves_balance(ink, sector_samples_);
    const int fill = inks.percentile(kMarkPercentile);
    std::uint32_t grey = 0;
    std::uint32_t clear = 0;
    for (std::size_t level = 0; level < inks.of.size(); ++level) {
        const auto at = static_cast<float>(level);
        if (at <= kShadowFrom * static_cast<float>(fill)) clear += inks.of[level];
        else if (at < kShadowTo * static_cast<float>(fill)) grey += inks.of[level];
    }
    shape.shadow = static_cast<float>(grey) / static_cast<float>(inks.total);
    shape.clear = static_cast<float>(clear) / static_cast<float>(inks.total);
}

void MarkJudge::judge_erased_edge(RgbView page, std::int64_t x0, std::int64_t y0, int paper, MarkShape& shape) const {
    // The lighter side: where the disc falls short of the fill's ink, weighed by how far.
    InkCounts inks;
    for (const Sample& s : disc_) inks.add(std::max(0, ink_at_or_paper(page, x0 + s.dx, y0 + s.dy) - paper));
    const int fill = inks.percentile(kMarkPercentile);
    double toward_x = 0.0;
    double toward_y = 0.0;
    for (const Sample& s : disc_) {
        const int short_of_fill = std::max(0, fill - std::max(0, ink_at_or_paper(page, x0 + s.dx, y0 + s.dy) - paper));
        toward_x += static_cast<double>(short_of_fill) * s.dx;
        toward_y += static_cast<double>(short_of_fill) * s.dy;
    }
    const double length = std::hypot(toward_x, toward_y);
    if (!(length > 0.0)) return;
    const auto ux = static_cast<float>(toward_x / length);
    const auto uy = static_cast<float>(toward_y / length);
    // The ink between pixels, so that the edge is found to a fraction of a pixel.
    const auto ink_between = [&](float fx, float fy) {
        const float left = std::floor(fx);
        const float top = std::floor(fy);
        const float ax = fx - left;
        const float ay = fy - top;
        const auto px = static_cast<std::int64_t>(left);
        const auto py = static_cast<std::int64_t>(top);
        return (1.0f - ax) * (1.0f - ay) * static_cast<float>(ink_at_or_paper(page, px, py)) +
               ax * (1.0f - ay) * static_cast<float>(ink_at_or_paper(page, px + 1, py)) +
               (1.0f - ax) * ay * static_cast<float>(ink_at_or_paper(page, px, py + 1)) +
               ax * ay * static_cast<float>(ink_at_or_paper(page, px + 1, py + 1));
    };
    const float least = kKeptInkShare * static_cast<float>(fill);
    const auto per_side = static_cast<std::size_t>(std::lround((kEdgeLinesTo - kEdgeLinesFrom) / kEdgeLineStep)) + 1;
    std::vector<float> across;
    std::vector<float> along;
    std::vector<float> line;
    for (std::size_t k = 0; k < 2 * per_side; ++k) {
        const float side = k < per_side ? -1.0f : 1.0f;
        const float v = side * (kEdgeLinesFrom + kEdgeLineStep * static_cast<float>(k % per_side));
        const float reach = std::sqrt(kEdgeReach * kEdgeReach - v * v);
        const auto steps = static_cast<std::size_t>(2.0f * reach / kEdgeStep) + 1;
        line.resize(steps);
        for (std::size_t i = 0; i < steps; ++i) {
            const float t = -reach + kEdgeStep * static_cast<float>(i);
            const float fx = static_cast<float>(x0) + (t * ux - v * uy) * radius_;
            const float fy = static_cast<float>(y0) + (t * uy + v * ux) * radius_;
            line[i] = ink_between(fx, fy) - static_cast<float>(paper);
        }
        if (const std::optional<float> end = ink_end(line, least)) {
            across.push_back(v);
            along.push_back(-reach + kEdgeStep * *end);
        }
    }
    shape.straight_edge = straight_edge(bend_but_one(across, along, 2 * per_side), across.size(), 2 * per_side);
}

MarkShape MarkJudge::shares(const std::array<std::uint32_t, kSectors>& inked) const {
    MarkShape shape;
    std::uint32_t total_inked = 0;
    shape.least_sector = 1.0f;
    for (std::size_t s = 0; s < kSectors; ++s) {
        total_inked += inked[s];
        if (sector_samples_[s] > 0)
            shape.least_sector =
                std::min(shape.least_sector, static_cast<float>(inked[s]) / static_cast<float>(sector_samples_[s]));
    }
    shape.cover = static_cast<float>(total_inked) / static_cast<float>(disc_.size());
    return shape;
}

float halves_balance(std::span<const std::uint64_t> sector_ink, std::span<const std::uint32_t> sector_samples) {
    const std::size_t sectors = std::min(sector_ink.size(), sector_samples.size());
    if (sectors < 2 || sectors % 2 != 0) return 1.0f;
    float lightest = 0.0f;
    float darkest = 0.0f;
    bool seen = false;
    for (std::size_t first = 0; first < sectors; ++first) {
        std::uint64_t ink = 0;
        std::uint64_t samples = 0;
        for (std::size_t k = 0; k < sectors / 2; ++k) {
            ink += sector_ink[(first + k) % sectors];
            samples += sector_samples[(first + k) % sectors];
        }
        if (samples == 0) continue;
        const float mean = static_cast<float>(ink) / static_cast<float>(samples);
        lightest = seen ? std::min(lightest, mean) : mean;
        darkest = seen ? std::max(darkest, mean) : mean;
        seen = true;
    }
    if (!seen || !(darkest > 0.0f)) return 1.0f;
    return lightest / darkest;
}

bool answer_mark(const MarkShape& shape) {
    return filled_disc(shape) && !shape.struck_through && !stroked_across(shape) && !half_erased(shape);
}

bool stroked_across(const MarkShape& shape) { return shape.stroke_across || shape.strokes_crossing; }

bool half_erased(const MarkShape& shape) {
    if (shape.halves_balance >= kMostErasedBalance) return false;
    if (shape.straight_edge) return true;
    if (shape.shadow > kPlainShadow && shape.clear >= kRubbedClear) return true;
    if (shape.halves_balance >= kLeastHalvesBalance || shape.shadow <= kLeastShadow) return false;
    return shape.shadow > kPlainShadow || shape.shadow > kShadowOverClear * (shape.shadow + shape.clear);
}

bool filled_disc(const MarkShape& shape) { return shape.cover >= kDiscCover && shape.least_sector >= kDiscSector; }

}  // namespace kavrin::omr
