// The paper is seen in the gaps between a bubble and its neighbours of the
// same row (or column) of its field. A gap is measured line by line across
// it, as far either side of its middle as the bubble's measured disc reaches:
// on each line, the brightest red along it between the two rings' outlines.
// Each line is judged against the same line of the field's typical gap of
// that direction (the gaps' width, and so how much of the outlines' blur
// reaches each line, differs between rows and columns, between fields and
// from the middle of a gap to its ends), and the shares are averaged as the
// disc would see them. A bubble's light along a direction is that of the
// brightest gap near it on its line, so that one gap covered by a spilled
// mark or a frame does not count as shade; a crease along the line shades
// them all. A shade falls off smoothly across the line; a pencil line drawn
// along the row is a narrow dark band, paper either side of it, and no shade.

#include "omr/paper_shade.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>

#include "common/f32.hpp"

namespace kavrin::omr {

namespace {

// Full light of a red channel.
constexpr float kFullRed = 255.0f;
// Gaps on each side of a bubble along a line that tell its light.
constexpr std::size_t kGapsEachSide = 2;
// Fewest gaps of a field along a direction that tell its typical gap.
constexpr std::size_t kFieldGapSample = 8;
// How far (shares of light) a line across a gap may lie below the lines on
// both sides of it, a dip's reach away, and still belong to a shade: a crease
// bends its shade by some 0.03 over that reach, a pencil line drawn along the
// row is darker than the paper either side of it by 0.3 or more.
constexpr float kShadeDip = 0.15f;
// The reach (pixels) at which a line is compared with its sides, as a share
// of the disc's radius: wider than half a pencil line.
constexpr float kDipReachShare = 0.6f;
// Most lines measured on each side of a gap's middle: at higher resolutions
// every second or third pixel line, which follows a shade as well.
constexpr std::int32_t kLinesEachSide = 5;
// Marks a line of a gap that lies off the page.
constexpr float kOffPage = -1.0f;

// The lines of the gaps of one field along one direction: for every gap, the
// brightest red of each line across it, `width` lines a gap.
struct GapLines {
    std::size_t width = 0;
    std::vector<float> lines;

    std::span<const float> of(std::size_t gap) const {
        return std::span<const float>(lines).subspan(gap * width, width);
    }
};

// The brightest red of the pixels b0..b1 along line `a` (a row when
// along_x, else a column), stepping from the first pixel: every gap line of every field
// takes this loop, and the pixel's address computed afresh for each pixel
// cost more than its comparison.
std::uint8_t brightest_red(RgbView page, std::int64_t a, std::int64_t b0, std::int64_t b1, bool along_x) {
    const std::uint8_t* p = along_x ? page.at(static_cast<std::uint32_t>(b0), static_cast<std::uint32_t>(a))
                                    : page.at(static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b0));
    const std::size_t step = along_x ? std::size_t{3} : std::size_t{3} * page.width;
    const auto count = static_cast<std::size_t>(b1 - b0 + 1);
    std::uint8_t best = 0;
    for (std::size_t k = 0; k < count; ++k) best = std::max(best, p[k * step]);
    return best;
}

// The lines of the gap centred at `at`, `step` pixels apart and `half` lines
// either side of its middle, each the brightest red within `along` of the
// middle along the gap's line.
void measure_gap(RgbView page, PointF at, std::int32_t along, std::int32_t half, std::int32_t step, bool along_x,
                 std::span<float> out) {
    const std::int64_t cx = saturating_cast<std::int32_t>(at.x);
    const std::int64_t cy = saturating_cast<std::int32_t>(at.y);
    const std::int64_t middle = along_x ? cy : cx;
    const std::int64_t centre = along_x ? cx : cy;
    const std::int64_t across_end = along_x ? page.height : page.width;
    const std::int64_t along_end = along_x ? page.width : page.height;
    const std::int64_t b0 = std::max<std::int64_t>(centre - along, 0);
    const std::int64_t b1 = std::min<std::int64_t>(centre + along, along_end - 1);
    for (std::int64_t k = 0; k < static_cast<std::int64_t>(out.size()); ++k) {
        const std::int64_t a = middle + (k - half) * step;
        if (a < 0 || a >= across_end || b0 > b1) {
            out[static_cast<std::size_t>(k)] = kOffPage;
            continue;
        }
        out[static_cast<std::size_t>(k)] = static_cast<float>(brightest_red(page, a, b0, b1, along_x));
    }
}

// The share of light a gap shows against the field's typical gap, as the
// disc sees it, and whether it is smooth: no line much darker than the
// lines `dip_reach` to either side of it.
struct GapShade {
    float share = 1.0f;
    bool smooth = true;
};

std::optional<GapShade> gap_shade(std::span<const float> lines, std::span<const float> typical,
                                  std::span<const float> weights, std::size_t dip_reach, std::vector<float>& shares) {
    shares.assign(lines.size(), kOffPage);
    float sum = 0.0f;
    float weight_sum = 0.0f;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k] == kOffPage || !(typical[k] > 0.0f)) continue;
        shares[k] = lines[k] / typical[k];
        sum += weights[k] * shares[k];
        weight_sum += weights[k];
    }
    if (!(weight_sum > 0.0f)) return std::nullopt;
    bool smooth = true;
    for (std::size_t k = dip_reach; k + dip_reach < shares.size(); ++k) {
        const float before = shares[k - dip_reach];
        const float after = shares[k + dip_reach];
        if (shares[k] == kOffPage || before == kOffPage || after == kOffPage) continue;
        if (std::min(before, after) - shares[k] > kShadeDip) smooth = false;
    }
    return GapShade{std::min(1.0f, sum / weight_sum), smooth};
}

// Per bubble, the shade of the brightest gap near it along its rows (by_row)
// or its columns; none where a bubble has no gap on that line or the field
// too few gaps to tell its typical one.
std::vector<std::optional<GapShade>> shade_along(RgbView page, const Field& field, std::span<const PointF> centres,
                                                 float radius, float disc_radius, bool by_row) {
    const std::size_t n = std::min(field.bubbles.size(), centres.size());
    std::vector<std::optional<GapShade>> shade(n);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    const auto line_of = [&](std::size_t i) { return by_row ? field.bubbles[i].row : field.bubbles[i].col; };
    const auto place_of = [&](std::size_t i) { return by_row ? field.bubbles[i].col : field.bubbles[i].row; };
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        if (line_of(a) != line_of(b)) return line_of(a) < line_of(b);
        return place_of(a) < place_of(b);
    });

    // The lines measured across a gap, and the disc's pixels on each, as
    // disc_ink counts them.
    const std::int32_t across = std::max(0, saturating_cast<std::int32_t>(disc_radius));
    const std::int32_t step = std::max(1, (across + kLinesEachSide - 1) / kLinesEachSide);
    const std::int32_t half = across / step;
    GapLines gaps;
    gaps.width = static_cast<std::size_t>(half) * 2 + 1;
    std::vector<float> weights(gaps.width, 0.0f);
    for (std::size_t k = 0; k < gaps.width; ++k) {
        const float offset = static_cast<float>((static_cast<std::int64_t>(k) - half) * step);
        const float chord_squared = disc_radius * disc_radius - offset * offset;
        if (chord_squared >= 0.0f) weights[k] = 2.0f * std::floor(std::sqrt(chord_squared)) + 1.0f;
    }

    // gap_at[k]: the gap between order[k] and order[k + 1] when both lie on one line.
    std::vector<std::optional<std::size_t>> gap_at(n);
    std::size_t count = 0;
    for (std::size_t k = 0; k + 1 < n; ++k)
        if (line_of(order[k]) == line_of(order[k + 1])) gap_at[k] = count++;
    if (count < kFieldGapSample) return shade;
    gaps.lines.assign(count * gaps.width, kOffPage);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        if (!gap_at[k]) continue;
        const PointF a = centres[order[k]];
        const PointF b = centres[order[k + 1]];
        const PointF mid{(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f};
        const float half_distance = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)) * 0.5f;
        const std::int32_t along = std::max(0, saturating_cast<std::int32_t>(half_distance - radius));
        measure_gap(page, mid, along, half, step, by_row,
                    std::span<float>(gaps.lines).subspan(*gap_at[k] * gaps.width, gaps.width));
    }

    // The field's typical gap: line by line, the upper median over its gaps.
    std::vector<float> typical(gaps.width, 0.0f);
    std::vector<float> column;
    for (std::size_t line = 0; line < gaps.width; ++line) {
        column.clear();
        for (std::size_t g = 0; g < count; ++g)
            if (const float v = gaps.of(g)[line]; v != kOffPage) column.push_back(v);
        if (!column.empty()) typical[line] = upper_median(column);
    }
    const auto dip_reach = static_cast<std::size_t>(
        std::max(1, round_to<std::int32_t>(kDipReachShare * disc_radius / static_cast<float>(step))));
    std::vector<std::optional<GapShade>> gap_shades(count);
    std::vector<float> shares;
    for (std::size_t g = 0; g < count; ++g) gap_shades[g] = gap_shade(gaps.of(g), typical, weights, dip_reach, shares);

    for (std::size_t k = 0; k < n; ++k) {
        std::optional<GapShade> best;
        const auto take = [&](std::size_t at) {
            if (!gap_at[at]) return;
            const std::optional<GapShade>& s = gap_shades[*gap_at[at]];
            if (s && (!best || s->share > best->share)) best = s;
        };
        // The gaps before it on its line, then those after it.
        for (std::size_t s = 1; s <= kGapsEachSide && s <= k; ++s) {
            if (line_of(order[k - s]) != line_of(order[k])) break;
            take(k - s);
        }
        for (std::size_t s = 0; s < kGapsEachSide && k + s + 1 < n; ++s) {
            if (line_of(order[k + s + 1]) != line_of(order[k])) break;
            take(k + s);
        }
        shade[order[k]] = best;
    }
    return shade;
}

// The light a shade lets through, or 1 where it shows none: shallower than
// the margin, so deep that it is ink, or a narrow dark band.
float shade_light(const std::optional<GapShade>& shade) {
    if (!shade || !shade->smooth) return 1.0f;
    if (shade->share < 1.0f - kShadeMargin && shade->share >= kDeepestShadeLight) return shade->share;
    return 1.0f;
}

}  // namespace

std::vector<float> paper_light(RgbView page, const Field& field, std::span<const PointF> centres, float radius,
                               float disc_radius) {
    const auto along_rows = shade_along(page, field, centres, radius, disc_radius, true);
    const auto along_columns = shade_along(page, field, centres, radius, disc_radius, false);
    std::vector<float> light(along_rows.size(), 1.0f);
    for (std::size_t i = 0; i < light.size(); ++i)
        light[i] = std::min(shade_light(along_rows[i]), shade_light(along_columns[i]));
    return light;
}

float unshaded_ink(float ink, float light) { return kFullRed - (kFullRed - ink) / light; }

}  // namespace kavrin::omr
