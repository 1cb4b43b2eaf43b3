#include "omr/mark_shape.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kavrin::omr {
namespace {

// A bubble drawn on its own: paper, optionally a printed ring and letter as
// a dark copy prints them, and a pencil mark given by its inside test in
// shares of the radius, relative to the ring's centre.
struct Drawn {
    std::uint8_t paper = 255;        // red channel of the paper
    bool dark_print = false;         // ring and letter near black
    std::uint8_t pencil = 58;        // red channel of the pencil
    std::uint8_t rest = 255;         // red channel of what is inside `faint` but not `mark`
    std::function<bool(double, double)> mark;
    std::function<bool(double, double)> faint = [](double, double) { return false; };
    // Centre distance (shares of the radius) of the rings printed left,
    // right, above and below, in the same print; 0: none.
    double pitch = 0.0;
};

constexpr std::uint8_t kPrint = 40;

RgbImage draw(const Drawn& d, float radius, float cx, float cy) {
    const auto size = static_cast<std::uint32_t>(std::ceil(8.0f * radius));
    RgbImage page(size, size, d.paper);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const double u = (static_cast<double>(x) - cx) / radius, v = (static_cast<double>(y) - cy) / radius;
            const double r = std::hypot(u, v);
            std::uint8_t red = d.paper;
            if (d.dark_print && ((r >= 1.0 && r <= 1.0 + 1.5 / radius) || (std::abs(u) < 0.08 && std::abs(v) < 0.35)))
                red = kPrint;
            if (d.dark_print && d.pitch > 0.0)
                for (const auto& [nu, nv] : {std::pair{d.pitch, 0.0}, {-d.pitch, 0.0}, {0.0, d.pitch}, {0.0, -d.pitch}}) {
                    const double rn = std::hypot(u - nu, v - nv);
                    if (rn >= 1.0 && rn <= 1.0 + 1.5 / radius) red = kPrint;
                }
            if (d.faint(u, v)) red = std::min(red, d.rest);
            if (d.mark(u, v)) red = std::min(red, d.pencil);
            std::uint8_t* p = page.at(x, y);
            p[0] = red;
            p[1] = red;
            p[2] = red;
        }
    return page;
}

bool disc(double u, double v, double cu, double cv, double r) { return std::hypot(u - cu, v - cv) <= r; }

double capsule(double u, double v, double au, double av, double bu, double bv) {
    const double du = bu - au, dv = bv - av;
    const double t = std::clamp(((u - au) * du + (v - av) * dv) / (du * du + dv * dv), 0.0, 1.0);
    return std::hypot(u - au - t * du, v - av - t * dv);
}

struct ShapeCase {
    const char* name;
    Drawn drawn;
    float placed_off = 0.0f;  // the placement's distance right of the ring's centre, shares of the radius
    bool filled;
};

class MarkShapeCase : public ::testing::TestWithParam<float> {};

TEST_P(MarkShapeCase, OnlyAFilledDiscIsOne) {
    const float radius = GetParam();
    const auto full = [](double u, double v) { return disc(u, v, 0.03, -0.02, 0.85); };
    const ShapeCase cases[] = {
        {"full mark", {.mark = full}, 0.0f, true},
        {"full mark in a dark print", {.dark_print = true, .mark = full}, 0.0f, true},
        {"smaller full mark", {.mark = [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.8); }}, 0.0f, true},
        // The ring the placement followed was lost in the print.
        {"full mark off the placement", {.mark = full}, 0.5f, true},
        {"light pencil on grey paper", {.paper = 214, .pencil = 150, .mark = full}, 0.0f, true},
        {"half disc", {.mark = [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.9) && u < 0.05; }}, 0.0f, false},
        {"half disc in a dark print",
         {.dark_print = true, .mark = [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.9) && v > -0.05; }},
         0.0f, false},
        {"half disc off the placement",
         {.mark = [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.9) && u < 0.0; }}, 0.5f, false},
        {"tick",
         {.mark = [](double u, double v) {
              return std::min(capsule(u, v, -0.45, 0.0, -0.1, 0.45), capsule(u, v, -0.1, 0.45, 0.55, -0.5)) <= 0.18;
          }},
         0.0f, false},
        {"narrow smudge",
         {.mark = [](double u, double v) { return std::hypot(u / 0.8, v / 0.35) <= 1.0; }}, 0.0f, false},
        {"small dot", {.mark = [](double u, double v) { return disc(u, v, 0.1, 0.1, 0.35); }}, 0.0f, false},
        // An eraser took half of a full mark down to a grey trace.
        {"half-erased mark",
         {.rest = 225, .mark = [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.85) && u + v < 0.0; },
          .faint = full},
         0.0f, false},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at radius " + std::to_string(radius));
        const float cx = 4.0f * radius, cy = 4.0f * radius;
        const RgbImage page = draw(c.drawn, radius, cx, cy);
        const MarkShape shape = MarkJudge(radius).shape(page.view(), cx + c.placed_off * radius, cy);
        EXPECT_EQ(filled_disc(shape), c.filled) << "cover " << shape.cover << ", least sector " << shape.least_sector;
    }
}

// Bubble radii on the page at 150, 200 and 300 dpi and a large publisher form's.
INSTANTIATE_TEST_SUITE_P(Radii, MarkShapeCase, ::testing::Values(7.5f, 10.0f, 15.0f, 24.0f));

// A stroke of a pen from (au, av) to (bu, bv), shares of the radius, this wide on each side.
std::function<bool(double, double)> stroke(double au, double av, double bu, double bv, double half) {
    return [=](double u, double v) { return capsule(u, v, au, av, bu, bv) <= half; };
}

struct CrossCase {
    const char* name;
    Drawn drawn;
    bool answer;  // a person reads it as the bubble's answer
};

class CrossedOutCase : public ::testing::TestWithParam<float> {};

// Each case drawn alone on its page: a filled disc whose answer is as a
// person reads it.
void expect_cross_answers(std::span<const CrossCase> cases, float radius) {
    for (const CrossCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at radius " + std::to_string(radius));
        const float cx = 4.0f * radius, cy = 4.0f * radius;
        const RgbImage page = draw(c.drawn, radius, cx, cy);
        const MarkShape shape = MarkJudge(radius).shape(page.view(), cx, cy);
        EXPECT_TRUE(filled_disc(shape)) << "cover " << shape.cover << ", least sector " << shape.least_sector;
        EXPECT_EQ(answer_mark(shape), c.answer)
            << "struck through " << shape.struck_through << ", stroke across " << shape.stroke_across
            << ", strokes crossing " << shape.strokes_crossing;
    }
}

TEST_P(CrossedOutCase, AFillCrossedOutIsNoAnswer) {
    const float radius = GetParam();
    const auto full = [](double u, double v) { return disc(u, v, 0.03, -0.02, 0.85); };
    const auto small = [](double u, double v) { return disc(u, v, 0.03, -0.02, 0.78); };
    const auto with = [](auto a, auto b) { return [=](double u, double v) { return a(u, v) || b(u, v); }; };
    const auto both = [&](auto a, auto b, auto c) { return with(with(a, b), c); };
    const CrossCase cases[] = {
        {"full mark", {.mark = full}, true},
        // Rings of the grid's neighbours nearly touch the fill's own on a dark copy.
        {"full mark among near dark rings", {.dark_print = true, .mark = full, .pitch = 2.1}, true},
        {"light pencil among near dark rings", {.dark_print = true, .pencil = 170, .mark = full, .pitch = 2.1}, true},
        // A full mark that spills over its ring on one side is still an answer.
        {"full mark spilling over one side", {.mark = with(full, [](double u, double v) { return disc(u, v, 0.3, 0.2, 0.95); })},
         true},
        {"wide X", {.mark = both(full, stroke(-1.1, -1.1, 1.0, 1.0, 0.1), stroke(-1.0, 1.05, 1.1, -1.0, 0.1))}, false},
        {"X of pen strokes at a narrow angle",
         {.pencil = 30, .mark = both(full, stroke(-1.35, -0.6, 1.3, 0.55, 0.1), stroke(-1.2, 0.75, 1.3, -0.8, 0.1))},
         false},
        // Each stroke leaves the bubble on one side only.
        {"X whose strokes stop inside the ring on one side",
         {.mark = both(full, stroke(-0.6, -0.6, 1.0, 1.0, 0.12), stroke(-0.95, 0.95, 0.55, -0.55, 0.12))}, false},
        {"X on a dark copy among near rings",
         {.dark_print = true, .mark = both(full, stroke(-1.05, -1.05, 1.05, 1.05, 0.1), stroke(-1.05, 1.05, 1.05, -1.05, 0.1)),
          .pitch = 2.1},
         false},
        {"single stroke through the fill", {.mark = with(full, stroke(-1.2, 0.9, 1.2, -0.9, 0.1))}, false},
        // An X as dark as the fill in a ring the red channel does not show:
        // each stroke leaves the fill once, one far past the ring, the other
        // only onto it a quarter turn away.
        {"X leaving the fill once each, one stroke only onto the ring",
         {.mark = both(full, stroke(-0.45, -0.15, 1.4, 0.5, 0.1), stroke(0.2, -0.45, -0.35, 1.05, 0.1))}, false},
        {"+ leaving the fill once each, one stroke only onto the ring",
         {.mark = both(full, stroke(-0.5, 0.05, 1.5, 0.05, 0.1), stroke(0.05, 0.5, 0.05, -1.08, 0.1))}, false},
        // A fill with one stroke running out of it is no cross.
        {"full mark with one stroke out past the ring", {.mark = with(full, stroke(0.0, 0.0, 1.45, 0.5, 0.1))}, true},
        // Rows so tight that rays stop half-way to the bubbles beside, short
        // of where a stroke's end is judged: a stroke along the row runs in
        // ink up to there, a fill alone leaves paper.
        {"full mark in a tight row", {.mark = full, .pitch = 2.3}, true},
        {"full mark in a tight row of dark rings", {.dark_print = true, .mark = full, .pitch = 2.3}, true},
        {"light pencil in a tight row of dark rings", {.dark_print = true, .pencil = 170, .mark = full, .pitch = 2.3}, true},
        {"X with one end along a tight row and one past the ring aslant, the others inside",
         {.mark = both(full, stroke(-0.5, 0.0, 1.3, 0.0, 0.1), stroke(-0.4, 0.4, 1.06, -1.06, 0.1)), .pitch = 2.3}, false},
        {"single stroke along a tight row", {.mark = with(full, stroke(-1.3, 0.0, 1.3, 0.0, 0.08)), .pitch = 2.3}, false},
        // A fill that leaves paper inside its ring, whose pixels bridge the
        // gap to the ring here and there at the smaller radii.
        {"small fill inside a dark ring", {.dark_print = true, .mark = small}, true},
    };
    for (const CrossCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at radius " + std::to_string(radius));
        const float cx = 4.0f * radius, cy = 4.0f * radius;
        const RgbImage page = draw(c.drawn, radius, cx, cy);
        std::vector<PointF> around;
        if (c.drawn.pitch > 0.0) {
            const auto step = static_cast<float>(c.drawn.pitch) * radius;
            around = {{cx - step, cy}, {cx + step, cy}, {cx, cy - step}, {cx, cy + step}};
        }
        const MarkShape shape = MarkJudge(radius).shape(page.view(), cx, cy, around);
        EXPECT_TRUE(filled_disc(shape)) << "cover " << shape.cover << ", least sector " << shape.least_sector;
        EXPECT_EQ(answer_mark(shape), c.answer);
    }
}

// Strokes of a pen drawn thin or pressed lightly, whose arms past a dark
// fill a low resolution's blur leaves fainter than half the fill's ink: the
// fill is drawn in `pencil` over `mark`, the arms in `rest` over `faint`
// (under the fill they are lost in it). A ring printed pink shows nothing
// on the red channel; one printed grey falls on the scan's pixels unevenly.
TEST_P(CrossedOutCase, FaintArmsOutOfADarkFillCrossItOut) {
    const float radius = GetParam();
    const auto full = [](double u, double v) { return disc(u, v, 0.03, -0.02, 0.85); };
    const auto with = [](auto a, auto b) { return [=](double u, double v) { return a(u, v) || b(u, v); }; };
    // An X as a hand draws it, its strokes a little off the diagonals.
    const auto x_ending_at = [&](double end, double half) {
        const double c = end * std::cos(0.7), s = end * std::sin(0.7);
        return with(stroke(-c, -s, c, s, half), stroke(-s, c, s, -c, half));
    };
    const auto patchy_grey_ring = [radius](double u, double v) {
        const double r = std::hypot(u, v);
        return r >= 1.0 && r <= 1.0 + 1.5 / radius && std::sin(8.0 * std::atan2(v, u)) > 0.0;
    };
    const CrossCase cases[] = {
        {"full mark in a pink ring", {.mark = full}, true},
        {"full mark in a grey ring printed unevenly", {.rest = 150, .mark = full, .faint = patchy_grey_ring}, true},
        {"faint pen X ending just past a pink ring", {.rest = 170, .mark = full, .faint = x_ending_at(1.2, 0.1)}, false},
        {"faint pen X overshooting a pink ring", {.rest = 170, .mark = full, .faint = x_ending_at(1.5, 0.1)}, false},
        {"faint pen + ending just past a pink ring",
         {.rest = 170, .mark = full, .faint = with(stroke(-1.2, 0.05, 1.2, 0.05, 0.09), stroke(0.0, -1.2, 0.0, 1.2, 0.09))},
         false},
        // One stroke's end alone leaves the fill: no line through it, no X.
        {"faint pen stroke from the middle out on one side",
         {.rest = 170, .mark = full, .faint = stroke(0.0, 0.0, 1.5, 0.2, 0.09)}, true},
    };
    expect_cross_answers(cases, radius);
}

// A cross as dark as the fill, on a copy whose ring is light grey, stopping
// on the ring: no seam shows in the fill, only the strokes' stubs between the
// fill and the ring, darker on the ring than the ring's print. A fill that
// touches its ring, or spills over it on one side, darkens no narrow part of it.
TEST_P(CrossedOutCase, StubsOfACrossOnALightRingCrossItOut) {
    const float radius = GetParam();
    const auto fill = [](double u, double v) { return disc(u, v, 0.05, 0.03, 0.86); };
    const auto with = [](auto a, auto b) { return [=](double u, double v) { return a(u, v) || b(u, v); }; };
    const auto grey_ring = [radius](double u, double v) {
        const double r = std::hypot(u, v);
        return r >= 0.97 && r <= 0.97 + 2.0 / radius;
    };
    // Strokes through (0.05, 0.03) at `angle` and a right angle to it, each end `end` from there.
    const auto cross_ending_at = [&](double angle, double end, double half) {
        const double c = end * std::cos(angle), s = end * std::sin(angle);
        return with(stroke(0.05 - c, 0.03 - s, 0.05 + c, 0.03 + s, half),
                    stroke(0.05 + s, 0.03 - c, 0.05 - s, 0.03 + c, half));
    };
    const CrossCase cases[] = {
        {"fill inside a grey ring", {.rest = 185, .mark = fill, .faint = grey_ring}, true},
        {"fill touching its grey ring",
         {.rest = 185, .mark = [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.98); }, .faint = grey_ring}, true},
        {"fill spilling over its grey ring on one side",
         {.rest = 185, .mark = with(fill, [](double u, double v) { return disc(u, v, 0.3, 0.2, 0.9); }), .faint = grey_ring},
         true},
        {"X as dark as the fill stopping on the grey ring",
         {.rest = 185, .mark = with(fill, cross_ending_at(0.8, 1.02, 0.1)), .faint = grey_ring}, false},
        {"+ as dark as the fill stopping on the grey ring",
         {.rest = 185, .mark = with(fill, cross_ending_at(0.1, 1.02, 0.12)), .faint = grey_ring}, false},
    };
    expect_cross_answers(cases, radius);
}

INSTANTIATE_TEST_SUITE_P(Radii, CrossedOutCase, ::testing::Values(7.5f, 10.0f, 15.0f, 24.0f));

// The same in a column of grey rings whose pitch leaves little paper between
// them, at the radii of a scan at 150 dpi: a stroke's stub pointing towards
// the ring above or below runs on the own ring, where a ray along it stops
// past that ring only. The fill's edge, a pixel from its ring here and there,
// leaves no narrow part of the ring darker than its print.
TEST(CrossedOutInAColumn, StubsOfACrossTowardsTheRingsAboveAndBelowCrossItOutAtLowResolution) {
    const auto fill = [](double u, double v) { return disc(u, v, 0.05, 0.03, 0.86); };
    const auto with = [](auto a, auto b) { return [=](double u, double v) { return a(u, v) || b(u, v); }; };
    constexpr double kPitch = 2.3;
    const auto cross_ending_at = [&](double angle, double end, double half) {
        const double c = end * std::cos(angle), s = end * std::sin(angle);
        return with(stroke(0.05 - c, 0.03 - s, 0.05 + c, 0.03 + s, half),
                    stroke(0.05 + s, 0.03 - c, 0.05 - s, 0.03 + c, half));
    };
    struct Row {
        const char* name;
        std::function<bool(double, double)> mark;
        bool answer;
    };
    const Row rows[] = {
        {"fill inside its ring", fill, true},
        {"fill touching its ring", [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.98); }, true},
        {"fill spilling over its ring on one side", with(fill, [](double u, double v) { return disc(u, v, 0.3, 0.2, 0.9); }),
         true},
        {"X stopping on the ring, steep", with(fill, cross_ending_at(1.15, 1.02, 0.12)), false},
        {"+ stopping on the ring, a little turned", with(fill, cross_ending_at(1.45, 1.02, 0.12)), false},
    };
    for (const float radius : {7.5f, 10.0f}) {
        const auto grey_rings = [radius](double u, double v) {
            for (const double dv : {-kPitch, 0.0, kPitch}) {
                const double r = std::hypot(u, v - dv);
                if (r >= 0.97 && r <= 0.97 + 2.0 / radius) return true;
            }
            return false;
        };
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " at radius " + std::to_string(radius));
            const float cx = 4.0f * radius, cy = 4.0f * radius;
            const RgbImage page = draw({.rest = 185, .mark = row.mark, .faint = grey_rings}, radius, cx, cy);
            const auto step = static_cast<float>(kPitch) * radius;
            const std::vector<PointF> around = {{cx, cy - step}, {cx, cy + step}};
            const MarkShape shape = MarkJudge(radius).shape(page.view(), cx, cy, around);
            EXPECT_TRUE(filled_disc(shape)) << "cover " << shape.cover << ", least sector " << shape.least_sector;
            EXPECT_EQ(answer_mark(shape), row.answer);
        }
    }
}

// A fill in a grid whose rings the scan does not show (a colour print's),
// its neighbours left, right, above and below 2.4 radii away, at the radii of
// a scan at 150 dpi. One stroke of a cross runs far past the fill; the other
// passes a little off the middle towards a neighbour, where the rays stop:
// the ray along it leaves the fill's edge and meets the stroke's arm two
// steps farther out, and the arm runs on to where the ray stops.
TEST(CrossedOutInAGrid, AnArmTowardsANeighbourMetAtASlantCrossesOutAtLowResolution) {
    const auto fill = [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.86); };
    constexpr double kPitch = 2.4;
    const auto turned_stroke = [](double degrees, double off, double back, double on, double half) {
        const double angle = degrees * std::numbers::pi / 180.0;
        const double c = std::cos(angle), s = std::sin(angle);
        const double ou = -s * off, ov = c * off;  // the stroke's middle, off the fill's
        return stroke(ou - back * c, ov - back * s, ou + on * c, ov + on * s, half);
    };
    struct Row {
        const char* name;
        std::function<bool(double, double)> strokes;  // drawn lighter than the fill
        bool answer;
    };
    const auto none = [](double, double) { return false; };
    const auto with = [](auto a, auto b) { return [=](double u, double v) { return a(u, v) || b(u, v); }; };
    // Where the stroke leaves the fill, the blur of the fill's edge and the
    // grain of the stroke leave a step of paper-light ink between them.
    const auto broken_at_edge = [](auto strokes) {
        return [=](double u, double v) {
            const double r = std::hypot(u, v);
            return strokes(u, v) && (r < 0.87 || r > 0.97);
        };
    };
    const Row rows[] = {
        {"fill alone", none, true},
        {"fill with a short spill towards a neighbour", turned_stroke(-15.0, 0.2, 0.0, 1.05, 0.12), true},
        {"X, one arm far past, the other towards a neighbour",
         with(turned_stroke(232.0, 0.0, 0.9, 1.45, 0.08), broken_at_edge(turned_stroke(-20.0, 0.0, 0.5, 1.3, 0.08))),
         false},
        {"the same mirrored",
         with(turned_stroke(128.0, 0.0, 0.9, 1.45, 0.08), broken_at_edge(turned_stroke(200.0, 0.0, 0.5, 1.3, 0.08))),
         false},
    };
    for (const float radius : {10.0f, 11.0f}) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " at radius " + std::to_string(radius));
            const float cx = 4.0f * radius, cy = 4.0f * radius;
            const RgbImage page = draw({.pencil = 40, .rest = 110, .mark = fill, .faint = row.strokes}, radius, cx, cy);
            const auto step = static_cast<float>(kPitch) * radius;
            const std::vector<PointF> around = {{cx - step, cy}, {cx + step, cy}, {cx, cy - step}, {cx, cy + step}};
            const MarkShape shape = MarkJudge(radius).shape(page.view(), cx, cy, around);
            EXPECT_TRUE(filled_disc(shape)) << "cover " << shape.cover << ", least sector " << shape.least_sector;
            EXPECT_EQ(answer_mark(shape), row.answer) << "struck through " << shape.struck_through;
        }
    }
}

// A fill in a grid of light grey rings, at the radii of a scan at 150 dpi,
// crossed out by an X whose two lower arms alone leave it: one pressed past
// the ring as dark as the fill, the other a pencil's, fainter than half the
// fill's ink, about a quarter turn from it; the upper arms end inside the
// fill. A faint mark beside the ring beyond a gap of paper (a letter's
// print) is no arm.
TEST(CrossedOutInAGrid, ADarkArmAndAFaintOneAQuarterTurnApartCrossOutAtLowResolution) {
    constexpr double kPitch = 2.6;
    constexpr std::uint8_t kPaper = 255;
    constexpr std::uint8_t kRingGrey = 200;
    constexpr std::uint8_t kFaintPencil = 150;  // ink 105, under half the fill's 215
    constexpr std::uint8_t kPencil = 40;
    const auto fill = [](double u, double v) { return disc(u, v, 0.03, -0.02, 0.85); };
    // A stroke from the middle out to `reach` at `degrees` (turning from the right downwards).
    const auto arm = [](double degrees, double reach) {
        const double angle = degrees * std::numbers::pi / 180.0;
        return stroke(0.0, 0.0, reach * std::cos(angle), reach * std::sin(angle), 0.1);
    };
    const auto none = [](double, double) { return false; };
    struct Row {
        const char* name;
        std::function<bool(double, double)> dark;   // drawn as dark as the fill
        std::function<bool(double, double)> faint;  // drawn fainter than half its ink
        bool answer;
    };
    const Row rows[] = {
        {"fill alone", none, none, true},
        {"fill with one dark arm past the ring", arm(142.0, 1.5), none, true},
        {"fill with one faint arm past the ring", none, arm(37.0, 1.5), true},
        {"dark arm and faint arm a quarter turn apart", arm(142.0, 1.5), arm(37.0, 1.5), false},
        {"the same turned the other way", arm(40.0, 1.5), arm(140.0, 1.5), false},
        {"dark arm and a faint one that stops on the ring", arm(142.0, 1.5), arm(37.0, 1.0), true},
        {"fill with a dark stroke's end on the ring", arm(142.0, 1.1), none, true},
        {"dark arm and a faint mark beside the ring a quarter turn on", arm(142.0, 1.5),
         [](double u, double v) { return disc(u, v, 1.4 * std::cos(0.65), 1.4 * std::sin(0.65), 0.2); }, true},
    };
    for (const float radius : {7.5f, 8.5f}) {
        const float cx = 4.0f * radius, cy = 4.0f * radius;
        const auto size = static_cast<std::uint32_t>(std::ceil(8.0f * radius));
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.name) + " at radius " + std::to_string(radius));
            RgbImage page(size, size, kPaper);
            for (std::uint32_t y = 0; y < size; ++y)
                for (std::uint32_t x = 0; x < size; ++x) {
                    const double u = (static_cast<double>(x) - cx) / radius, v = (static_cast<double>(y) - cy) / radius;
                    std::uint8_t red = kPaper;
                    for (const auto& [cu, cv] : {std::pair{0.0, 0.0}, {-kPitch, 0.0}, {kPitch, 0.0}, {0.0, -kPitch}, {0.0, kPitch}}) {
                        const double r = std::hypot(u - cu, v - cv);
                        if (r >= 0.97 && r <= 0.97 + 2.0 / radius) red = kRingGrey;
                    }
                    if (row.faint(u, v)) red = kFaintPencil;
                    if (fill(u, v) || row.dark(u, v)) red = kPencil;
                    std::uint8_t* p = page.at(x, y);
                    p[0] = p[1] = p[2] = red;
                }
            const auto step = static_cast<float>(kPitch) * radius;
            const std::vector<PointF> around = {{cx - step, cy}, {cx + step, cy}, {cx, cy - step}, {cx, cy + step}};
            const MarkShape shape = MarkJudge(radius).shape(page.view(), cx, cy, around);
            EXPECT_TRUE(filled_disc(shape)) << "cover " << shape.cover << ", least sector " << shape.least_sector;
            EXPECT_EQ(answer_mark(shape), row.answer) << "struck through " << shape.struck_through;
        }
    }
}

// The ink along rays (per ray, per step outwards) of a dark fill that ends at
// step 4 on every ray, on paper: a stroke's arm stands above the rays beside
// it from the fill's end outwards, a fill's bulge or a ring does not.
TEST(ArmEnds, NarrowRidgesFromTheFillOutwards) {
    using Inks = std::array<std::array<std::uint8_t, kArmSteps>, kArmRays>;
    const auto fill_alone = [] {
        Inks inks{};
        for (auto& ray : inks)
            for (std::size_t step = 0; step < 4; ++step) ray[step] = 220;
        return inks;
    };
    const auto with = [&](std::vector<std::pair<std::size_t, std::size_t>> arms, std::uint8_t ink) {
        Inks inks = fill_alone();
        for (const auto& [ray, end] : arms)
            for (std::size_t step = 4; step < end; ++step) inks[ray][step] = ink;
        return inks;
    };
    Inks ring = fill_alone();  // a grey ring at steps 6 and 7 whose pixels fall unevenly on the rays
    for (std::size_t k = 0; k < kArmRays; ++k) ring[k][6] = ring[k][7] = k % 3 == 0 ? 110 : 60;
    Inks bulge = fill_alone();  // the fill spilling over a wide arc
    for (std::size_t k = 10; k < 20; ++k) bulge[k][4] = bulge[k][5] = bulge[k][6] = bulge[k][7] = 200;
    Inks broken = with({{5, 10}}, 90);
    broken[5][7] = 0;   // one step lost to the grain: bridged
    broken[5][10] = 0;  // the arm's end
    Inks gap = with({{30, 12}}, 90);
    gap[30][6] = gap[30][7] = 0;  // two steps of paper: the ink beyond belongs to something else
    const std::vector<std::size_t> from(kArmRays, 4);
    const struct {
        const char* name;
        Inks inks;
        std::vector<std::pair<std::size_t, std::size_t>> ends;  // rays whose arm ends past the fill, and where
    } rows[] = {
        {"fill alone", fill_alone(), {}},
        {"two faint arms", with({{5, 10}, {29, 9}}, 90), {{5, 10}, {29, 9}}},
        {"arms too faint", with({{5, 10}, {29, 9}}, 30), {}},
        {"grey ring printed unevenly", ring, {}},
        {"fill spilling over a wide arc", bulge, {}},
        {"arm broken for one step", broken, {{5, 10}}},
        {"arm broken for two steps", gap, {{30, 6}}},
    };
    for (const auto& row : rows) {
        const std::array<std::size_t, kArmRays> ends = arm_ends(row.inks, from, {}, 40);
        std::vector<std::pair<std::size_t, std::size_t>> past;
        for (std::size_t k = 0; k < kArmRays; ++k)
            if (ends[k] > 4) past.emplace_back(k, ends[k]);
        EXPECT_EQ(past, row.ends) << row.name;
    }
    // A ray stopped short of a bubble around is followed no farther.
    std::vector<std::size_t> stopped(kArmRays, 0);
    stopped[5] = 7;
    EXPECT_EQ(arm_ends(with({{5, 10}}, 90), from, stopped, 40)[5], 7u);
}

// An arm is measured against the rays two to four round on either side,
// across the ray that closes the circle and out to the last step: a ray one
// or five round beside, however dark, does not hold it back.
TEST(ArmEnds, RaysBesideAreTwoToFourRoundOutToTheLastStep) {
    using Inks = std::array<std::array<std::uint8_t, kArmSteps>, kArmRays>;
    constexpr std::size_t kFillEnd = 4;
    constexpr std::size_t kLastSteps = kArmSteps - 3;  // where a ray beside darkens
    struct Ink {
        std::size_t ray;
        std::size_t from;
    };
    const auto inks_of = [](std::vector<Ink> inked) {
        Inks inks{};
        for (auto& ray : inks)
            for (std::size_t step = 0; step < kFillEnd; ++step) ray[step] = 220;
        for (const Ink& ink : inked)
            for (std::size_t step = ink.from; step < kArmSteps; ++step) inks[ink.ray][step] = 90;
        return inks;
    };
    const struct {
        const char* name;
        Inks inks;
        std::vector<std::pair<std::size_t, std::size_t>> ends;  // rays whose arm ends past the fill, and where
    } rows[] = {
        {"arm on the first ray to the last step", inks_of({{0, kFillEnd}}), {{0, kArmSteps}}},
        {"arms on neighbouring rays across the circle's close", inks_of({{47, kFillEnd}, {0, kFillEnd}}),
         {{0, kArmSteps}, {47, kArmSteps}}},
        {"a ray four round beside darkens the last steps", inks_of({{1, kFillEnd}, {45, kLastSteps}}), {{1, kLastSteps}}},
        {"a ray five round beside darkens the last steps", inks_of({{1, kFillEnd}, {44, kLastSteps}}), {{1, kArmSteps}}},
        {"a ray two round beside darkens the last steps", inks_of({{46, kFillEnd}, {0, kLastSteps}}), {{46, kLastSteps}}},
    };
    const std::vector<std::size_t> from(kArmRays, kFillEnd);
    for (const auto& row : rows) {
        const std::array<std::size_t, kArmRays> ends = arm_ends(row.inks, from, {}, 40);
        std::vector<std::pair<std::size_t, std::size_t>> past;
        for (std::size_t k = 0; k < kArmRays; ++k)
            if (ends[k] > kFillEnd) past.emplace_back(k, ends[k]);
        EXPECT_EQ(past, row.ends) << row.name;
    }
}

// The ink along rays of a dark fill that ends at step 4 on every ray, with
// runs of ink at a cut of 118 as given: past the fill a run counts only as
// far as its ink stands above the ring's own at the same distance. A
// pencil's grey halo over the ring, just under the cut on most rays and just
// over it on a few, is no stroke's end; a pencil stroke is, over a grey ring
// as well as over paper.
TEST(TrimRunsToRingInk, OnlyInkAboveTheRingAtTheSameDistanceRunsOn) {
    using Inks = std::array<std::array<std::uint8_t, kArmSteps>, kArmRays>;
    using Runs = std::array<std::size_t, kArmRays>;
    constexpr std::size_t kFillEnd = 4;
    constexpr int kCut = 118;
    constexpr int kLeast = 30;
    const auto fill_with_ring = [](std::uint8_t ring, std::size_t ring_to) {
        Inks inks{};
        for (auto& ray : inks) {
            for (std::size_t step = 0; step < kFillEnd; ++step) ray[step] = 220;
            for (std::size_t step = kFillEnd; step < ring_to; ++step) ray[step] = ring;
        }
        return inks;
    };
    const auto on = [](Inks inks, std::vector<std::size_t> rays, std::size_t to, std::uint8_t ink) {
        for (const std::size_t k : rays)
            for (std::size_t step = kFillEnd; step < to; ++step) inks[k][step] = ink;
        return inks;
    };
    const auto halo = fill_with_ring(110, 9);
    const auto grey_ring = fill_with_ring(90, 8);
    const struct {
        const char* name;
        Inks inks;
        std::vector<std::pair<std::size_t, std::size_t>> ends;  // rays whose run ends past the fill, and where
    } rows[] = {
        {"halo just over the cut on a few rays", on(halo, {3, 4, 20, 21}, 9, 125), {}},
        {"pencil strokes through a halo", on(halo, {3, 19}, 14, 200), {{3, 14}, {19, 14}}},
        {"pencil strokes over a grey ring", on(grey_ring, {7, 23}, 13, 190), {{7, 13}, {23, 13}}},
        {"pencil strokes on paper", on(fill_with_ring(0, kFillEnd), {0, 16}, 12, 160), {{0, 12}, {16, 12}}},
    };
    for (const auto& row : rows) {
        Runs runs{};
        Runs unbroken{};
        for (std::size_t k = 0; k < kArmRays; ++k) {
            std::size_t end = 0;
            while (end < kArmSteps && int{row.inks[k][end]} >= kCut) ++end;
            runs[k] = unbroken[k] = end;
        }
        trim_runs_to_ring_ink(row.inks, Runs{}, kFillEnd, kLeast, runs, unbroken);
        std::vector<std::pair<std::size_t, std::size_t>> past;
        for (std::size_t k = 0; k < kArmRays; ++k) {
            EXPECT_EQ(unbroken[k], runs[k]) << row.name << ", ray " << k;
            if (runs[k] > kFillEnd) past.emplace_back(k, runs[k]);
        }
        EXPECT_EQ(past, row.ends) << row.name;
    }
    // A ray stopped short of a bubble around says nothing of the ring's ink
    // past its stop: with most rays stopped early, the ring's ink there is
    // that of the few that run on, and a stroke's end above paper stays.
    Runs stopped{};
    for (std::size_t k = 0; k < kArmRays; ++k)
        if (k % 4 != 0) stopped[k] = kFillEnd + 1;
    const Inks crowded = on(fill_with_ring(0, kFillEnd), {0, 8}, 12, 160);
    Runs runs{};
    Runs unbroken{};
    runs[0] = unbroken[0] = runs[8] = unbroken[8] = 12;
    trim_runs_to_ring_ink(crowded, stopped, kFillEnd, kLeast, runs, unbroken);
    EXPECT_EQ(runs[0], 12u);
    EXPECT_EQ(runs[8], 12u);
}

// The ring's ink at a step is the middle level of the rays not stopped
// there, however their levels spread: rays of levels 2k (one a stroke, far
// darker) run on where they stand the least rise above it, and stop one
// level short of that; rays stopped before the step are not counted.
TEST(TrimRunsToRingInk, RingInkIsTheMiddleOfTheRaysRunning) {
    using Inks = std::array<std::array<std::uint8_t, kArmSteps>, kArmRays>;
    using Runs = std::array<std::size_t, kArmRays>;
    constexpr std::size_t kFillEnd = 4;
    constexpr int kLeast = 30;
    constexpr std::uint8_t kStroke = 150;
    Inks inks{};
    for (std::size_t k = 0; k < kArmRays; ++k)
        for (std::size_t step = 0; step < kArmSteps; ++step)
            inks[k][step] = step < kFillEnd ? 220 : static_cast<std::uint8_t>(k == 0 ? kStroke : 2 * k);
    const struct {
        const char* name;
        std::size_t stopped_every;  // every ray but each this-many-th stops where the fill ends; 0: none
        std::vector<std::size_t> running;
    } rows[] = {
        // Levels 2..94 and the stroke: the middle (rank 24 of 48) is 50; 78 stays 28 above it.
        {"all rays", 0, {0, 40, 41, 42, 43, 44, 45, 46, 47}},
        // Even rays alone, 4..92 and the stroke: the middle (rank 12 of 24) is 52.
        {"every other ray stopped", 2, {0, 42, 44, 46}},
        // Rays 0, 4, .. 44 (8..88 and the stroke): the middle (rank 6 of 12) is 56.
        {"three of four rays stopped", 4, {0, 44}},
    };
    for (const auto& row : rows) {
        Runs stopped{};
        Runs runs{};
        Runs unbroken{};
        for (std::size_t k = 0; k < kArmRays; ++k) {
            const bool stops = row.stopped_every > 0 && k % row.stopped_every != 0;
            stopped[k] = stops ? kFillEnd : 0;
            runs[k] = unbroken[k] = stops ? kFillEnd : kArmSteps;
        }
        trim_runs_to_ring_ink(inks, stopped, kFillEnd, kLeast, runs, unbroken);
        std::vector<std::size_t> running;
        for (std::size_t k = 0; k < kArmRays; ++k)
            if (runs[k] == kArmSteps) running.push_back(k);
        EXPECT_EQ(running, row.running) << row.name;
    }
}

// Strokes that never leave the ring: they show where they are darker than
// the fill under them. The fill is drawn in `rest` over `faint`, the strokes
// (or the darker ink of a real fill) in `pencil` over `mark`.
TEST_P(CrossedOutCase, StrokesWithinTheRingCrossOutAFill) {
    const float radius = GetParam();
    const auto full = [](double u, double v) { return disc(u, v, 0.03, -0.02, 0.85); };
    const auto small = [](double u, double v) { return disc(u, v, 0.03, -0.02, 0.78); };
    const auto large = [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.93); };
    const auto with = [](auto a, auto b) { return [=](double u, double v) { return a(u, v) || b(u, v); }; };
    const auto none = [](double, double) { return false; };
    const CrossCase cases[] = {
        {"light fill", {.pencil = 150, .mark = full}, true},
        {"light fill over a dark copy's letter", {.dark_print = true, .pencil = 150, .mark = full}, true},
        {"light fill pressed harder on one side",
         {.pencil = 90, .rest = 150, .mark = [](double u, double v) { return disc(u, v, 0.45, 0.1, 0.35); }, .faint = full},
         true},
        {"light fill with one heavier stroke from the middle out",
         {.pencil = 60, .rest = 150, .mark = stroke(0.0, 0.0, 0.8, 0.3, 0.12), .faint = full}, true},
        {"dark fill", {.pencil = 60, .mark = with(full, none)}, true},
        {"pen X over a light fill, ending on the ring",
         {.pencil = 70, .rest = 150, .mark = with(stroke(-0.7, -0.7, 0.7, 0.7, 0.06), stroke(-0.7, 0.7, 0.7, -0.7, 0.06)),
          .faint = full},
         false},
        {"pen + off the middle over a light fill",
         {.pencil = 40, .rest = 150, .mark = with(stroke(-0.85, 0.15, 0.95, 0.15, 0.06), stroke(-0.1, -0.95, -0.1, 0.85, 0.06)),
          .faint = full},
         false},
        {"one pen stroke across a light fill, ending on the ring",
         {.pencil = 30, .rest = 150, .mark = stroke(-0.6, 0.75, 0.6, -0.75, 0.06), .faint = full}, false},
        // On a dark fill a pen or a harder pencil stands out by less of the
        // mark's contrast, yet steadily along the whole line.
        {"dark fill", {.pencil = 90, .mark = full}, true},
        // A pen only a little darker than the fill rises by less, but its
        // ends leave the fill and reach the ring, as no fill's line does.
        {"X a little darker than a small fill, ending on the ring",
         {.dark_print = true, .pencil = 80, .rest = 100,
          .mark = with(stroke(-0.68, -0.68, 0.68, 0.68, 0.07), stroke(-0.68, 0.68, 0.68, -0.68, 0.07)), .faint = small},
         false},
        {"+ a little darker than a small fill, ending on the ring",
         {.dark_print = true, .pencil = 80, .rest = 100,
          .mark = with(stroke(-0.97, 0.1, 0.97, 0.1, 0.07), stroke(0.05, -0.97, 0.05, 0.97, 0.07)), .faint = small},
         false},
        {"X a little darker than a dark fill, ending at its edge",
         {.pencil = 50, .rest = 90, .mark = with(stroke(-0.6, -0.6, 0.6, 0.6, 0.08), stroke(-0.6, 0.6, 0.6, -0.6, 0.08)),
          .faint = full},
         false},
        // A cross nearly as dark as the fill shows as two faint seams, each
        // too faint to cross out a fill alone; one such seam is a fill
        // pressed harder along a line, parallel ones a fill hatched. The
        // seams stay inside a large fill, so that only their rise tells.
        {"X nearly as dark as a large dark fill, inside it",
         {.pencil = 50, .rest = 70, .mark = with(stroke(-0.7, -0.44, 0.7, 0.44, 0.08), stroke(-0.4, 0.72, 0.4, -0.72, 0.08)),
          .faint = large},
         false},
        {"+ nearly as dark as a large dark fill, off the middle",
         {.pencil = 50, .rest = 70, .mark = with(stroke(-0.8, 0.12, 0.8, 0.12, 0.08), stroke(-0.1, -0.8, -0.1, 0.8, 0.08)),
          .faint = large},
         false},
        {"one seam nearly as dark as a large dark fill",
         {.pencil = 50, .rest = 70, .mark = stroke(-0.7, -0.44, 0.7, 0.44, 0.08), .faint = large}, true},
        {"large dark fill hatched in parallel seams",
         {.pencil = 50, .rest = 70, .mark = with(stroke(-0.78, -0.2, 0.78, -0.2, 0.08), stroke(-0.78, 0.2, 0.78, 0.2, 0.08)),
          .faint = large},
         true},
        {"X far fainter than a large dark fill's contrast",
         {.pencil = 60, .rest = 70, .mark = with(stroke(-0.7, -0.44, 0.7, 0.44, 0.08), stroke(-0.4, 0.72, 0.4, -0.72, 0.08)),
          .faint = large},
         true},
    };
    expect_cross_answers(cases, radius);
}

// Lines are judged in every direction together: a crossing-out is found
// whichever way it is turned, and as what it is: a dark stroke across the
// fill (seen as struck through or as a stroke across), or two strokes
// crossing it that are each too faint alone.
TEST_P(CrossedOutCase, CrossingOutsAreToldTurnedEveryWay) {
    const float radius = GetParam();
    const auto full = [](double u, double v) { return disc(u, v, 0.03, -0.02, 0.85); };
    const auto large = [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.93); };
    const struct {
        double degrees;
    } turns[] = {{0.0}, {20.0}, {45.0}, {80.0}, {100.0}, {135.0}, {160.0}};
    for (const auto& turn : turns) {
        const double angle = turn.degrees * std::numbers::pi / 180.0;
        const double c = std::cos(angle), s = std::sin(angle);
        const auto turned = [c, s](double au, double av, double bu, double bv, double half) {
            return stroke(c * au - s * av, s * au + c * av, c * bu - s * bv, s * bu + c * bv, half);
        };
        SCOPED_TRACE(std::to_string(turn.degrees) + " degrees at radius " + std::to_string(radius));
        const float cx = 4.0f * radius, cy = 4.0f * radius;

        const Drawn one_stroke{.pencil = 30, .rest = 150, .mark = turned(-0.6, 0.75, 0.6, -0.75, 0.06), .faint = full};
        const MarkShape across = MarkJudge(radius).shape(draw(one_stroke, radius, cx, cy).view(), cx, cy);
        EXPECT_TRUE(across.stroke_across || across.struck_through);
        EXPECT_FALSE(answer_mark(across));

        const auto first = turned(-0.7, -0.44, 0.7, 0.44, 0.08);
        const auto second = turned(-0.4, 0.72, 0.4, -0.72, 0.08);
        const Drawn seams{.pencil = 50,
                          .rest = 70,
                          .mark = [=](double u, double v) { return first(u, v) || second(u, v); },
                          .faint = large};
        const MarkShape crossed = MarkJudge(radius).shape(draw(seams, radius, cx, cy).view(), cx, cy);
        EXPECT_TRUE(crossed.strokes_crossing);
        EXPECT_FALSE(crossed.stroke_across);
        EXPECT_FALSE(answer_mark(crossed));
    }
}

// A fill in a grid of bubbles on a page large enough for a line to run far
// past it: the grid's rings as a dark copy prints them (or none), a cross
// drawn over the fill (or none), and a copier's streak down the whole page
// (or none), `streak_off` radii right of the fill's middle.
struct StreakedFill {
    bool grid = false;
    bool cross = false;
    std::optional<double> streak_off;
};

RgbImage draw_streaked(const StreakedFill& d, float radius, float cx, float cy) {
    // Bubbles a little more than two diameters apart, as answer blocks print them.
    constexpr double kPitch = 2.6;
    constexpr int kGridReach = 4;
    // A streak's half width (pixels) and its darkening, as worn drums draw them.
    constexpr double kStreakHalf = 1.0;
    constexpr double kStreakKeeps = 0.65;
    const auto size = static_cast<std::uint32_t>(std::ceil(2.0f * cx));
    const auto first = stroke(-0.75, -0.75, 0.8, 0.8, 0.07);
    const auto second = stroke(-0.8, 0.7, 0.75, -0.8, 0.07);
    RgbImage page(size, size, 255);
    for (std::uint32_t y = 0; y < size; ++y)
        for (std::uint32_t x = 0; x < size; ++x) {
            const double u = (static_cast<double>(x) - cx) / radius, v = (static_cast<double>(y) - cy) / radius;
            double red = 255.0;
            if (d.grid)
                for (int i = -kGridReach; i <= kGridReach; ++i)
                    for (int j = -kGridReach; j <= kGridReach; ++j) {
                        const double r = std::hypot(u - i * kPitch, v - j * kPitch);
                        if (r >= 1.0 && r <= 1.0 + 1.5 / radius) red = kPrint;
                    }
            if (disc(u, v, 0.03, -0.02, 0.85)) red = 58.0;
            if (d.cross && (first(u, v) || second(u, v))) red = 30.0;
            if (d.streak_off && std::abs(static_cast<double>(x) - (cx + *d.streak_off * radius)) <= kStreakHalf)
                red *= kStreakKeeps;
            std::uint8_t* p = page.at(x, y);
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::lround(red));
        }
    return page;
}

// A streak down the page runs through a fill as a stroke would, but on far
// past it, through the paper and the bubbles around: it crosses nothing out.
// A hand's cross under the same streak still does, and a grid of rings in
// line offers no such line to a cross.
TEST_P(CrossedOutCase, AStreakDownThePageIsNoStroke) {
    const float radius = GetParam();
    const struct {
        const char* name;
        StreakedFill drawn;
        bool answer;
    } cases[] = {
        {"streak through the middle", {.streak_off = 0.0}, true},
        {"streak off the middle", {.streak_off = 0.45}, true},
        {"streak near the edge of the fill", {.streak_off = -0.7}, true},
        {"streak through the middle of a grid", {.grid = true, .streak_off = 0.0}, true},
        {"streak off the middle of a grid", {.grid = true, .streak_off = -0.5}, true},
        {"cross", {.cross = true, .streak_off = std::nullopt}, false},
        {"cross in a grid", {.grid = true, .cross = true, .streak_off = std::nullopt}, false},
        {"cross under a streak", {.cross = true, .streak_off = 0.2}, false},
        {"cross under a streak in a grid", {.grid = true, .cross = true, .streak_off = -0.3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at radius " + std::to_string(radius));
        const float cx = 10.0f * radius, cy = 10.0f * radius;
        const MarkShape shape = MarkJudge(radius).shape(draw_streaked(c.drawn, radius, cx, cy).view(), cx, cy);
        EXPECT_TRUE(filled_disc(shape)) << "cover " << shape.cover << ", least sector " << shape.least_sector;
        EXPECT_EQ(answer_mark(shape), c.answer)
            << "struck through " << shape.struck_through << ", stroke across " << shape.stroke_across
            << ", strokes crossing " << shape.strokes_crossing;
    }
}

// A fold's crease across a copied page: a shade as wide as the bubble
// (sigma `spread`, shares of the radius), `depth` of the light taken at its
// line, `off` the radius from the bubble's middle, darkening whatever lies
// under it. On a light fill the crease is nearly as dark as the pencil.
RgbImage creased(RgbImage page, float radius, float cy, double off, double depth, double spread) {
    for (std::uint32_t y = 0; y < page.height; ++y) {
        const double d = ((static_cast<double>(y) - cy) / radius - off) / spread;
        const double light = 1.0 - depth * std::exp(-0.5 * d * d);
        for (std::uint32_t x = 0; x < page.width; ++x) {
            std::uint8_t* p = page.at(x, y);
            for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::lround(p[c] * light));
        }
    }
    return page;
}

TEST_P(CrossedOutCase, ACreaseAcrossTheFillIsNoStroke) {
    const float radius = GetParam();
    const auto full = [](double u, double v) { return disc(u, v, 0.03, -0.02, 0.85); };
    const auto with = [](auto a, auto b) { return [=](double u, double v) { return a(u, v) || b(u, v); }; };
    const auto cross = with(full, with(stroke(-1.1, -1.1, 1.0, 1.0, 0.1), stroke(-1.0, 1.05, 1.1, -1.0, 0.1)));
    constexpr std::uint8_t kLightPencil = 140;
    constexpr double kCrease = 0.35;  // the light a worn fold takes
    const struct {
        const char* name;
        Drawn drawn;
        double off;
        double spread;
        bool answer;
    } cases[] = {
        {"light fill, crease through the middle", {.pencil = kLightPencil, .mark = full}, 0.0, 0.75, true},
        {"light fill, crease along its edge", {.pencil = kLightPencil, .mark = full}, 0.6, 0.75, true},
        {"light fill, crease past its ring", {.pencil = kLightPencil, .mark = full}, 1.1, 0.75, true},
        {"light fill in a dark print, crease off the middle", {.dark_print = true, .pencil = kLightPencil, .mark = full},
         0.4, 0.75, true},
        {"light fill, wider crease", {.pencil = kLightPencil, .mark = full}, 0.3, 1.1, true},
        {"dark fill, crease along its edge", {.mark = full}, 0.6, 0.75, true},
        {"light X over a fill, crease through the middle", {.pencil = kLightPencil, .mark = cross}, 0.0, 0.75, false},
        {"light X over a fill, crease along its edge", {.pencil = kLightPencil, .mark = cross}, 0.6, 0.75, false},
        {"dark X over a fill, crease off the middle", {.mark = cross}, 0.4, 0.75, false},
        {"single stroke along the crease", {.mark = with(full, stroke(-1.4, 0.05, 1.4, 0.05, 0.1))}, 0.0, 0.75, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at radius " + std::to_string(radius));
        const float cx = 4.0f * radius, cy = 4.0f * radius;
        const RgbImage page = creased(draw(c.drawn, radius, cx, cy), radius, cy, c.off, kCrease, c.spread);
        const MarkShape shape = MarkJudge(radius).shape(page.view(), cx, cy);
        EXPECT_TRUE(filled_disc(shape)) << "cover " << shape.cover << ", least sector " << shape.least_sector;
        EXPECT_EQ(answer_mark(shape), c.answer)
            << "struck through " << shape.struck_through << ", stroke across " << shape.stroke_across
            << ", strokes crossing " << shape.strokes_crossing;
    }
}

// Directions of lines over half a turn, 48 of them (3.75 degrees apart):
// two set at about a right angle are the strokes of a cross.
TEST(LinesAtRightAngle, TwoDirectionsAboutAQuarterTurnApart) {
    const auto set = [](std::vector<std::size_t> on) {
        std::array<bool, 48> directions{};
        for (const std::size_t d : on) directions[d] = true;
        return directions;
    };
    const struct {
        const char* name;
        std::array<bool, 48> directions;
        bool crossing;
    } rows[] = {
        {"none", set({}), false},
        {"one line", set({5}), false},
        {"one line seen at neighbouring directions", set({5, 6, 7}), false},
        {"X at a right angle", set({12, 36}), true},
        {"+ drawn slanted by 30 degrees", set({0, 16}), true},
        {"lines 45 degrees apart", set({20, 32}), false},
        {"lines 56 degrees apart", set({20, 35}), false},
        {"lines 60 degrees apart", set({20, 36}), true},
        // A line's direction repeats every half turn: 3 and 45 lie 22.5 degrees apart.
        {"lines either side of the half turn", set({3, 45}), false},
        {"right angle across the half turn", set({40, 16}), true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(lines_at_right_angle(row.directions), row.crossing) << row.name;
    }
}

// The fewest samples of 11 per side that stay low along the lines in each of
// 48 directions (3.75 degrees apart): 11 everywhere but where given.
TEST(SteadyLineCrossed, ASteadySeamAndAFainterOneAboutAQuarterTurnFromIt) {
    const auto low = [](std::vector<std::pair<std::size_t, std::uint8_t>> at) {
        std::array<std::uint8_t, 48> fewest{};
        fewest.fill(11);
        for (const auto& [direction, count] : at) fewest[direction] = count;
        return fewest;
    };
    const struct {
        const char* name;
        std::array<std::uint8_t, 48> fewest_low;
        bool crossed;
    } rows[] = {
        {"no line rises", low({}), false},
        {"one steady seam alone", low({{14, 1}}), false},
        {"a steady seam and a fainter one across it", low({{14, 1}, {38, 4}}), true},
        {"the fainter one across the half turn", low({{2, 0}, {27, 4}}), true},
        {"the second too faint", low({{14, 1}, {38, 5}}), false},
        {"two fainter seams, neither steady", low({{14, 2}, {38, 4}}), false},
        {"the second too near the first: one stroke's blurred edge", low({{14, 0}, {28, 3}}), false},
    };
    for (const auto& row : rows) EXPECT_EQ(steady_line_crossed(row.fewest_low, 11), row.crossed) << row.name;
}

// Runs of ink on 48 rays: `everywhere` steps on each ray, but on the rays
// `out` names, the runs it gives.
using RayRuns = std::vector<std::pair<std::size_t, std::size_t>>;
std::vector<std::size_t> runs_on_rays(std::size_t everywhere, const RayRuns& out) {
    std::vector<std::size_t> runs(48, everywhere);
    for (const auto& [ray, run] : out) runs[ray] = run;
    return runs;
}

// The runs of ink along the rays, in steps of a twentieth of the radius from
// 0.7 radii: a fill with its ring ends near 1.05 radii on every ray.
TEST(CrossingStrokes, TwoNarrowBundlesApartRunPastTheRing) {
    const auto runs_with = [](RayRuns out) { return runs_on_rays(7, out); };
    const struct {
        const char* name;
        std::vector<std::size_t> runs;
        bool crossed;
    } rows[] = {
        {"fill and ring alone", runs_with({}), false},
        {"one stroke's end", runs_with({{6, 14}, {7, 15}}), false},
        {"two ends of one stroke", runs_with({{6, 14}, {30, 12}}), true},
        {"two strokes' ends a quarter turn apart", runs_with({{6, 14}, {7, 15}, {18, 12}}), true},
        {"two ends side by side are one stroke", runs_with({{6, 14}, {8, 14}}), false},
        {"ends short of the ring's reach", runs_with({{6, 10}, {30, 10}}), false},
        // A blot or a shade spills on every side.
        {"ink out on half the rays", runs_with({{0, 16}, {2, 16}, {4, 16}, {6, 16}, {8, 16}, {10, 16}, {12, 16}, {14, 16},
                                                {16, 16}, {18, 16}, {20, 16}, {22, 16}, {24, 16}, {26, 16}, {28, 16},
                                                {30, 16}, {32, 16}, {34, 16}, {36, 16}, {38, 16}, {40, 16}}),
         false},
        {"a wide spill and a stroke",
         runs_with({{0, 14}, {1, 14}, {2, 14}, {3, 14}, {4, 14}, {5, 14}, {6, 14}, {7, 14}, {30, 14}}), false},
    };
    for (const auto& row : rows) EXPECT_EQ(crossing_strokes(row.runs, 7, 20.0f), row.crossed) << row.name;
    // A thick ring of a dark copy reaches 1.2 radii: strokes must run on past it.
    EXPECT_FALSE(crossing_strokes(runs_with({{6, 12}, {30, 12}}), 10, 20.0f));
    EXPECT_TRUE(crossing_strokes(runs_with({{6, 14}, {30, 14}}), 10, 20.0f));
}

// The least run of a stroke's end, in steps of a twentieth of the radius
// from 0.7 radii: past 1.25 radii, past the typical edge by 0.15 radii and
// past where this bubble's ring ends by 0.15 radii.
TEST(StrokeEndLeast, PastTheRingAsPrintedAndAsThisBubbleShowsIt) {
    const struct {
        const char* name;
        std::size_t edge;
        std::size_t ring_outer;
        float least;
    } rows[] = {
        {"fill inside a thin ring", 7, 7, 11.0f},
        {"ring not seen", 7, 0, 11.0f},
        {"fill to its ring's edge", 10, 0, 13.0f},
        {"copy's ring ending at 1.2 radii", 9, 10, 13.0f},
        {"copy's ring blurred to 1.3 radii", 9, 12, 15.0f},
    };
    for (const auto& row : rows) EXPECT_FLOAT_EQ(stroke_end_least(row.edge, row.ring_outer, 20.0f), row.least) << row.name;
}

// A light fill in a copy's thick ring at 150 dpi: the ring's blurred print
// reaches 1.3 radii on a few rays on two sides, past 1.25 radii, while three
// rays in four find its last ink by 1.2 radii (the runs of a page that read
// every fill as crossed out). A cross's strokes run on well past it.
TEST(CrossingStrokes, NotTheSpreadOfTheBubblesOwnRing) {
    const std::vector<std::size_t> light_fill_in_copy_ring = {
        11, 12, 3, 4, 3, 3, 0, 10, 8,  6, 7,  7,  5, 5, 6, 4,  5,  3,  3,  4,  5,  6,  6,  5,
        7,  7,  8, 9, 6, 7, 9, 10, 10, 9, 10, 9, 9, 9, 10, 11, 10, 10, 9, 12, 13, 11, 12, 12};
    constexpr std::size_t kEdge = 9;
    constexpr std::size_t kRingOuter = 10;
    EXPECT_FALSE(crossing_strokes(light_fill_in_copy_ring, kEdge, 20.0f, kRingOuter));
    std::vector<std::size_t> crossed = light_fill_in_copy_ring;
    for (const std::size_t ray : {4, 5, 16, 17}) crossed[ray] = 16;
    EXPECT_TRUE(crossing_strokes(crossed, kEdge, 20.0f, kRingOuter));
    // Where the ring's end was not found, only the fixed reach and the edge count.
    EXPECT_TRUE(crossing_strokes(light_fill_in_copy_ring, kEdge, 20.0f, 0));
    // A fill spilling over its ring on one side (at 7.5 pixels' radius): its
    // ink counts as the ring's where it ends, and only the tips of its wide
    // arc reach past that; they are no strokes' ends.
    const std::vector<std::size_t> spilling = {12, 12, 13, 11, 13, 12, 11, 12, 13, 11, 10, 9, 9, 7, 7, 5,
                                               5,  2,  3,  2,  3,  2,  2,  4,  4,  4,  2,  2, 3, 2, 3, 2,
                                               3,  4,  4,  4,  4,  4,  4,  4,  3,  5,  7,  6, 7, 8, 10, 9};
    EXPECT_FALSE(crossing_strokes(spilling, 5, 20.0f, 10));
}

// The same runs of a fill and its ring ending at 5 steps on every ray: a
// stroke drawn through the fill that ends just past the ring shows as two
// narrow bundles on opposite sides of the bubble, a bulge of the fill as one.
TEST(LineThrough, TwoEndsOfOneStrokeOnOppositeSides) {
    const auto runs_with = [](RayRuns out) { return runs_on_rays(5, out); };
    const struct {
        const char* name;
        std::vector<std::size_t> runs;
        bool line;
    } rows[] = {
        {"fill and ring alone", runs_with({}), false},
        {"two ends half a turn apart", runs_with({{6, 10}, {30, 9}}), true},
        {"two ends of a stroke off the middle", runs_with({{6, 10}, {7, 10}, {33, 9}}), true},
        {"ends a quarter turn apart", runs_with({{6, 10}, {18, 10}}), false},
        {"one end alone", runs_with({{6, 12}}), false},
        {"ends short of the least reach", runs_with({{6, 8}, {30, 8}}), false},
        {"a wide bulge and a stroke's end", runs_with({{0, 10}, {1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 10}, {26, 10}}),
         false},
        {"the four ends of an X", runs_with({{3, 10}, {15, 11}, {27, 10}, {39, 9}}), true},
    };
    for (const auto& row : rows) EXPECT_EQ(line_through(row.runs, 9), row.line) << row.name;
    EXPECT_FALSE(line_through({}, 9));
}

// Faint ink is a crossing-out where it shows two strokes through the fill:
// a copier's streak through a bubble shows one, an X or a + two, and the
// ends of one stroke drawn a little off the middle are still one.
TEST(LinesThrough, StrokesCountedByTheirOppositeEnds) {
    const auto runs_with = [](RayRuns out) { return runs_on_rays(5, out); };
    const struct {
        const char* name;
        std::vector<std::size_t> runs;
        std::size_t lines;
        std::size_t ends;
    } rows[] = {
        {"fill and ring alone", runs_with({}), 0, 0},
        {"a streak along the column", runs_with({{12, 10}, {36, 10}}), 1, 2},
        {"one stroke off the middle, its ends in two bundles", runs_with({{6, 10}, {7, 10}, {33, 9}}), 1, 2},
        {"the four ends of an X", runs_with({{3, 10}, {15, 11}, {27, 10}, {39, 9}}), 2, 4},
        {"a + with one end short", runs_with({{0, 10}, {12, 10}, {24, 10}}), 1, 3},
        {"two ends a quarter turn apart", runs_with({{6, 10}, {18, 10}}), 0, 2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(lines_through(row.runs, 9), row.lines) << row.name;
        EXPECT_EQ(stroke_end_count(row.runs, 9), row.ends) << row.name;
    }
    EXPECT_EQ(lines_through({}, 9), 0u);
}

// Runs of a fill that leaves paper inside its ring, ending at 3 steps (0.85
// radii) on most rays: a stroke's end reaches 6 steps and more (0.95 radii)
// without a break along a few rays, standing above the rays beside them; a
// fill put off its ring, or a ring printed unevenly, raises its runs over a
// wide arc, and a gap a pixel wide that the runs bridge is no end.
TEST(EndsAtRing, NarrowUnbrokenRunsToTheRing) {
    const auto runs_with = [](std::vector<std::size_t> runs, std::vector<std::pair<std::size_t, std::size_t>> out) {
        for (const auto& [ray, run] : out) runs[ray] = run;
        return runs;
    };
    const std::vector<std::size_t> even(48, 3);
    std::vector<std::size_t> off_ring(48);  // the fill put off its ring: it touches the ring on one side
    for (std::size_t k = 0; k < off_ring.size(); ++k)
        off_ring[k] = static_cast<std::size_t>(std::lround(4.0 + 3.0 * std::cos(2.0 * 3.14159265 * static_cast<double>(k) / 48.0)));
    const std::vector<std::size_t> arcs =
        runs_with(even, {{2, 8}, {3, 8}, {4, 8}, {5, 8}, {6, 8}, {7, 8}, {26, 8}, {27, 8}, {28, 8}, {29, 8}, {30, 8}, {31, 8}});
    const std::vector<std::size_t> ends = runs_with(even, {{3, 8}, {15, 7}, {27, 8}, {28, 7}});
    const struct {
        const char* name;
        std::vector<std::size_t> runs;
        std::vector<std::size_t> unbroken;
        std::vector<std::size_t> ends;
    } rows[] = {
        {"fill alone", even, even, {}},
        {"fill put off its ring", off_ring, off_ring, {}},
        {"the ring reached over wide arcs", arcs, arcs, {}},
        {"ends of strokes", ends, ends, {3, 15, 27, 28}},
        {"ends short of the ring", runs_with(even, {{3, 5}, {15, 5}}), runs_with(even, {{3, 5}, {15, 5}}), {}},
        {"ends over a fill put off its ring", runs_with(off_ring, {{6, 10}, {18, 6}}), runs_with(off_ring, {{6, 10}, {18, 6}}),
         {6, 18}},
        {"a gap bridged", ends, even, {}},
    };
    for (const auto& row : rows) {
        const std::vector<bool> found = ends_at_ring(row.runs, row.unbroken, 6);
        std::vector<std::size_t> at;
        for (std::size_t k = 0; k < found.size(); ++k)
            if (found[k]) at.push_back(k);
        EXPECT_EQ(at, row.ends) << row.name;
    }
    EXPECT_TRUE(ends_at_ring({}, {}, 6).empty());
}

// The 48 rays of a turn, those listed ending a stroke.
std::vector<bool> ends_at(std::vector<std::size_t> rays) {
    std::vector<bool> ends(48, false);
    for (const std::size_t k : rays) ends[k] = true;
    return ends;
}

// Rays (48 to the turn) that end a stroke past the ring or on it: one end of
// each of a cross's strokes lies a quarter turn from the other, give or take
// the hand's turn of them, and one of them runs past the ring; a stroke
// through the bubble (a streak) shows its ends half a turn apart, ends side
// by side are one stroke's, and ends on the ring alone are what the pixels'
// grid makes of a fill a pixel inside its ring.
TEST(EndsAtRightAngle, OneEndOfEachOfTwoStrokesOnePastTheRing) {
    const struct {
        const char* name;
        std::vector<bool> past;
        std::vector<bool> on_ring;
        bool corner;
    } rows[] = {
        {"no end", ends_at({}), ends_at({}), false},
        {"one end past the ring", ends_at({5}), ends_at({}), false},
        {"one end over two rays", ends_at({5, 6}), ends_at({5, 6}), false},
        {"two ends a quarter turn apart, both past the ring", ends_at({12, 24}), ends_at({}), true},
        {"one end past the ring, one on it a quarter turn on", ends_at({4}), ends_at({4, 16}), true},
        {"an end on the ring whose bundle's edge runs past it", ends_at({18}), ends_at({3, 15, 16, 17}), true},
        {"ends on the ring a quarter turn apart, none past it", ends_at({}), ends_at({3, 15, 16, 17}), false},
        {"a quarter turn apart across the first ray", ends_at({10}), ends_at({46, 47}), true},
        {"ends of a + turned from the right angle", ends_at({0}), ends_at({8}), true},
        {"ends of an X turned the other way", ends_at({3}), ends_at({19}), true},
        {"ends on the ring alone, in every eighth of the turn", ends_at({}), ends_at({0, 6, 12, 18, 24, 30, 36, 42}), false},
        {"ends of a stroke through the bubble", ends_at({4, 28}), ends_at({}), false},
        {"ends of a stroke a little off the middle", ends_at({4, 5}), ends_at({30}), false},
        {"ends of one stroke's bundle split by a ray", ends_at({4, 5}), ends_at({7, 8}), false},
        {"ends too close for two strokes", ends_at({4}), ends_at({9}), false},
        {"ink all around", ends_at({0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38}),
         ends_at({}), false},
    };
    for (const auto& row : rows) EXPECT_EQ(ends_at_right_angle(row.past, row.on_ring), row.corner) << row.name;
    EXPECT_FALSE(ends_at_right_angle({}, {}));
}

// In a tight grid a bubble around stops the ray along a stroke's far end:
// a line counts from an end seen past the ring to the other side, where the
// ray reaches as far too or ends on the ring where it was stopped (hidden);
// two hidden stubs alone, or a seen end beside a hidden one, draw no line.
TEST(LinesToHiddenEnds, SeenEndsCountedWithTheirHiddenOpposites) {
    const auto runs_with = [](RayRuns out) { return runs_on_rays(5, out); };
    const struct {
        const char* name;
        std::vector<std::size_t> reach;
        std::vector<bool> hidden;
        std::size_t lines;
    } rows[] = {
        {"fill and ring alone", runs_with({}), ends_at({}), 0},
        {"a slanted cross, each stroke's far end hidden", runs_with({{14, 13}, {22, 12}}), ends_at({38, 39, 47}), 2},
        {"one stroke, its far end hidden", runs_with({{14, 13}}), ends_at({38}), 1},
        {"a stroke seen at both ends", runs_with({{12, 10}, {36, 10}}), ends_at({}), 1},
        {"a seen end, nothing opposite", runs_with({{14, 13}, {22, 12}}), ends_at({}), 0},
        {"hidden stubs opposite each other", runs_with({}), ends_at({14, 38}), 0},
        {"a hidden stub a quarter turn from a seen end", runs_with({{14, 13}}), ends_at({26}), 0},
    };
    for (const auto& row : rows) EXPECT_EQ(lines_to_hidden_ends(row.reach, row.hidden, 9), row.lines) << row.name;
    EXPECT_EQ(lines_to_hidden_ends({}, {}, 9), 0u);
}

// A cross's stubs on the ring: one stroke's two on opposite sides and the
// other's a quarter turn from them (its other stub lost in a fill's bulge);
// more bundles than two strokes leave are the pixels' grid bridging a fill
// to its ring, not a cross.
TEST(StubsCrossing, TwoOppositeStubsAndOneAQuarterTurnOn) {
    const struct {
        const char* name;
        std::vector<bool> ends;
        bool cross;
    } rows[] = {
        {"no stub", ends_at({}), false},
        {"one stub", ends_at({10}), false},
        {"one stroke's two stubs", ends_at({10, 34}), false},
        {"two stubs a quarter turn apart", ends_at({10, 22}), false},
        {"an X's four stubs", ends_at({6, 18, 30, 42}), true},
        {"a stroke's stubs and a third a quarter turn on", ends_at({17, 42, 43, 32, 33}), true},
        {"a stroke's stubs a little off the middle and a third", ends_at({4, 5, 30, 16}), true},
        {"three stubs, none opposite another", ends_at({0, 10, 20}), false},
        {"a stroke's stubs and a third beside one of them", ends_at({10, 34, 40}), false},
        {"stubs in every eighth of the turn", ends_at({0, 6, 12, 18, 24, 30, 36, 42}), false},
        {"one wide bundle and its opposite", ends_at({8, 9, 10, 11, 12, 13, 34}), false},
    };
    for (const auto& row : rows) EXPECT_EQ(stubs_crossing(row.ends), row.cross) << row.name;
    EXPECT_FALSE(stubs_crossing({}));
}

// Ink summed per sector over 8 sectors of 10 samples each: an even fill,
// one darker side of a fill (pencil pressed harder), and fills half rubbed
// out to a grey shadow along a sector's edge or across the middle of one.
TEST(HalvesBalance, TheLighterHalfAgainstTheDarker) {
    const std::vector<std::uint32_t> samples(8, 10);
    const struct {
        const char* name;
        std::vector<std::uint64_t> ink;
        float least;
        float most;
    } rows[] = {
        {"even fill", {2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000}, 1.0f, 1.0f},
        {"fill pressed harder on one side", {2000, 2000, 2000, 2000, 1700, 1600, 1600, 1700}, 0.82f, 0.84f},
        {"half rubbed out along sectors", {2000, 2000, 2000, 2000, 600, 600, 600, 600}, 0.29f, 0.31f},
        {"half rubbed out across sectors", {2000, 2000, 2000, 1300, 600, 600, 600, 1300}, 0.42f, 0.43f},
        {"no ink", {0, 0, 0, 0, 0, 0, 0, 0}, 1.0f, 1.0f},
    };
    for (const auto& row : rows) {
        const float balance = halves_balance(row.ink, samples);
        EXPECT_GE(balance, row.least) << row.name;
        EXPECT_LE(balance, row.most) << row.name;
    }
    EXPECT_EQ(halves_balance({}, {}), 1.0f);
}

// Uneven halves alone are a fill put off the placement; a grey shadow over
// part of the disc, plainly or more than the clear paper, is an eraser's.
TEST(HalfErased, UnevenHalvesWithAGreyShadow) {
    const struct {
        const char* name;
        MarkShape shape;
        bool erased;
    } rows[] = {
        {"even fill",
         {.cover = 1.0f, .least_sector = 1.0f, .halves_balance = 0.95f, .shadow = 0.02f, .clear = 0.0f}, false},
        {"fill off the placement",
         {.cover = 0.9f, .least_sector = 0.6f, .halves_balance = 0.45f, .shadow = 0.05f, .clear = 0.3f}, false},
        {"off fill's wide blurred edge",
         {.cover = 0.9f, .least_sector = 0.6f, .halves_balance = 0.5f, .shadow = 0.11f, .clear = 0.2f}, false},
        {"even fill over a grey letter",
         {.cover = 1.0f, .least_sector = 1.0f, .halves_balance = 0.8f, .shadow = 0.3f, .clear = 0.0f}, false},
        {"plain shadow",
         {.cover = 1.0f, .least_sector = 1.0f, .halves_balance = 0.45f, .shadow = 0.35f, .clear = 0.0f}, true},
        {"small shadow, no clear paper",
         {.cover = 1.0f, .least_sector = 0.9f, .halves_balance = 0.6f, .shadow = 0.09f, .clear = 0.02f}, true},
        {"shadow as faint as the paper",
         {.cover = 0.9f, .least_sector = 0.6f, .halves_balance = 0.4f, .shadow = 0.03f, .clear = 0.3f}, false},
        // The bend of the edge tells the eraser's straight cut from an off fill's rim.
        {"shadow as faint as the paper, straight edge",
         {.cover = 0.9f, .least_sector = 0.6f, .halves_balance = 0.4f, .shadow = 0.03f, .clear = 0.3f,
          .straight_edge = true},
         true},
        {"even fill, straight edge by chance",
         {.cover = 1.0f, .least_sector = 1.0f, .halves_balance = 0.8f, .shadow = 0.02f, .clear = 0.0f,
          .straight_edge = true},
         false},
        // A light hand's mark rubbed out on a dark copy: the trace nearly as
        // dark as the part kept leaves the halves nearly even, and only the
        // straight edge tells it from a fill put off the placement, whose
        // blurred edge shadows as much.
        {"light hand's half erased mark, straight edge",
         {.cover = 0.9f, .least_sector = 0.69f, .halves_balance = 0.7f, .shadow = 0.15f, .clear = 0.1f,
          .straight_edge = true},
         true},
        {"nearly even halves, straight edge",
         {.cover = 0.9f, .least_sector = 0.6f, .halves_balance = 0.77f, .shadow = 0.05f, .clear = 0.1f,
          .straight_edge = true},
         true},
        {"fill off the placement of a sheet printed smaller",
         {.cover = 0.9f, .least_sector = 0.57f, .halves_balance = 0.7f, .shadow = 0.18f, .clear = 0.03f}, false},
        {"fill off a keystoned scan's placement",
         {.cover = 0.88f, .least_sector = 0.57f, .halves_balance = 0.77f, .shadow = 0.1f, .clear = 0.05f}, false},
        // Halves nearly even and an edge the rubbing left round: the eraser
        // leaves a plain shadow and paper rubbed clear; an off fill or a
        // letter under a fill one of them alone.
        {"light hand's half erased mark, round edge",
         {.cover = 0.89f, .least_sector = 0.57f, .halves_balance = 0.75f, .shadow = 0.19f, .clear = 0.11f}, true},
        {"fill over a letter, shadow without paper",
         {.cover = 0.92f, .least_sector = 0.72f, .halves_balance = 0.69f, .shadow = 0.27f, .clear = 0.0f}, false},
        {"off fill's crescent of paper",
         {.cover = 0.9f, .least_sector = 0.7f, .halves_balance = 0.72f, .shadow = 0.09f, .clear = 0.1f}, false},
    };
    for (const auto& row : rows) EXPECT_EQ(half_erased(row.shape), row.erased) << row.name;
}

// Filled discs that a person reads or not: a fill off the placement is split
// by no eraser, while a grey shadow dark enough to fill the disc still shows
// where the eraser took half the mark.
TEST_P(MarkShapeCase, AHalfErasedFillIsNoAnswer) {
    const float radius = GetParam();
    const auto full = [](double u, double v) { return disc(u, v, 0.03, -0.02, 0.85); };
    const auto kept = [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.85) && u + v < 0.2; };
    const auto kept_most = [](double u, double v) { return disc(u, v, 0.0, 0.0, 0.9) && u - 0.5 * v < 0.25; };
    const struct {
        const char* name;
        Drawn drawn;
        float placed_off;
        bool answer;
    } cases[] = {
        {"full mark", {.mark = full}, 0.0f, true},
        {"full mark in a dark print", {.dark_print = true, .mark = full}, 0.0f, true},
        {"full mark a third of the radius off the placement", {.dark_print = true, .mark = full}, 0.3f, true},
        {"light pencil on grey paper", {.paper = 214, .pencil = 150, .mark = full}, 0.0f, true},
        {"half erased to a dark shadow", {.rest = 150, .mark = kept, .faint = full}, 0.0f, false},
        {"half erased to a dark shadow in a dark print",
         {.dark_print = true, .rest = 150, .mark = kept, .faint = full}, 0.0f, false},
        // An off fill is uneven about the placement as an erased one is, but its edge is round.
        {"full mark half the radius off the placement", {.mark = full}, 0.5f, true},
        {"large full mark off the placement",
         {.mark = [](double u, double v) { return disc(u, v, 0.0, 0.0, 1.0); }}, 0.6f, true},
        // Rubbed out to the paper along a straight edge: a trace as pale as the paper,
        // whatever the scan's blur makes of it.
        {"half erased to the paper", {.rest = 240, .mark = kept_most, .faint = full}, 0.0f, false},
        {"half erased to the paper in a dark print",
         {.dark_print = true, .rest = 240, .mark = kept_most, .faint = full}, 0.0f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at radius " + std::to_string(radius));
        const float cx = 4.0f * radius, cy = 4.0f * radius;
        const RgbImage page = draw(c.drawn, radius, cx, cy);
        const MarkShape shape = MarkJudge(radius).shape(page.view(), cx + c.placed_off * radius, cy);
        EXPECT_EQ(answer_mark(shape), c.answer) << "cover " << shape.cover << ", balance " << shape.halves_balance
                                                << ", straight edge " << shape.straight_edge;
    }
}

TEST(MarkShape, NothingOnThePageIsNoDisc) {
    const RgbImage page(40, 40, 255);
    const MarkJudge judge(8.0f);
    EXPECT_FALSE(filled_disc(judge.shape(page.view(), 20.0f, 20.0f)));
    // A bubble whose judged disc lies off the page.
    EXPECT_FALSE(filled_disc(judge.shape(page.view(), -100.0f, 500.0f)));
    // A radius that makes no disc.
    EXPECT_FALSE(filled_disc(MarkJudge(0.0f).shape(page.view(), 20.0f, 20.0f)));
}

// A judge made for the page's width reads its samples at offsets made
// once; every judgement must stay that of the plain judge, also where a
// bubble lies by the page's edge (its samples read one by one) and on a page
// of another width than the one the offsets were made for.
TEST(MarkShape, AJudgeMadeForThePageWidthJudgesAsThePlainOne) {
    const auto full = [](double u, double v) { return disc(u, v, 0.03, -0.02, 0.85); };
    const auto with = [](auto a, auto b) { return [=](double u, double v) { return a(u, v) || b(u, v); }; };
    struct Case {
        const char* name;
        Drawn drawn;
        float centre_share;  // the bubble's centre, shares of the radius from the page's top left
        int width_change;    // the judge's page width less the page's
    };
    const Case cases[] = {
        {"full mark", {.mark = full}, 4.0f, 0},
        {"wide X", {.mark = with(with(full, stroke(-1.1, -1.1, 1.0, 1.0, 0.1)), stroke(-1.0, 1.05, 1.1, -1.0, 0.1))}, 4.0f, 0},
        {"darker stroke across a fill", {.pencil = 120, .rest = 20, .mark = full, .faint = stroke(-0.8, 0.0, 0.8, 0.0, 0.1)}, 4.0f, 0},
        {"full mark among near dark rings", {.dark_print = true, .mark = full, .pitch = 2.1}, 4.0f, 0},
        {"X by the page's edge", {.mark = with(full, stroke(-1.3, 0.9, 1.3, -0.9, 0.1))}, 1.2f, 0},
        {"X on a page wider than the judge's", {.mark = with(full, stroke(-1.3, 0.9, 1.3, -0.9, 0.1))}, 4.0f, -7},
    };
    for (const float radius : {7.5f, 15.0f}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at radius " + std::to_string(radius));
            const float cx = c.centre_share * radius, cy = c.centre_share * radius;
            const RgbImage page = draw(c.drawn, radius, cx, cy);
            std::vector<PointF> around;
            if (c.drawn.pitch > 0.0) {
                const auto step = static_cast<float>(c.drawn.pitch) * radius;
                around = {{cx - step, cy}, {cx + step, cy}, {cx, cy - step}, {cx, cy + step}};
            }
            const auto width = static_cast<std::uint32_t>(static_cast<int>(page.width) + c.width_change);
            const MarkShape plain = MarkJudge(radius).shape(page.view(), cx, cy, around);
            const MarkShape made = MarkJudge(radius, width).shape(page.view(), cx, cy, around);
            EXPECT_EQ(made.cover, plain.cover);
            EXPECT_EQ(made.least_sector, plain.least_sector);
            EXPECT_EQ(made.struck_through, plain.struck_through);
            EXPECT_EQ(made.halves_balance, plain.halves_balance);
            EXPECT_EQ(made.shadow, plain.shadow);
            EXPECT_EQ(made.clear, plain.clear);
            EXPECT_EQ(made.straight_edge, plain.straight_edge);
            EXPECT_EQ(made.stroke_across, plain.stroke_across);
            EXPECT_EQ(made.strokes_crossing, plain.strokes_crossing);
        }
    }
}

}  // namespace
}  // namespace kavrin::omr
