#include "omr/mark_shape.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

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

TEST(MarkShape, NothingOnThePageIsNoDisc) {
    const RgbImage page(40, 40, 255);
    const MarkJudge judge(8.0f);
    EXPECT_FALSE(filled_disc(judge.shape(page.view(), 20.0f, 20.0f)));
    // A bubble whose judged disc lies off the page.
    EXPECT_FALSE(filled_disc(judge.shape(page.view(), -100.0f, 500.0f)));
    // A radius that makes no disc.
    EXPECT_FALSE(filled_disc(MarkJudge(0.0f).shape(page.view(), 20.0f, 20.0f)));
}

}  // namespace
}  // namespace kavrin::omr
