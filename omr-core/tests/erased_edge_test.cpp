#include "omr/erased_edge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace kavrin::omr {
namespace {

TEST(InkEnd, TheEndOfTheLongestRunOfInk) {
    const struct {
        const char* name;
        std::vector<float> ink;
        std::optional<float> end;
    } rows[] = {
        {"fill then paper", {200, 200, 200, 0, 0, 0}, 2.5f},
        // A ring's toner first, then a gap of paper, then the fill kept.
        {"ring, gap, fill, paper", {200, 0, 200, 200, 200, 200, 0, 0}, 5.5f},
        // A black letter beyond the edge is shorter than the fill.
        {"fill, paper, letter", {200, 200, 200, 200, 0, 0, 220, 0}, 3.5f},
        {"ink to the line's end", {0, 0, 200, 200, 200}, std::nullopt},
        {"no ink", {0, 10, 20, 10}, std::nullopt},
        {"empty line", {}, std::nullopt},
    };
    for (const auto& row : rows) {
        const std::optional<float> end = ink_end(row.ink, 100.0f);
        ASSERT_EQ(end.has_value(), row.end.has_value()) << row.name;
        if (end) {
            EXPECT_NEAR(*end, *row.end, 1e-4f) << row.name;
        }
    }
}

// Edge positions of a straight line and of discs' rims, as the lines across
// the edge at offsets either side of the middle find them.
TEST(EdgeBend, StraightAgainstRound) {
    const std::vector<float> across = {-0.7f, -0.6f, -0.5f, -0.4f, -0.3f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    const auto rim = [&](float fill_radius, float off) {
        std::vector<float> along;
        for (float v : across) along.push_back(std::sqrt(fill_radius * fill_radius - v * v) - off);
        return along;
    };
    const auto line = [&](float at, float slope) {
        std::vector<float> along;
        for (float v : across) along.push_back(at + slope * v);
        return along;
    };
    const struct {
        const char* name;
        std::vector<float> along;
        float least;
        float most;
    } rows[] = {
        {"eraser's straight edge across the middle", line(0.0f, 0.0f), -0.01f, 0.01f},
        {"eraser's edge, slanted and off the middle", line(0.3f, 0.4f), -0.01f, 0.01f},
        {"fill of a student's size off the placement", rim(0.85f, 0.3f), -1.0f, -0.55f},
        {"fill spilling over its ring", rim(1.1f, 0.5f), -0.55f, -0.4f},
    };
    for (const auto& row : rows) {
        const float bend = edge_bend(across, row.along);
        EXPECT_GE(bend, row.least) << row.name;
        EXPECT_LE(bend, row.most) << row.name;
    }
    // Fewer than three points, or all at one offset, fit no parabola.
    EXPECT_EQ(edge_bend(std::vector<float>{0.3f, 0.4f}, std::vector<float>{0.1f, 0.5f}), 0.0f);
    EXPECT_EQ(edge_bend(std::vector<float>{0.3f, 0.3f, 0.3f}, std::vector<float>{0.1f, 0.5f, 0.2f}), 0.0f);
}

TEST(StraightEdge, ABendNoRoundFillHasOnEnoughLines) {
    const struct {
        const char* name;
        float bend;
        std::size_t lines;
        bool straight;
    } rows[] = {
        {"straight", 0.0f, 10, true},
        {"a scan's blur and pencil grain", -0.2f, 8, true},
        {"bending away from the ink", 0.3f, 10, true},
        {"round fill spilling over its ring", -0.45f, 10, false},
        {"round fill", -0.6f, 10, false},
        {"too few lines found the edge", 0.0f, 5, false},
        {"no line found the edge", 0.0f, 0, false},
    };
    for (const auto& row : rows) EXPECT_EQ(straight_edge(row.bend, row.lines, 10), row.straight) << row.name;
}

// The edges that the lines at offsets either side of the middle find, some
// notched at one line: an eraser's straight edge stays straight once the
// notch is left out, a round fill's rim bends whichever line is left out.
TEST(BendButOne, ANotchAtOneLineLeftOut) {
    const std::vector<float> across = {-0.7f, -0.6f, -0.5f, -0.4f, 0.4f, 0.5f, 0.6f, 0.7f};
    constexpr std::size_t kTried = 8;
    const auto rim = [&](float fill_radius, float off) {
        std::vector<float> along;
        for (float v : across) along.push_back(std::sqrt(fill_radius * fill_radius - v * v) - off);
        return along;
    };
    const auto notched = [](std::vector<float> along, std::size_t at, float by) {
        along[at] += by;
        return along;
    };
    const std::vector<float> straight = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
    const struct {
        const char* name;
        std::vector<float> across;
        std::vector<float> along;
        bool straight;
    } rows[] = {
        {"eraser's straight edge", across, straight, true},
        // A worn eraser's corner took a bite out of the kept fill at the end of the edge.
        {"eraser's edge notched at its end", across, notched(straight, 7, -0.4f), true},
        // A letter printed under the fill joins the part kept across the edge.
        {"eraser's edge pulled out by a letter at the middle", across, notched(straight, 4, 0.15f), true},
        {"eraser's ragged edge, slanted", across, {0.138f, 0.113f, 0.151f, 0.189f, 0.235f, 0.106f, 0.055f, 0.047f}, true},
        {"fill of a student's size off the placement", across, rim(0.85f, 0.3f), false},
        {"fill spilling over its ring", across, rim(1.1f, 0.5f), false},
        {"fill off the placement, one line notched", across, notched(rim(0.85f, 0.3f), 2, 0.1f), false},
        {"fill spilling over its ring, one line notched", across, notched(rim(1.1f, 0.5f), 0, -0.1f), false},
        // Five lines of eight found the edge: none of them may be left out.
        {"eraser's edge notched, on too few lines to leave one out",
         {-0.7f, -0.6f, -0.5f, 0.6f, 0.7f}, {0.2f, 0.2f, 0.2f, 0.2f, -0.2f}, false},
    };
    for (const auto& row : rows) {
        const float bend = bend_but_one(row.across, row.along, kTried);
        EXPECT_EQ(straight_edge(bend, row.across.size(), kTried), row.straight) << row.name << ": bend " << bend;
    }
    EXPECT_EQ(bend_but_one({}, {}, kTried), 0.0f);
}

}  // namespace
}  // namespace kavrin::omr
