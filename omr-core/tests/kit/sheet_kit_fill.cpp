// Pencil marks and seeded answer patterns. A mark's shape (jitter of its
// centre, unevenness of its edge, the kind of a partial mark) is drawn from a
// generator seeded by the fill's seed and the mark's place and style, so a mark
// looks the same whatever else the sheet holds. Shapes are given in reference
// pixels relative to the bubble and drawn through the page geometry.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

using detail::Ink;
using detail::RefBox;
using detail::Rng;

// Dark pencil of a full mark (gray levels) and its grain: red ink stays near 200.
constexpr double kDarkPencil = 58.0;
constexpr double kDarkGrain = 14.0;
// A partial mark is a little lighter than a full one.
constexpr double kPartialPencil = 70.0;
// Light pencil: about 105 of red ink, near the sheet threshold's range.
constexpr double kLightPencil = 150.0;
constexpr double kLightGrain = 8.0;
// What an eraser leaves behind: about 30 of red ink, below every sheet threshold.
constexpr double kErasureResidue = 225.0;
constexpr double kErasureGrain = 4.0;
// Stray dots and strokes of a pen or sharp pencil.
constexpr double kStrayPencil = 40.0;
// Radius of a full mark as a share of the bubble radius: slightly inside the ring.
constexpr double kFullMin = 0.80;
constexpr double kFullMax = 0.90;
// Largest shift of a mark's centre from the bubble's, as a share of the radius.
constexpr double kJitter = 0.06;
// Amplitude of each of the three waves that make a mark's edge uneven, share of its radius.
constexpr double kWobble = 0.03;
// Soft pencil edge, reference pixels.
constexpr double kPencilEdge = 2.0;
constexpr double kErasureEdge = 3.0;
// Stray marks: dot radius and stroke length (shares of the radius), stroke half-width (reference pixels).
constexpr double kStrayDot = 0.22;
constexpr double kStrayStroke = 0.8;
constexpr double kStrayHalfWidth = 1.5;
// A dot inside a bubble, as shares of the radius: from a pencil's firm touch
// to nearly half the bubble, enough ink to pass most thresholds.
constexpr double kDotMin = 0.3;
constexpr double kDotMax = 0.45;
// A crossing-out as hands draw it: two strokes of a pen or pencil (gray
// levels from a ballpoint's to a soft pencil's), each of its own width (half
// widths as shares of the radius), crossing at a right angle give or take
// this much (radians), each through a point up to this share of the radius
// off the middle. A stroke's two ends reach (shares of the radius, from the
// crossing) past the ring on at least one side; the other may stop at or
// inside the ring. One X in three is tight: every end stops a little past the
// ring (an X ending within a fifth of the radius past the ring is not told
// from a fill whose ring a copy thickened).
constexpr double kCrossDarkest = 30.0;
constexpr double kCrossLightest = 75.0;
constexpr double kCrossHalfWidthMin = 0.05;
constexpr double kCrossHalfWidthMax = 0.14;
constexpr double kCrossSpread = 0.6;
constexpr double kCrossOffCentre = 0.15;
constexpr double kCrossLongMin = 1.2;
constexpr double kCrossLongMax = 1.55;
constexpr double kCrossShortMin = 0.9;
constexpr double kCrossTightMin = 1.25;
constexpr double kCrossTightMax = 1.4;
// A tick of a pen or pencil: a short stroke down and a long one up, scaled
// by this share of a full-size tick, of this half width (share of the radius).
constexpr double kTickMinSize = 0.6;
constexpr double kTickMaxSize = 1.2;
constexpr double kTickHalfWidthMin = 0.05;
constexpr double kTickHalfWidthMax = 0.14;
// A lone dot of any size: from twice a copier speck's radius (smaller dots
// no eye tells from specks and dust) to half the bubble's, in pen or pencil
// pressed from firmly to lightly (gray levels).
constexpr double kSmallDotMin = 0.15;
constexpr double kSmallDotMax = 0.5;
// Where a lone dot or tick lies: anywhere a hand puts it inside the ring,
// beside the letter as well as on it, up to this share of the radius off the
// middle, and never past this share of the radius with its own reach.
constexpr double kLoneMarkOffCentre = 0.35;
constexpr double kLoneMarkReach = 0.85;
constexpr double kPressureDarkest = 30.0;
constexpr double kPressureLightest = 110.0;
// Ticks as hands draw them: a check, a hook (the long stroke first) or a lone
// slash, of this size (share of a full-size tick), turned by up to this
// angle (radians) either way or mirrored, of this half width (share of the radius).
constexpr double kVariedTickMinSize = 0.5;
constexpr double kVariedTickMaxSize = 1.3;
constexpr double kVariedTickTurn = 0.8;
constexpr double kVariedTickHalfWidthMin = 0.04;
// Crossed-out fills as many hands draw them. The fill: dark pencil or light
// (gray levels), of its usual size or a little larger. The cross: an X or a
// + (its first stroke at any angle, the second across it give or take
// kVariedCrossSpread radians), through a point up to kVariedCrossOffCentre
// of the radius off the middle, of a ballpoint (a line of 0.25 to 0.5 mm,
// dark and even) or a pencil (wider, lighter, grained), each stroke thinning
// towards its ends as the pressure leaves it. A cross's ends overshoot the
// ring, end on it (the printed ring's outer edge lies near the radius, a
// copy's a little beyond), or stop just short of it on a fill small enough
// to leave paper inside the ring, a sixth of the radius past the fill at
// least (shares of the radius from the crossing).
constexpr double kVariedFillDark = 45.0;
constexpr double kVariedFillLight = 150.0;
constexpr double kVariedFillMin = 0.78;
constexpr double kVariedFillMax = 0.92;
constexpr double kVariedCrossSpread = 0.5;
constexpr double kVariedCrossOffCentre = 0.15;
constexpr double kPenDarkest = 20.0;
constexpr double kPenLightest = 70.0;
constexpr double kPenHalfWidthMin = 0.06;
constexpr double kPenHalfWidthMax = 0.12;
constexpr double kPenGrain = 4.0;
constexpr double kCrossPencilDarkest = 40.0;
constexpr double kCrossPencilLightest = 120.0;
constexpr double kPencilHalfWidthMin = 0.1;
constexpr double kPencilHalfWidthMax = 0.2;
// How thin a stroke gets at its ends, as a share of its middle width.
constexpr double kStrokeEndWidth = 0.6;
constexpr double kOvershootMin = 1.3;
constexpr double kOvershootMax = 1.8;
constexpr double kOnRingMin = 1.05;
constexpr double kOnRingMax = 1.25;
constexpr double kShortPastFill = 0.15;
constexpr double kShortMax = 1.0;
// A cross that stops short of the ring shows where the fill leaves paper inside it.
constexpr double kShortFillMax = 0.82;
// A half-erased mark of varied strength: the eraser leaves a trace from a
// grey shadow to nearly nothing (gray levels, of a dark pencil's fill; a
// lighter fill's trace keeps the same share of its ink), and its edge across the mark
// lies up to this share of the radius either side of the middle, the part
// kept itself rubbed a little lighter up to this much (gray levels, of a dark
// pencil's fill; a lighter one loses the same share of its ink).
constexpr double kTraceDarkest = 190.0;
constexpr double kTraceLightest = 240.0;
constexpr double kEraserEdgeOff = 0.25;
constexpr double kKeptLighter = 35.0;
constexpr double kEraserEdgeMin = 2.0;
constexpr double kEraserEdgeMax = 6.0;
// What the rubbing itself leaves: an edge ragged by up to this share of the
// radius (a worn eraser's corner, a hand that shook), in this many waves per
// radius; streaks of trace along the rubbing, whatever its direction, this
// far apart (shares of the radius) and up to this much lighter or darker
// (gray levels); and one mark in kLightKeptOneIn was light pencil before it
// was rubbed (gray levels of the part kept).
constexpr double kRaggedMost = 0.08;
constexpr double kRaggedWavesMin = 3.0;
constexpr double kRaggedWavesMax = 8.0;
constexpr double kStreakApartMin = 0.12;
constexpr double kStreakApartMax = 0.35;
constexpr double kStreakMost = 12.0;
constexpr std::uint64_t kLightKeptOneIn = 4;
constexpr double kLightKeptMin = 130.0;
constexpr double kLightKeptMax = 165.0;
// Grid distance assumed where a bubble has no neighbour, as a share of the radius.
constexpr double kLoneSpacing = 2.4;

Ink gray_ink(double level) { return Ink{level, level, level + 4.0}; }

auto grained(double level, double amplitude, std::uint64_t seed) {
    return [=](std::uint32_t x, std::uint32_t y) { return gray_ink(level + amplitude * detail::grain(seed, x, y)); };
}

// An uneven disc: the radius varies with the angle by three small waves.
struct Blob {
    double cx = 0.0, cy = 0.0, r = 0.0;
    std::array<double, 3> phase{};
    static constexpr std::array<double, 3> kWaves = {3.0, 5.0, 8.0};

    double sdf(double x, double y) const {
        const double dx = x - cx, dy = y - cy;
        const double angle = std::atan2(dy, dx);
        double radius = r;
        for (std::size_t i = 0; i < 3; ++i) radius += r * kWobble * std::sin(kWaves[i] * angle + phase[i]);
        return std::hypot(dx, dy) - radius;
    }
    RefBox box() const {
        const double reach = r * (1.0 + 3.0 * kWobble) + 2.0;
        return {cx - reach, cy - reach, cx + reach, cy + reach};
    }
};

Blob make_blob(Rng& rng, const omr::Bubble& bubble, double radius, double share) {
    Blob blob;
    blob.cx = bubble.x + rng.uniform(-kJitter, kJitter) * radius;
    blob.cy = bubble.y + rng.uniform(-kJitter, kJitter) * radius;
    blob.r = share * radius;
    for (double& p : blob.phase) p = rng.uniform(0.0, 2.0 * std::numbers::pi);
    return blob;
}

void draw_blob(RgbImage& page, const PageGeometry& g, const Blob& blob, double edge, double level, double amplitude,
               std::uint64_t seed) {
    detail::paint_sdf(page, g, blob.box(), edge, [&](double x, double y) { return blob.sdf(x, y); },
                      grained(level, amplitude, seed));
}

// A full mark's disc cut across the direction `angle` near the middle: the part kept.
void draw_half(RgbImage& page, const PageGeometry& g, Rng& rng, const omr::Bubble& bubble, double radius,
               double angle, double level, std::uint64_t seed) {
    const double cx = bubble.x, cy = bubble.y;
    const double c = std::cos(angle), s = std::sin(angle);
    const Blob blob = make_blob(rng, bubble, radius, kFullMax);
    const double offset = rng.uniform(-0.1, 0.1) * radius;
    detail::paint_sdf(
        page, g, RefBox{cx - radius, cy - radius, cx + radius, cy + radius}, kPencilEdge,
        [&](double x, double y) { return std::max(blob.sdf(x, y), (x - cx) * c + (y - cy) * s - offset); },
        grained(level, kDarkGrain, seed));
}

void draw_partial(RgbImage& page, const PageGeometry& g, Rng& rng, const omr::Bubble& bubble, double radius,
                  std::uint64_t seed) {
    const double cx = bubble.x, cy = bubble.y;
    const double angle = rng.uniform(0.0, 2.0 * std::numbers::pi);
    const double c = std::cos(angle), s = std::sin(angle);
    const RefBox box{cx - radius, cy - radius, cx + radius, cy + radius};
    const auto ink = grained(kPartialPencil, kDarkGrain, seed);
    switch (rng.below(3)) {
        case 0:  // half of the disc, cut along a random direction
            draw_half(page, g, rng, bubble, radius, angle, kPartialPencil, seed);
            break;
        case 1: {  // a thick check mark, slightly turned
            const double tilt = rng.uniform(-0.3, 0.3);
            const double tc = std::cos(tilt), ts = std::sin(tilt);
            auto at = [&](double u, double v) { return Point{cx + (u * tc - v * ts) * radius, cy + (u * ts + v * tc) * radius}; };
            const Point a = at(-0.45, 0.0), b = at(-0.1, 0.45), e = at(0.55, -0.5);
            const double half = 0.18 * radius;
            detail::paint_sdf(
                page, g, box, kPencilEdge,
                [&](double x, double y) {
                    return std::min(detail::sdf_capsule(x, y, a.x, a.y, b.x, b.y, half),
                                    detail::sdf_capsule(x, y, b.x, b.y, e.x, e.y, half));
                },
                ink);
            break;
        }
        default: {  // a narrow oval smudge across the bubble
            const double ax = 0.8 * radius, ay = 0.35 * radius;
            detail::paint_sdf(
                page, g, box, kPencilEdge,
                [&](double x, double y) {
                    const double u = (x - cx) * c + (y - cy) * s;
                    const double v = -(x - cx) * s + (y - cy) * c;
                    return (std::hypot(u / ax, v / ay) - 1.0) * ay;
                },
                ink);
            break;
        }
    }
}

void draw_crossed_out(RgbImage& page, const PageGeometry& g, Rng& rng, const omr::Bubble& bubble, double radius,
                      double pencil, std::uint64_t seed) {
    draw_blob(page, g, make_blob(rng, bubble, radius, rng.uniform(kFullMin, kFullMax)), kPencilEdge, pencil,
              kDarkGrain, seed);
    const double level = rng.uniform(kCrossDarkest, kCrossLightest);
    const bool tight = rng.below(3) == 0;
    const double first = std::numbers::pi / 4.0 + rng.uniform(-kCrossSpread, kCrossSpread) / 2.0;
    const double second = first - std::numbers::pi / 2.0 + rng.uniform(-kCrossSpread, kCrossSpread) / 2.0;
    const double box = kCrossLongMax * radius + kCrossHalfWidthMax * radius + kPencilEdge + kCrossOffCentre * radius;
    for (const double angle : {first, second}) {
        const double c = std::cos(angle), s = std::sin(angle);
        const double through_x = bubble.x + rng.uniform(-kCrossOffCentre, kCrossOffCentre) * radius;
        const double through_y = bubble.y + rng.uniform(-kCrossOffCentre, kCrossOffCentre) * radius;
        double ends[2];
        if (tight) {
            ends[0] = rng.uniform(kCrossTightMin, kCrossTightMax);
            ends[1] = rng.uniform(kCrossTightMin, kCrossTightMax);
        } else {
            const std::size_t long_end = rng.below(2);
            ends[long_end] = rng.uniform(kCrossLongMin, kCrossLongMax);
            ends[1 - long_end] = rng.uniform(kCrossShortMin, kCrossLongMax);
        }
        const double half = rng.uniform(kCrossHalfWidthMin, kCrossHalfWidthMax) * radius;
        const Point a{through_x - ends[0] * radius * c, through_y - ends[0] * radius * s};
        const Point b{through_x + ends[1] * radius * c, through_y + ends[1] * radius * s};
        detail::paint_sdf(
            page, g, RefBox{bubble.x - box, bubble.y - box, bubble.x + box, bubble.y + box}, kPencilEdge,
            [&](double x, double y) { return detail::sdf_capsule(x, y, a.x, a.y, b.x, b.y, half); },
            grained(level, kDarkGrain, seed));
    }
}

// A stroke from a to b whose half width thins from `half` in the middle to
// kStrokeEndWidth of it at the ends.
double sdf_tapered(double x, double y, Point a, Point b, double half) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length2 = dx * dx + dy * dy;
    const double t = length2 > 0.0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / length2, 0.0, 1.0) : 0.0;
    const double from_middle = std::abs(2.0 * t - 1.0);
    const double width = half * (1.0 - (1.0 - kStrokeEndWidth) * from_middle * from_middle);
    return std::hypot(x - a.x - t * dx, y - a.y - t * dy) - width;
}

void draw_varied_cross(RgbImage& page, const PageGeometry& g, Rng& rng, const omr::Bubble& bubble, double radius,
                       std::uint64_t seed) {
    const std::size_t reach = rng.below(3);  // 0: overshoot, 1: on the ring, 2: just short of it
    const double fill_share = rng.uniform(kVariedFillMin, reach == 2 ? kShortFillMax : kVariedFillMax);
    const double fill_level = rng.below(2) == 0 ? kVariedFillDark + rng.uniform(0.0, 30.0)
                                                : kVariedFillLight + rng.uniform(-20.0, 20.0);
    draw_blob(page, g, make_blob(rng, bubble, radius, fill_share), kPencilEdge, fill_level, kDarkGrain, seed);
    const bool pen = rng.below(2) == 0;
    const double level = pen ? rng.uniform(kPenDarkest, kPenLightest) : rng.uniform(kCrossPencilDarkest, kCrossPencilLightest);
    const double first = rng.uniform(0.0, std::numbers::pi);
    const double second = first + std::numbers::pi / 2.0 + rng.uniform(-kVariedCrossSpread, kVariedCrossSpread);
    const double through_x = bubble.x + rng.uniform(-kVariedCrossOffCentre, kVariedCrossOffCentre) * radius;
    const double through_y = bubble.y + rng.uniform(-kVariedCrossOffCentre, kVariedCrossOffCentre) * radius;
    const double box = (kOvershootMax + kVariedCrossOffCentre + kPencilHalfWidthMax) * radius + kPencilEdge;
    for (const double angle : {first, second}) {
        const double c = std::cos(angle), s = std::sin(angle);
        double ends[2];
        for (double& end : ends) {
            // Along the stroke from its point nearest the bubble's middle.
            switch (reach) {
                case 0: end = rng.uniform(kOvershootMin, kOvershootMax); break;
                case 1: end = rng.uniform(kOnRingMin, kOnRingMax); break;
                default: end = rng.uniform(std::min(kShortMax, fill_share + kShortPastFill), kShortMax); break;
            }
        }
        const double along = ((through_x - bubble.x) * c + (through_y - bubble.y) * s) / radius;
        const double across_x = through_x - along * radius * c, across_y = through_y - along * radius * s;
        const Point a{across_x - ends[0] * radius * c, across_y - ends[0] * radius * s};
        const Point b{across_x + ends[1] * radius * c, across_y + ends[1] * radius * s};
        const double half = (pen ? rng.uniform(kPenHalfWidthMin, kPenHalfWidthMax)
                                 : rng.uniform(kPencilHalfWidthMin, kPencilHalfWidthMax)) *
                            radius;
        const double stroke_level = std::min(255.0, level + rng.uniform(-10.0, 10.0));
        detail::paint_sdf(
            page, g, RefBox{bubble.x - box, bubble.y - box, bubble.x + box, bubble.y + box}, pen ? 1.0 : kPencilEdge,
            [&](double x, double y) { return sdf_tapered(x, y, a, b, half); },
            grained(stroke_level, pen ? kPenGrain : kDarkGrain, detail::hash_combine(seed, angle > first ? 2 : 1)));
    }
}

void draw_varied_half_erased(RgbImage& page, const PageGeometry& g, Rng& rng, const omr::Bubble& bubble,
                             double radius, double pencil, std::uint64_t seed) {
    // The trace keeps a share of the ink of the part kept, as it keeps of dark pencil.
    const double trace_share = (255.0 - rng.uniform(kTraceDarkest, kTraceLightest)) / (255.0 - kDarkPencil);
    const double eraser_edge = rng.uniform(kEraserEdgeMin, kEraserEdgeMax);
    const Blob blob = make_blob(rng, bubble, radius, rng.uniform(kFullMin, kFullMax));
    const double angle = rng.uniform(0.0, 2.0 * std::numbers::pi);
    const double c = std::cos(angle), s = std::sin(angle);
    const double offset = rng.uniform(-kEraserEdgeOff, kEraserEdgeOff) * radius;
    const double kept = rng.below(kLightKeptOneIn) == 0 ? rng.uniform(kLightKeptMin, kLightKeptMax)
                                                         : pencil + rng.uniform(0.0, kKeptLighter) *
                                                                        (255.0 - pencil) / (255.0 - kDarkPencil);
    const double ragged = rng.uniform(0.0, kRaggedMost) * radius;
    const double waves = rng.uniform(kRaggedWavesMin, kRaggedWavesMax) / radius;
    const double ragged_phase = rng.uniform(0.0, 2.0 * std::numbers::pi);
    const double rub = rng.uniform(0.0, std::numbers::pi);
    const double streaks_apart = rng.uniform(kStreakApartMin, kStreakApartMax) * radius;
    const double streak = rng.uniform(0.0, kStreakMost);
    const double streak_phase = rng.uniform(0.0, 2.0 * std::numbers::pi);
    const double cx = bubble.x, cy = bubble.y;
    const double rub_c = std::cos(rub), rub_s = std::sin(rub);
    const double trace = 255.0 - trace_share * (255.0 - kept);
    const auto trace_ink = [&](std::uint32_t x, std::uint32_t y) {
        const Point ref = to_reference(g, {static_cast<double>(x), static_cast<double>(y)});
        const double across_rub = (ref.x - cx) * -rub_s + (ref.y - cy) * rub_c;
        return gray_ink(trace + streak * std::sin(2.0 * std::numbers::pi * across_rub / streaks_apart + streak_phase) +
                        kErasureGrain * detail::grain(seed, x, y));
    };
    detail::paint_sdf(page, g, blob.box(), kErasureEdge, [&](double x, double y) { return blob.sdf(x, y); }, trace_ink);
    detail::paint_sdf(
        page, g, RefBox{cx - radius, cy - radius, cx + radius, cy + radius}, eraser_edge,
        [&](double x, double y) {
            const double along_edge = -(x - cx) * s + (y - cy) * c;
            const double edge = offset + ragged * std::sin(waves * along_edge + ragged_phase);
            return std::max(blob.sdf(x, y), (x - cx) * c + (y - cy) * s - edge);
        },
        grained(kept, kDarkGrain, seed));
}

// Two pencil strokes a-b and b-e of half width `half`, within `size` of the
// centre: a tick's, a hook's or (with e at b) a slash's.
template <typename Ink>
void paint_two_strokes(RgbImage& page, const PageGeometry& g, Point centre, double size, double half,
                       std::array<Point, 3> stroke, Ink ink) {
    const auto& [a, b, e] = stroke;
    const double box = 1.0 * size + half + kPencilEdge;
    detail::paint_sdf(
        page, g, RefBox{centre.x - box, centre.y - box, centre.x + box, centre.y + box}, kPencilEdge,
        [&](double x, double y) {
            return std::min(detail::sdf_capsule(x, y, a.x, a.y, b.x, b.y, half),
                            detail::sdf_capsule(x, y, b.x, b.y, e.x, e.y, half));
        },
        ink);
}

// A tick alone in a bubble: a short stroke down to the bottom of the tick and
// a long one up and to the right, slightly turned.
void draw_tick(RgbImage& page, const PageGeometry& g, Rng& rng, const omr::Bubble& bubble, double radius,
               std::uint64_t seed) {
    const double size = rng.uniform(kTickMinSize, kTickMaxSize) * radius;
    const double tilt = rng.uniform(-0.3, 0.3);
    const double tc = std::cos(tilt), ts = std::sin(tilt);
    const double cx = bubble.x + rng.uniform(-kJitter, kJitter) * radius;
    const double cy = bubble.y + rng.uniform(-kJitter, kJitter) * radius;
    auto at = [&](double u, double v) { return Point{cx + (u * tc - v * ts) * size, cy + (u * ts + v * tc) * size}; };
    const Point a = at(-0.5, 0.0), b = at(-0.15, 0.4), e = at(0.6, -0.6);
    const double half = rng.uniform(kTickHalfWidthMin, kTickHalfWidthMax) * radius;
    paint_two_strokes(page, g, {cx, cy}, size, half, {a, b, e},
                      grained(rng.uniform(kCrossDarkest, kCrossLightest), kDarkGrain, seed));
}

// A shift off the bubble's middle, in any direction, for a lone mark that
// reaches `reach` (share of the radius) from its own middle.
Point off_centre(Rng& rng, double radius, double reach) {
    const double most = std::clamp(kLoneMarkReach - reach, 0.0, kLoneMarkOffCentre);
    const double distance = rng.uniform(0.0, most) * radius;
    const double angle = rng.uniform(0.0, 2.0 * std::numbers::pi);
    return {distance * std::cos(angle), distance * std::sin(angle)};
}

// A tick of any of the shapes, angles and pressures above, alone in a bubble.
void draw_varied_tick(RgbImage& page, const PageGeometry& g, Rng& rng, const omr::Bubble& bubble, double radius,
                      std::uint64_t seed) {
    const double size = rng.uniform(kVariedTickMinSize, kVariedTickMaxSize) * radius;
    const double turn = rng.uniform(-kVariedTickTurn, kVariedTickTurn);
    const double mirror = rng.below(2) == 0 ? 1.0 : -1.0;
    const double tc = std::cos(turn), ts = std::sin(turn);
    const Point off = off_centre(rng, radius, 0.6 * size / radius);
    const double cx = bubble.x + rng.uniform(-kJitter, kJitter) * radius + off.x;
    const double cy = bubble.y + rng.uniform(-kJitter, kJitter) * radius + off.y;
    auto at = [&](double u, double v) {
        u *= mirror;
        return Point{cx + (u * tc - v * ts) * size, cy + (u * ts + v * tc) * size};
    };
    Point a = at(-0.5, 0.0), b = at(-0.15, 0.4), e = at(0.6, -0.6);
    switch (rng.below(3)) {
        case 0: break;  // a check: short stroke down, long stroke up
        case 1:         // a hook: the long stroke down, a short flick up
            a = at(-0.4, -0.6), b = at(0.2, 0.4), e = at(0.5, 0.1);
            break;
        default:  // a slash: one stroke across
            a = at(-0.55, 0.45), b = at(0.55, -0.45), e = b;
            break;
    }
    const double half = rng.uniform(kVariedTickHalfWidthMin, kTickHalfWidthMax) * radius;
    paint_two_strokes(page, g, {cx, cy}, size, half, {a, b, e},
                      grained(rng.uniform(kPressureDarkest, kPressureLightest), kDarkGrain, seed));
}

void draw_stray(RgbImage& page, const PageGeometry& g, Rng& rng, Point at, double radius) {
    const auto ink = [](std::uint32_t, std::uint32_t) { return gray_ink(kStrayPencil); };
    if (rng.below(2) == 0) {
        const double r = kStrayDot * radius;
        detail::paint_sdf(
            page, g, RefBox{at.x - r, at.y - r, at.x + r, at.y + r}, 1.0,
            [&](double x, double y) { return detail::sdf_circle(x, y, at.x, at.y, r); }, ink);
        return;
    }
    const double angle = rng.uniform(-0.5, 0.5);
    const double half = kStrayStroke * radius / 2.0;
    const Point a{at.x - half * std::cos(angle), at.y - half * std::sin(angle)};
    const Point b{at.x + half * std::cos(angle), at.y + half * std::sin(angle)};
    const double reach = half + kStrayHalfWidth;
    detail::paint_sdf(
        page, g, RefBox{at.x - reach, at.y - reach, at.x + reach, at.y + reach}, 1.0,
        [&](double x, double y) { return detail::sdf_capsule(x, y, a.x, a.y, b.x, b.y, kStrayHalfWidth); }, ink);
}

std::uint64_t mark_seed(std::uint64_t seed, const FillMark& mark) {
    std::uint64_t h = detail::hash_combine(seed, mark.field);
    h = detail::hash_combine(h, mark.bubble);
    return detail::hash_combine(h, static_cast<std::uint64_t>(mark.style));
}

}  // namespace

namespace detail {

Point stray_anchor(const omr::Template& tmpl, std::size_t field_index, std::size_t bubble_index) {
    const omr::Field& field = tmpl.fields[field_index];
    const omr::Bubble& bubble = field.bubbles[bubble_index];
    double dx = 0.0, dy = 0.0;
    for (const omr::Bubble& other : field.bubbles) {
        if (other.row == bubble.row && (other.col == bubble.col + 1 || other.col + 1 == bubble.col) && dx == 0.0)
            dx = std::abs(static_cast<double>(other.x) - bubble.x);
        if (other.col == bubble.col && (other.row == bubble.row + 1 || other.row + 1 == bubble.row) && dy == 0.0)
            dy = std::abs(static_cast<double>(other.y) - bubble.y);
    }
    const double lone = kLoneSpacing * tmpl.radius;
    if (dx == 0.0) dx = lone;
    if (dy == 0.0) dy = lone;
    return {bubble.x + dx / 2.0, bubble.y + dy / 2.0};
}

void draw_mark(RgbImage& page, const PageGeometry& g, const omr::Template& tmpl, const FillMark& mark,
               std::uint64_t seed, double pencil) {
    if (pencil <= 0.0) pencil = kDarkPencil;
    if (mark.field >= tmpl.fields.size() || mark.bubble >= tmpl.fields[mark.field].bubbles.size()) return;
    const omr::Bubble& bubble = tmpl.fields[mark.field].bubbles[mark.bubble];
    const double radius = tmpl.radius;
    const std::uint64_t own = mark_seed(seed, mark);
    Rng rng(own);
    switch (mark.style) {
        case MarkStyle::Full:
            draw_blob(page, g, make_blob(rng, bubble, radius, rng.uniform(kFullMin, kFullMax)), kPencilEdge,
                      pencil, kDarkGrain, own);
            break;
        case MarkStyle::Partial:
            draw_partial(page, g, rng, bubble, radius, own);
            break;
        case MarkStyle::LightPencil:
            draw_blob(page, g, make_blob(rng, bubble, radius, rng.uniform(kFullMin, kFullMax)), kPencilEdge,
                      kLightPencil, kLightGrain, own);
            break;
        case MarkStyle::Erasure:
            draw_blob(page, g, make_blob(rng, bubble, radius, 0.95), kErasureEdge, kErasureResidue, kErasureGrain, own);
            break;
        case MarkStyle::Stray:
            draw_stray(page, g, rng, stray_anchor(tmpl, mark.field, mark.bubble), radius);
            break;
        case MarkStyle::Dot:
            draw_blob(page, g, make_blob(rng, bubble, radius, rng.uniform(kDotMin, kDotMax)), kPencilEdge, pencil,
                      kDarkGrain, own);
            break;
        case MarkStyle::HalfErased:
            draw_blob(page, g, make_blob(rng, bubble, radius, 0.95), kErasureEdge, kErasureResidue, kErasureGrain, own);
            draw_half(page, g, rng, bubble, radius, rng.uniform(0.0, 2.0 * std::numbers::pi), pencil, own);
            break;
        case MarkStyle::CrossedOut:
            draw_crossed_out(page, g, rng, bubble, radius, pencil, own);
            break;
        case MarkStyle::Tick:
            draw_tick(page, g, rng, bubble, radius, own);
            break;
        case MarkStyle::SmallDot: {
            const double share = rng.uniform(kSmallDotMin, kSmallDotMax);
            Blob blob = make_blob(rng, bubble, radius, share);
            const double level = rng.uniform(kPressureDarkest, kPressureLightest);
            const Point off = off_centre(rng, radius, share);
            blob.cx += off.x;
            blob.cy += off.y;
            draw_blob(page, g, blob, kPencilEdge, level, kDarkGrain, own);
            break;
        }
        case MarkStyle::VariedTick:
            draw_varied_tick(page, g, rng, bubble, radius, own);
            break;
        case MarkStyle::VariedCross:
            draw_varied_cross(page, g, rng, bubble, radius, own);
            break;
        case MarkStyle::VariedHalfErased:
            draw_varied_half_erased(page, g, rng, bubble, radius, pencil, own);
            break;
    }
}

}  // namespace detail

namespace {

enum class Role {
    Full, Blank, Double, Partial, Light, Dot, HalfErased, CrossedOut, LoneCrossedOut, Tick, SmallDot, VariedTick,
    VariedCross, VariedHalfErased
};

struct CellSlot {
    std::size_t field = 0;
    std::vector<std::size_t> bubbles;  // indices into the field's bubbles
    std::size_t chosen = 0;            // the bubble the answer goes to
    Role role = Role::Full;
    bool erased = false;
};

std::vector<CellSlot> cell_slots(const omr::Template& tmpl) {
    std::vector<CellSlot> slots;
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        const omr::Field& field = tmpl.fields[f];
        const std::uint64_t cells = omr::cell_count(field);
        std::vector<CellSlot> own(static_cast<std::size_t>(cells));
        for (std::size_t b = 0; b < field.bubbles.size(); ++b) {
            const std::uint64_t cell = omr::cell_of(field, field.bubbles[b]);
            if (cell < cells) own[static_cast<std::size_t>(cell)].bubbles.push_back(b);
        }
        for (CellSlot& slot : own) {
            if (slot.bubbles.empty()) continue;
            slot.field = f;
            slots.push_back(std::move(slot));
        }
    }
    return slots;
}

// Another bubble of the cell than the chosen one; the cell holds at least two.
std::size_t other_bubble(Rng& rng, const CellSlot& slot) {
    const std::size_t pick = rng.below(slot.bubbles.size() - 1);
    const std::size_t at = pick >= slot.chosen ? pick + 1 : pick;
    return slot.bubbles[at];
}

}  // namespace

SheetFill make_fill(const omr::FormPackage& form, const FillPattern& pattern) {
    Rng rng(pattern.seed);
    std::vector<CellSlot> slots = cell_slots(form.template_);
    for (CellSlot& slot : slots) slot.chosen = rng.below(slot.bubbles.size());

    // A seeded shuffle decides which cells get which role.
    std::vector<std::size_t> order(slots.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (std::size_t i = order.size(); i > 1; --i) std::swap(order[i - 1], order[rng.below(i)]);

    // Roles are dealt in this order, each to as many cells as the pattern
    // asks; a role that marks a second bubble needs a cell of two or more.
    struct Quota {
        int left;
        Role role;
        bool needs_two_bubbles;
    };
    Quota quotas[] = {
        {pattern.blank_cells, Role::Blank, false}, {pattern.double_marks, Role::Double, true},
        {pattern.partial, Role::Partial, false},   {pattern.light, Role::Light, false},
        {pattern.dots, Role::Dot, false},          {pattern.half_erased, Role::HalfErased, false},
        {pattern.crossed_out, Role::CrossedOut, true},
        {pattern.lone_crossed_out, Role::LoneCrossedOut, false},
        {pattern.ticks, Role::Tick, false},
        {pattern.small_dots, Role::SmallDot, false},
        {pattern.varied_ticks, Role::VariedTick, false},
        {pattern.varied_crosses, Role::VariedCross, false},
        {pattern.varied_half_erased, Role::VariedHalfErased, false},
    };
    // With every_field, the first cell of each field in the shuffled order
    // comes first and takes a role that marks it.
    std::vector<bool> front(slots.size(), false);
    if (pattern.every_field) {
        std::vector<bool> seen(form.template_.fields.size(), false);
        for (const std::size_t i : order) {
            if (seen[slots[i].field]) continue;
            seen[slots[i].field] = true;
            front[i] = true;
        }
        std::stable_partition(order.begin(), order.end(), [&](std::size_t i) { return front[i]; });
    }
    for (const std::size_t i : order) {
        CellSlot& slot = slots[i];
        if (!pattern.light_field.empty() && form.template_.fields[slot.field].name == pattern.light_field) {
            slot.role = Role::Light;
            continue;
        }
        for (Quota& quota : quotas) {
            if (quota.left <= 0 || (quota.needs_two_bubbles && slot.bubbles.size() < 2)) continue;
            if (front[i] && quota.role == Role::Blank) continue;
            slot.role = quota.role;
            --quota.left;
            break;
        }
    }

    SheetFill fill;
    fill.seed = detail::hash_combine(pattern.seed, 0x5EED);
    fill.pencil = pattern.pencil;
    auto add = [&](const CellSlot& slot, std::size_t bubble, MarkStyle style) {
        fill.marks.push_back({slot.field, bubble, style});
    };
    for (const CellSlot& slot : slots) {
        const std::size_t chosen = slot.bubbles[slot.chosen];
        switch (slot.role) {
            case Role::Full: add(slot, chosen, MarkStyle::Full); break;
            case Role::Blank: break;
            case Role::Double:
                add(slot, chosen, MarkStyle::Full);
                add(slot, other_bubble(rng, slot), MarkStyle::Full);
                break;
            case Role::Partial: add(slot, chosen, MarkStyle::Partial); break;
            case Role::Light: add(slot, chosen, MarkStyle::LightPencil); break;
            case Role::Dot: add(slot, chosen, MarkStyle::Dot); break;
            case Role::HalfErased: add(slot, chosen, MarkStyle::HalfErased); break;
            case Role::CrossedOut:
                add(slot, chosen, MarkStyle::Full);
                add(slot, other_bubble(rng, slot), MarkStyle::CrossedOut);
                break;
            case Role::LoneCrossedOut: add(slot, chosen, MarkStyle::CrossedOut); break;
            case Role::Tick: add(slot, chosen, MarkStyle::Tick); break;
            case Role::SmallDot: add(slot, chosen, MarkStyle::SmallDot); break;
            case Role::VariedTick: add(slot, chosen, MarkStyle::VariedTick); break;
            case Role::VariedCross: add(slot, chosen, MarkStyle::VariedCross); break;
            case Role::VariedHalfErased: add(slot, chosen, MarkStyle::VariedHalfErased); break;
        }
    }

    // Erasures: a changed answer beside a full mark, then an answer erased from a blank cell, in turn.
    for (int e = 0; e < pattern.erasures; ++e) {
        const Role wanted = e % 2 == 0 ? Role::Full : Role::Blank;
        for (const std::size_t i : order) {
            CellSlot& slot = slots[i];
            if (slot.erased || slot.role != wanted) continue;
            if (wanted == Role::Full && slot.bubbles.size() < 2) continue;
            slot.erased = true;
            const std::size_t bubble =
                wanted == Role::Full ? other_bubble(rng, slot) : slot.bubbles[rng.below(slot.bubbles.size())];
            add(slot, bubble, MarkStyle::Erasure);
            break;
        }
    }

    for (int s = 0; s < pattern.strays && !slots.empty(); ++s) {
        const CellSlot& slot = slots[rng.below(slots.size())];
        add(slot, slot.bubbles[rng.below(slot.bubbles.size())], MarkStyle::Stray);
    }
    return fill;
}

}  // namespace kavrin::kit
