#include "omr/fill_centres.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "omr/read_fields.hpp"

namespace kavrin::omr {

namespace {

// The disc whose ink's centre is followed, as a share of the radius: the
// fill's own extent, so that a fill off its placement leaves paper on one
// side of it (a smaller disc lies wholly inside the fill and never moves).
constexpr float kFollowedShare = 1.0f;
// Where the mark's darkness is read: over the measured disc, at this
// quantile of it (of 100); and where the paper is read: a circle past the
// printed ring (share of the radius), its lightest tenth.
constexpr std::size_t kMarkPercent = 70;
constexpr float kPaperShare = 1.25f;
constexpr int kPaperSamples = 32;
constexpr std::size_t kPaperPercent = 10;
// The least ink (of 255) by which the fill stands out of the paper.
constexpr int kLeastContrast = 24;
// Steps of following, and the shift (pixels) below which the centre has settled.
constexpr int kFollowSteps = 6;
constexpr float kSettled = 0.25f;
// A fill lies at most this far off its placement (share of the radius):
// past it the ink followed is a neighbour's or a stroke's.
constexpr float kFarthestOffset = 0.6f;
// Other fills of the field off their placements by about the same as one
// fill, enough that its offset is the placement's: a half-erased mark's own
// offset, towards the half it kept, matches one fill's by chance at most.
constexpr std::size_t kLeastSharingFills = 2;
// Near it: within this many radii, some three rows of answers either way
// (a placement bends over a few rows; marks elsewhere in a wide field lie
// off each in its own way).
constexpr float kNeighbourReach = 8.0f;
// About the same: within this share of the radius (a fill's own unevenness
// moves its centre by less).
constexpr float kAgreeReach = 0.15f;
// An offset under this share of the radius leaves no crescent worth
// judging again.
constexpr float kLeastOffset = 0.1f;

int percentile(std::vector<int>& values, std::size_t percent) {
    const auto at = static_cast<std::ptrdiff_t>(values.size() * percent / 100);
    std::nth_element(values.begin(), values.begin() + at, values.end());
    return values[static_cast<std::size_t>(at)];
}

}  // namespace

std::optional<PointF> fill_offset(RgbView page, float x, float y, float radius) {
    if (!(radius >= 1.0f) || !std::isfinite(radius) || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    const auto x0 = static_cast<std::int64_t>(std::lround(x));
    const auto y0 = static_cast<std::int64_t>(std::lround(y));
    std::vector<int> paper;
    for (int k = 0; k < kPaperSamples; ++k) {
        const float angle = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / kPaperSamples;
        paper.push_back(ink_at_or_paper(page, x0 + std::lround(kPaperShare * radius * std::cos(angle)),
                               y0 + std::lround(kPaperShare * radius * std::sin(angle))));
    }
    const auto middle_reach = static_cast<std::int64_t>(kMeasuredDiscShare * radius);
    std::vector<int> middle;
    for (std::int64_t dy = -middle_reach; dy <= middle_reach; ++dy)
        for (std::int64_t dx = -middle_reach; dx <= middle_reach; ++dx)
            if (dx * dx + dy * dy <= middle_reach * middle_reach) middle.push_back(ink_at_or_paper(page, x0 + dx, y0 + dy));
    const int paper_ink = percentile(paper, kPaperPercent);
    const int mark = percentile(middle, kMarkPercent);
    if (mark - paper_ink < kLeastContrast) return std::nullopt;
    const int cut = (mark + paper_ink + 1) / 2;

    const float followed = kFollowedShare * radius;
    const auto reach = static_cast<std::int64_t>(std::ceil(followed));
    float cx = x;
    float cy = y;
    for (int step = 0; step < kFollowSteps; ++step) {
        const auto ix = static_cast<std::int64_t>(std::lround(cx));
        const auto iy = static_cast<std::int64_t>(std::lround(cy));
        double sum_x = 0.0;
        double sum_y = 0.0;
        std::size_t count = 0;
        for (std::int64_t dy = -reach; dy <= reach; ++dy)
            for (std::int64_t dx = -reach; dx <= reach; ++dx) {
                const float fx = static_cast<float>(ix + dx) - cx;
                const float fy = static_cast<float>(iy + dy) - cy;
                if (fx * fx + fy * fy > followed * followed || ink_at_or_paper(page, ix + dx, iy + dy) < cut) continue;
                sum_x += fx;
                sum_y += fy;
                ++count;
            }
        if (count == 0) return std::nullopt;
        const auto shift_x = static_cast<float>(sum_x / static_cast<double>(count));
        const auto shift_y = static_cast<float>(sum_y / static_cast<double>(count));
        cx += shift_x;
        cy += shift_y;
        if (std::hypot(cx - x, cy - y) > kFarthestOffset * radius) return std::nullopt;
        if (std::hypot(shift_x, shift_y) < kSettled) break;
    }
    return PointF{cx - x, cy - y};
}

bool offset_shared(const PlacedFill& fill, std::span<const PlacedFill> fills, float radius) {
    if (std::hypot(fill.offset.x, fill.offset.y) < kLeastOffset * radius) return false;
    const auto near = static_cast<std::size_t>(std::count_if(fills.begin(), fills.end(), [&](const PlacedFill& o) {
        return std::hypot(o.at.x - fill.at.x, o.at.y - fill.at.y) <= kNeighbourReach * radius &&
               std::hypot(o.offset.x - fill.offset.x, o.offset.y - fill.offset.y) <= kAgreeReach * radius;
    }));
    return near >= kLeastSharingFills + 1;  // its own offset among them
}

}  // namespace kavrin::omr
