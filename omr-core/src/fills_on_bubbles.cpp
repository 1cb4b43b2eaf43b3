#include "omr/fills_on_bubbles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "common/f32.hpp"
#include "omr/read_fields.hpp"
#include "omr/ring_window.hpp"

namespace kavrin::omr {

namespace {

// A cell holds a fill where one of its bubbles' discs, at some offset, rises
// this much (mean ink per disc pixel, of 255) above the field's typical
// bubble at that offset: half of a light pencil fill, more than the grain,
// JPEG and a ring's stroke that a blurred or shifted print leaves unevenly.
constexpr float kFillRise = 50.0f;
// Fewest filled cells whose offsets tell a field's: one or two marks may be
// drawn beside their bubble or be a stray. A field of fewer cells (a class
// or booklet row) is told by each of its cells' fills: a lone mark a
// quarter of a pitch off its bubble is doubtful all the same.
constexpr std::size_t kFewestFills = 3;
// Fewest bubbles whose print a typical bubble is told from: the one empty
// bubble of a field of two (a sex or session row) carries its own letter and
// its ring's unevenness, which a fill on the clean print then seems to lie
// off from.
constexpr std::size_t kFewestBubbles = 3;
// Fills are looked for up to this share of the pitch from their bubbles, and
// along in steps of this share of the radius (a fill is wider than its
// disc, so a coarser step still finds its middle).
constexpr float kSearchShare = 0.5f;
constexpr float kAlongStepShare = 0.25f;
// A fill's middle across is looked for in steps of this many pixels: where
// its high run ends between two steps, the line between them tells where.
constexpr std::int32_t kMiddleStep = 2;
// The fills' offset shows the field off its print beyond this share of the
// pitch, measured as the distance in pitches across and along together: a
// field a fifth of a pitch off both ways has its discs as far off their
// fills as one a quarter off one way.
constexpr float kOffShare = 0.25f;
// How far a fill's plateau of rise runs past where a climb first meets it,
// as a share of the radius: a fill inside its ring is the ring's size, the
// disc 0.6 of it.
constexpr float kPlateauShare = 0.4f;
// Bubbles whose nearest neighbour is measured for the field's pitch ...
constexpr std::size_t kPitchSample = 40;
// ... and whose discs' ink around them gives the field's typical bubble: a
// cell's one fill lies on one of its four to thirty bubbles, so most of
// them hold none.
constexpr std::size_t kTypicalSample = 16;
// A band of ink across a row (a fold's crease, a line drawn along the row)
// darkens every bubble of the row alike, and the typical bubble, taken over
// the whole field, holds none of it: each cell's bubble on the band rises as
// a fill does. A fill rises above the bubbles beside it in its row; a band
// lifts them as much. The bubbles beside are those this many pitches either
// side in the row ...
constexpr float kBesideReach = 2.5f;
// ... and a cell's rise is a band's where the middle of theirs at the same
// offset reaches this share of it: a fill on the band still rises above
// them by the fill's own ink, and one beside in the row, filled too, is one
// of several.
constexpr float kBandShare = 0.5f;
// Fewest bubbles beside that tell a band: a row of two is a pair of options.
constexpr std::size_t kFewestBeside = 2;

// The lower of the two middle values: of a field of two bubbles, one filled, the empty one.
std::uint32_t lower_median(std::vector<std::uint32_t>& values) {
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>((values.size() - 1) / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

bool cells_told(std::span<const std::uint32_t> cells, std::size_t count) {
    return cells.size() == count && std::all_of(cells.begin(), cells.end(), [&](std::uint32_t c) { return c < count; });
}

}  // namespace

float middle_above(std::span<const std::int64_t> rises, std::size_t peak, std::int64_t level) {
    if (peak >= rises.size()) return static_cast<float>(peak);
    // Where the line from the last sample at `level` or above to the first
    // below crosses the level.
    const auto crossing = [&](std::size_t inside, std::size_t outside) {
        const auto high = static_cast<float>(rises[inside] - level);
        const auto drop = static_cast<float>(rises[inside]) - static_cast<float>(rises[outside]);
        const float share = drop > 0.0f ? std::min(1.0f, high / drop) : 0.0f;
        const float step = outside > inside ? 1.0f : -1.0f;
        return static_cast<float>(inside) + step * share;
    };
    std::size_t first = peak;
    while (first > 0 && rises[first - 1] >= level) --first;
    std::size_t last = peak;
    while (last + 1 < rises.size() && rises[last + 1] >= level) ++last;
    const float left = first > 0 ? crossing(first, first - 1) : static_cast<float>(first);
    const float right = last + 1 < rises.size() ? crossing(last, last + 1) : static_cast<float>(last);
    return 0.5f * (left + right);
}

FieldPitch field_pitch(std::span<const PointF> centres, float radius) {
    std::vector<float> across;
    std::vector<float> along;
    const std::size_t stride = std::max<std::size_t>(1, (centres.size() + kPitchSample - 1) / kPitchSample);
    for (std::size_t i = 0; i < centres.size(); i += stride) {
        float best_across = std::numeric_limits<float>::infinity();
        float best_along = std::numeric_limits<float>::infinity();
        for (const PointF& q : centres) {
            const float dx = std::abs(q.x - centres[i].x);
            const float dy = std::abs(q.y - centres[i].y);
            if (dy < radius && dx > radius) best_across = std::min(best_across, dx);
            if (dx < radius && dy > radius) best_along = std::min(best_along, dy);
        }
        if (std::isfinite(best_across)) across.push_back(best_across);
        if (std::isfinite(best_along)) along.push_back(best_along);
    }
    const float lone = kLonePitch * radius;
    return {across.empty() ? lone : upper_median(across), along.empty() ? lone : upper_median(along)};
}

namespace {

// fills_offset of a field whose pitch is `pitch` (field_pitch).
std::optional<FillsOffset> fills_offset_at_pitch(std::span<const PointF> centres, std::span<const std::uint32_t> cells,
                                                 const ByteMap& ink, float radius, const FieldPitch& pitch) {
    const std::size_t count = centres.size();
    if (count < kFewestBubbles || !cells_told(cells, count) || !(radius > 0.0f)) return std::nullopt;
    const std::vector<PixelOffset> disc = disc_offsets(kMeasuredDiscShare * radius);
    if (disc.empty()) return std::nullopt;
    const RingWindow window(disc);
    const std::int32_t reach_x = std::max(1, round_to<std::int32_t>(kSearchShare * pitch.across));
    const std::int32_t step_y = std::max(1, round_to<std::int32_t>(kAlongStepShare * radius));
    const std::int32_t steps_y = std::max(1, round_to<std::int32_t>(kSearchShare * pitch.along) / step_y);
    const auto across = static_cast<std::size_t>(2 * reach_x + 1);
    const auto rows = static_cast<std::size_t>(2 * steps_y + 1);
    const std::size_t offsets = across * rows;
    // Each bubble's pixel, rounded once: its discs are summed at many offsets.
    std::vector<std::int32_t> pixel_x(count);
    std::vector<std::int32_t> pixel_y(count);
    for (std::size_t i = 0; i < count; ++i) {
        pixel_x[i] = round_to<std::int32_t>(centres[i].x);
        pixel_y[i] = round_to<std::int32_t>(centres[i].y);
    }
    const auto centre_x = [&](std::size_t i) { return pixel_x[i]; };
    const auto centre_y = [&](std::size_t i) { return pixel_y[i]; };
    // The disc ink of bubble i at every offset, a row of offsets across per step along.
    std::vector<std::uint32_t> reach(offsets);
    const auto sum_reach = [&](std::size_t i) {
        for (std::size_t r = 0; r < rows; ++r) {
            const std::int32_t dy = (static_cast<std::int32_t>(r) - steps_y) * step_y;
            window.sums_along_row(ink, centre_x(i), centre_y(i) + dy, -reach_x, std::span(reach).subspan(r * across, across));
        }
    };

    // The typical bubble at each offset, the median of a sample of the
    // field's bubbles: the print around every bubble alike. The sample leaves
    // out the bubbles whose discs hold a fill where placed: a field filled in
    // a pattern (every third bubble of a row) would otherwise give a sample
    // of fills.
    const auto least_rise = static_cast<std::int64_t>(kFillRise * static_cast<float>(disc.size()));
    std::vector<std::uint32_t> placed_ink(count);
    for (std::size_t i = 0; i < count; ++i) placed_ink[i] = window.sum(ink, centre_x(i), centre_y(i));
    std::vector<std::uint32_t> sorted_ink = placed_ink;
    const std::int64_t empty_ink = lower_median(sorted_ink);
    std::vector<std::size_t> empty;
    for (std::size_t i = 0; i < count; ++i)
        if (std::int64_t{placed_ink[i]} < empty_ink + least_rise) empty.push_back(i);
    const std::size_t stride = std::max<std::size_t>(1, (empty.size() + kTypicalSample - 1) / kTypicalSample);
    std::vector<std::size_t> sample;
    for (std::size_t k = 0; k < empty.size(); k += stride) sample.push_back(empty[k]);
    // A field whose fills lie where placed climbs through a few offsets
    // around its bubbles, so the typical bubble is taken at an offset only
    // when first asked for; a field searched over its whole reach takes it
    // at every offset at once, a row of offsets per sampled bubble.
    std::vector<std::uint32_t> typical(offsets);
    std::vector<bool> typical_known(offsets, false);
    std::vector<std::uint32_t> at(sample.size());
    const auto typical_at = [&](std::int32_t col, std::int32_t row) {
        const std::size_t o = static_cast<std::size_t>(row) * across + static_cast<std::size_t>(col);
        if (!typical_known[o]) {
            for (std::size_t k = 0; k < sample.size(); ++k)
                at[k] = window.sum(ink, centre_x(sample[k]) + col - reach_x, centre_y(sample[k]) + (row - steps_y) * step_y);
            typical[o] = lower_median(at);
            typical_known[o] = true;
        }
        return std::int64_t{typical[o]};
    };
    const auto know_every_typical = [&] {
        std::vector<std::uint32_t> sampled;
        for (const std::size_t i : sample) {
            sum_reach(i);
            sampled.insert(sampled.end(), reach.begin(), reach.end());
        }
        for (std::size_t o = 0; o < offsets; ++o) {
            for (std::size_t k = 0; k < sample.size(); ++k) at[k] = sampled[k * offsets + o];
            typical[o] = lower_median(at);
        }
        typical_known.assign(offsets, true);
    };
    const auto rise_at = [&](std::size_t i, std::int32_t col, std::int32_t row) {
        const std::int64_t sum =
            window.sum(ink, centre_x(i) + col - reach_x, centre_y(i) + (row - steps_y) * step_y);
        return sum - typical_at(col, row);
    };

    // The rise at an offset beyond the searched ones as well: a fill at the
    // edge of one bubble's reach runs on past it.
    const auto rise_anywhere = [&](std::size_t i, std::int32_t col, std::int32_t row) {
        if (col >= 0 && row >= 0 && static_cast<std::size_t>(col) < across && static_cast<std::size_t>(row) < rows)
            return rise_at(i, col, row);
        const std::int32_t dx = col - reach_x;
        const std::int32_t dy = (row - steps_y) * step_y;
        for (std::size_t k = 0; k < sample.size(); ++k)
            at[k] = window.sum(ink, centre_x(sample[k]) + dx, centre_y(sample[k]) + dy);
        return std::int64_t{window.sum(ink, centre_x(i) + dx, centre_y(i) + dy)} - std::int64_t{lower_median(at)};
    };

    // Whether the bubbles beside bubble i in its row rise at the same offset
    // by kBandShare of `rise` (the middle of them): ink across the row, not a fill.
    std::vector<std::int64_t> beside_rises;
    const auto lifts_its_row = [&](std::size_t i, std::int32_t col, std::int32_t row, std::int64_t rise) {
        beside_rises.clear();
        for (std::size_t j = 0; j < count; ++j) {
            if (j == i) continue;
            const float dx = std::abs(centres[j].x - centres[i].x);
            if (std::abs(centres[j].y - centres[i].y) < 0.5f * pitch.along && dx > radius &&
                dx < kBesideReach * pitch.across)
                beside_rises.push_back(rise_at(j, col, row));
        }
        if (beside_rises.size() < kFewestBeside) return false;
        const auto middle = beside_rises.begin() + static_cast<std::ptrdiff_t>((beside_rises.size() - 1) / 2);
        std::nth_element(beside_rises.begin(), middle, beside_rises.end());
        return static_cast<float>(*middle) >= kBandShare * static_cast<float>(rise);
    };
    // Each cell's fill: from the bubble of the cell whose disc rises the most
    // where it is placed, up the rise to where it peaks. Ink elsewhere in the
    // bubbles' reach (heavy pencil beside the field, handwriting across it)
    // is not taken for the fill unless it lies on the way. Where fewer than
    // three cells have a disc that rises by half a fill's least rise where
    // placed (the field lies so far off that its discs miss its fills), the
    // climb of every other cell starts where its discs rise the most within
    // their reach.
    struct Rise {
        std::int64_t rise = std::numeric_limits<std::int64_t>::min();
        std::size_t bubble = 0;
        std::int32_t col = 0;
        std::int32_t row = 0;
    };
    std::vector<Rise> start(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t rise = std::int64_t{placed_ink[i]} - typical_at(reach_x, steps_y);
        if (rise <= start[cells[i]].rise) continue;
        // A band across the row is no fill to start from: the field's discs
        // may miss its fills, which are then looked for within their reach.
        if (2 * rise >= least_rise && lifts_its_row(i, reach_x, steps_y, rise)) continue;
        start[cells[i]] = {rise, i, reach_x, steps_y};
    }
    const auto on_fills = static_cast<std::size_t>(
        std::count_if(start.begin(), start.end(), [&](const Rise& r) { return 2 * r.rise >= least_rise; }));
    std::vector<bool> searched(count, false);
    const std::size_t cell_count = static_cast<std::size_t>(*std::max_element(cells.begin(), cells.end())) + 1;
    const std::size_t fewest_fills = std::min(kFewestFills, cell_count);
    if (on_fills < fewest_fills) {
        for (std::size_t c = 0; c < count; ++c) searched[c] = 2 * start[c].rise < least_rise;
        know_every_typical();
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!searched[cells[i]]) continue;
        Rise& best = start[cells[i]];
        sum_reach(i);
        for (std::size_t o = 0; o < offsets; ++o) {
            const std::int64_t rise = std::int64_t{reach[o]} - typical[o];
            if (rise > best.rise)
                best = {rise, i, static_cast<std::int32_t>(o % across), static_cast<std::int32_t>(o / across)};
        }
    }
    const auto last_col = static_cast<std::int32_t>(across) - 1;
    const auto last_row = static_cast<std::int32_t>(rows) - 1;
    std::vector<float> off_across;
    std::vector<float> off_along;
    // The offsets a cell's climb has measured, by the climb's number: the
    // rise never falls, so an offset measured before lies at or below it and
    // is not measured again.
    std::vector<std::size_t> measured_by(offsets, 0);
    std::size_t climb = 0;
    for (const Rise& cell : start) {
        if (cell.rise == std::numeric_limits<std::int64_t>::min()) continue;
        const std::size_t i = cell.bubble;
        std::int32_t col = cell.col;
        std::int32_t row = cell.row;
        std::int64_t rise = cell.rise;
        ++climb;
        const auto first_measure = [&](std::int32_t c, std::int32_t r) {
            std::size_t& by = measured_by[static_cast<std::size_t>(r) * across + static_cast<std::size_t>(c)];
            const bool first = by != climb;
            by = climb;
            return first;
        };
        first_measure(col, row);
        for (bool climbed = true; climbed;) {
            climbed = false;
            std::int32_t best_col = col;
            std::int32_t best_row = row;
            for (std::int32_t r = std::max(0, row - 1); r <= std::min(last_row, row + 1); ++r)
                for (std::int32_t c = std::max(0, col - 1); c <= std::min(last_col, col + 1); ++c)
                    if (first_measure(c, r))
                        if (const std::int64_t here = rise_at(i, c, r); here > rise) rise = here, best_col = c, best_row = r;
            if (best_col != col || best_row != row) climbed = true, col = best_col, row = best_row;
        }
        if (rise < least_rise) continue;
        if (lifts_its_row(i, col, row, rise)) continue;
        // The climb stops on the near edge of a fill wider than its disc: the
        // fill lies at the middle of where the rise stays above half its peak.
        // A fill runs no farther than a pitch: beyond, a step rises the least there is.
        const auto high_run = [&](auto&& rise_at_step) {
            const std::int64_t level = rise / 2;
            std::vector<std::int64_t> before;
            for (std::int32_t k = -1;; --k) {
                before.push_back(rise_at_step(k));
                if (before.back() < level) break;
            }
            std::vector<std::int64_t> line(before.rbegin(), before.rend());
            const std::size_t peak = line.size();
            line.push_back(rise);
            for (std::int32_t k = 1;; ++k) {
                line.push_back(rise_at_step(k));
                if (line.back() < level) break;
            }
            return middle_above(line, peak, level) - static_cast<float>(peak);
        };
        // A climb stops on the near edge of the fill's plateau, which runs on
        // for the fill's radius less the disc's (about 0.4 R): where even its
        // far end lies short of a quarter of the pitch, the fill counts as
        // short of it wherever its middle lies, and is taken where the climb
        // stopped.
        const float plateau = kPlateauShare * radius;
        const bool across_near = std::abs(static_cast<float>(col - reach_x)) + plateau < kOffShare * pitch.across;
        const bool along_near =
            std::abs(static_cast<float>((row - steps_y) * step_y)) + plateau < kOffShare * pitch.along;
        const float middle_col = across_near ? static_cast<float>(col)
                                              : static_cast<float>(col) + static_cast<float>(kMiddleStep) * high_run([&](std::int32_t k) {
            return std::abs(kMiddleStep * k) > last_col ? std::numeric_limits<std::int64_t>::min()
                                                        : rise_anywhere(i, col + kMiddleStep * k, row);
        });
        const float middle_row = along_near ? static_cast<float>(row) : static_cast<float>(row) + high_run([&](std::int32_t k) {
            return std::abs(k) > last_row ? std::numeric_limits<std::int64_t>::min() : rise_anywhere(i, col, row + k);
        });
        // A fill half a pitch from two bubbles is seen from both: its offset
        // is taken from the bubble it lies nearest, in pitches.
        const PointF fill{static_cast<float>(centre_x(i) - reach_x) + middle_col,
                          static_cast<float>(centre_y(i)) + (middle_row - static_cast<float>(steps_y)) * static_cast<float>(step_y)};
        PointF nearest{};
        float least = std::numeric_limits<float>::infinity();
        for (const PointF& c : centres) {
            // A bubble as far along as the nearest so far is no nearer.
            const float dy = (fill.y - c.y) / pitch.along;
            if (!(dy * dy < least)) continue;
            const float dx = (fill.x - c.x) / pitch.across;
            if (dx * dx + dy * dy < least) least = dx * dx + dy * dy, nearest = {fill.x - c.x, fill.y - c.y};
        }
        off_across.push_back(nearest.x);
        off_along.push_back(nearest.y);
    }
    if (off_across.size() < fewest_fills) return std::nullopt;
    return FillsOffset{upper_median(off_across), upper_median(off_along), off_across.size()};
}

}  // namespace

std::optional<FillsOffset> fills_offset(std::span<const PointF> centres, std::span<const std::uint32_t> cells,
                                        const ByteMap& ink, float radius) {
    return fills_offset_at_pitch(centres, cells, ink, radius, field_pitch(centres, radius));
}

bool fills_lie_off(const FillsOffset& offset, float pitch_across, float pitch_along) {
    return std::hypot(offset.across / pitch_across, offset.along / pitch_along) > kOffShare;
}

bool placement_off_its_fills(std::span<const PointF> centres, std::span<const std::uint32_t> cells, const ByteMap& ink,
                             float radius) {
    const FieldPitch pitch = field_pitch(centres, radius);
    const std::optional<FillsOffset> offset = fills_offset_at_pitch(centres, cells, ink, radius, pitch);
    if (!offset) return false;
    return fills_lie_off(*offset, pitch.across, pitch.along);
}

}  // namespace kavrin::omr
