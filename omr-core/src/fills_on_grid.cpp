// Fills looked for at the centres of a form's bubbles, each grid once.

#include "omr/fills_on_grid.hpp"

#include <algorithm>
#include <functional>

#include "ink_map.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

namespace {

// Half the side of the square measured at a bubble's centre, in bubble
// radii: it lies inside the disc a fill covers even where the fill is drawn
// a fifth of a radius off centre, and a grid a third of a pitch off its
// fills sees the fill's edge only.
constexpr float kCentreHalfSide = 0.45f;

// The strongest rises over every grid must reach a fill's at their upper
// median: a page with answers holds tens of fills, while a word of
// handwriting or a smudge lying on some bubble is one or two.
constexpr std::size_t kStrongestRises = 16;

// A bubble counts filled when it rises half a typical fill above its grid's
// median: a light fill is half a firm one.
constexpr float kFilledShareOfTypical = 0.5f;

// A typical fill rises this far above the grid's median (ink levels) at
// least; below it the page holds no fills to tell grids by (a faded copy's
// paper and rings vary by ten to twenty levels). Every rise this high is a
// fill's, and the typical fill is their median: a hand that fills most
// bubbles lightly (65 levels) and a dozen firmly (180) fills lightly, and
// a share of the firm fills' rise would count none of its light ones.
constexpr float kLeastTypicalFillRise = 40.0f;

// The fills favour one grid when it holds this many fills more than the
// other at least ...
constexpr std::size_t kLeastFillsAhead = 8;
// ... and the other grid holds at most this share of its count: the
// printed form's own grid misses no fill, while an installed form whose
// bubbles share its lattice in places (the installed forms of one maker
// share a 50 pixel grid, 4 pixels apart) holds up to three quarters of
// them and misses the fills of fields it does not have there.
constexpr float kMostShareOfOther = 0.8f;

float median_of(std::vector<float> values) {
    if (values.empty()) return 0.0f;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

}  // namespace

std::vector<float> centre_inks(const ByteMap& ink, const Template& tmpl, const MarkMap& map, float scale_across) {
    const float half = kCentreHalfSide * tmpl.radius * map.s;
    float column = 0.0f;
    for (const Mark& mark : tmpl.marks) column += mark.x;
    if (!tmpl.marks.empty()) column /= static_cast<float>(tmpl.marks.size());
    std::vector<float> inks;
    for (const Field& field : tmpl.fields)
        for (const Bubble& bubble : field.bubbles) {
            const PointF centre = map_point(map, column + (bubble.x - column) * scale_across, bubble.y);
            if (!(centre.x - half >= 0.0f && centre.y - half >= 0.0f &&
                  centre.x + half < static_cast<float>(ink.width) && centre.y + half < static_cast<float>(ink.height)))
                continue;
            const std::optional<float> mean = mean_ink(ink, std::round(centre.x - half), std::round(centre.y - half),
                                                       std::round(centre.x + half) + 1.0f,
                                                       std::round(centre.y + half) + 1.0f);
            if (mean) inks.push_back(*mean);
        }
    return inks;
}

std::size_t filled_count(std::span<const float> centre_inks, float fill_rise) {
    const float median = median_of(std::vector<float>(centre_inks.begin(), centre_inks.end()));
    return static_cast<std::size_t>(
        std::count_if(centre_inks.begin(), centre_inks.end(), [&](float v) { return v - median >= fill_rise; }));
}

std::optional<float> fill_rise_of(std::span<const std::vector<float>> grids) {
    std::vector<float> rises;
    for (const std::vector<float>& grid : grids) {
        const float median = median_of(grid);
        for (const float v : grid) rises.push_back(v - median);
    }
    if (rises.size() < kStrongestRises) return std::nullopt;
    std::partial_sort(rises.begin(), rises.begin() + kStrongestRises, rises.end(), std::greater<>());
    if (!(rises[kStrongestRises / 2] >= kLeastTypicalFillRise)) return std::nullopt;
    std::erase_if(rises, [](float rise) { return rise < kLeastTypicalFillRise; });
    return kFilledShareOfTypical * median_of(std::move(rises));
}

std::optional<std::vector<std::size_t>> fills_on_grids(const ByteMap& ink, std::span<const PlacedGrid> placed,
                                                       std::span<const float> scales) {
    std::vector<std::vector<float>> grids;
    for (const PlacedGrid& grid : placed) grids.push_back(centre_inks(ink, *grid.tmpl, grid.map, 1.0f));
    const std::optional<float> rise = fill_rise_of(grids);
    if (!rise) return std::nullopt;
    std::vector<std::size_t> counts;
    for (const PlacedGrid& grid : placed) {
        std::size_t most = 0;
        for (const float scale : scales)
            most = std::max(most, filled_count(centre_inks(ink, *grid.tmpl, grid.map, scale), *rise));
        counts.push_back(most);
    }
    return counts;
}

bool fills_favour(std::size_t one, std::size_t other) {
    return one >= other + kLeastFillsAhead && static_cast<float>(other) <= kMostShareOfOther * static_cast<float>(one);
}

}  // namespace kavrin::omr
