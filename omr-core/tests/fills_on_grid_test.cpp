#include "omr/fills_on_grid.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kavrin::omr {
namespace {

// Empty bubbles of a faded copy at 20 ink levels, fills at 200.
std::vector<float> grid_with_fills(std::size_t bubbles, std::size_t fills, float fill = 200.0f) {
    std::vector<float> grid(bubbles, 20.0f);
    for (std::size_t i = 0; i < fills && i < bubbles; ++i) grid[i * (bubbles / fills)] = fill;
    return grid;
}

TEST(FillsOnGrid, TheFormWhoseGridHoldsClearlyMoreFillsIsFavoured) {
    struct Row {
        std::string name;
        std::size_t one, other;
        bool favoured;
    };
    const Row rows[] = {
        {"the printed form's grid, the other's missing a third", 266, 183, true},
        {"the other's grid sharing three quarters of the lattice", 266, 188, true},
        {"the other holding most fills as well", 197, 170, false},
        {"the other holding more", 150, 266, false},
        {"alike", 100, 100, false},
        {"too few fills to tell", 7, 0, false},
        {"a few fills, none on the other", 8, 0, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(fills_favour(row.one, row.other), row.favoured);
    }
}

TEST(FillsOnGrid, AFillCountsByItsRiseAboveItsGridsEmptyBubbles) {
    const std::vector<float> grid = grid_with_fills(400, 40);
    const std::vector<std::vector<float>> grids{grid};
    const std::optional<float> rise = fill_rise_of(grids);
    ASSERT_TRUE(rise);
    EXPECT_FLOAT_EQ(*rise, 90.0f);
    EXPECT_EQ(filled_count(grid, *rise), 40u);
    // The same grid on a darker page: the rise is taken above its own median.
    std::vector<float> darker = grid;
    for (float& v : darker) v += 50.0f;
    EXPECT_EQ(filled_count(darker, *rise), 40u);
    // A light fill, half as dark above the paper, still counts.
    EXPECT_EQ(filled_count(grid_with_fills(400, 40, 110.0f), *rise), 40u);
}

// A hand that fills most bubbles lightly and a few firmly: the light fills
// are the typical ones, and every fill counts, on its own grid and not on
// another that holds only some of them.
TEST(FillsOnGrid, ALightHandsFillsCountBesideAFewFirmOnes) {
    const auto with_firm_fills = [](std::vector<float> grid) {
        for (std::size_t i = 0; i < 18; ++i) grid[i * 22 + 1] = 200.0f;
        return grid;
    };
    const std::vector<float> own = with_firm_fills(grid_with_fills(1000, 250, 85.0f));
    const std::vector<float> other = with_firm_fills(grid_with_fills(1000, 125, 85.0f));
    const std::vector<std::vector<float>> grids{own, other};
    const std::optional<float> rise = fill_rise_of(grids);
    ASSERT_TRUE(rise);
    EXPECT_EQ(filled_count(own, *rise), 268u);
    EXPECT_TRUE(fills_favour(filled_count(own, *rise), filled_count(other, *rise)));
}

TEST(FillsOnGrid, APageWithoutFillsTellsNothing) {
    const struct {
        std::string name;
        std::vector<std::vector<float>> grids;
    } rows[] = {
        {"no bubble rises", {std::vector<float>(400, 20.0f)}},
        {"a smudge on a few bubbles", {grid_with_fills(400, 4)}},
        {"faint ink only", {grid_with_fills(400, 40, 50.0f)}},
        {"no bubbles on the page", {std::vector<float>{}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(fill_rise_of(row.grids));
    }
}

}  // namespace
}  // namespace kavrin::omr
