// The moves of whole fields across the page.
//
// A page whose scale across the feed differs from its scale along it (the
// mark map takes one scale, from the marks), or a slight keystone, moves the
// rings ever farther from their predicted places the farther they lie from
// the mark column: on the right side of a wide form by more than the ring
// search reaches. Each field is therefore moved across as a whole to where
// its own printed rings lie, the fields nearest the column first; the moves
// of the fields whose rings were seen, per page pixel of distance from the
// column, predict the next field's, around which it is searched.
//
// Ink alone is no evidence of a ring: pencil fills and handwriting collect
// more of it than a faded ring, and a ring laid half over a fill collects the
// most. What a printed ring shows, and a fill or a smooth shade does not, is
// a sharp rise: the ring's ink where it lies on the print against the ink of
// the same ring a little to either side. A sampled ring shows a ring at the
// move where that rise is largest and clear of the paper's grain; a field
// moves only to a place where most of its sampled rings show one. Otherwise
// it stays where the timing marks put it.

#include "omr/field_moves.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "common/f32.hpp"
#include "omr/ring_window.hpp"

namespace kavrin::omr {

namespace {

// Fields are searched this far (reference pixels) around their predicted move:
// less than half the distance between rings, so a ring never takes its neighbour's place.
constexpr float kFieldReach = 12.0f;
// Bubbles of a field whose rings are sampled for a move.
constexpr std::size_t kFieldSample = 40;
// The ring beside which a ring's rise is measured lies this share of the
// radius to either side, and at least the width of the ring's band (page
// pixels), so that the band no longer covers the printed stroke there.
constexpr float kBesideShare = 0.4f;
constexpr std::int32_t kLeastBeside = 4;
// The least rise (mean ink per ring pixel over the two sides) that shows a
// printed ring: several times what the grain of paper, noise and JPEG make
// in the rise of one ring, a tenth of what the faintest colour print makes.
constexpr float kLeastRise = 1.5f;
// Rings that show a ring within this share of the bubble pitch (at least a
// pixel) of the field's move agree with it: across a wide field on a page
// whose scales differ, its rings lie that much apart from one move, which
// the search of each bubble then takes up; a neighbour's column lies a whole
// pitch away.
constexpr float kAgreeShare = 0.2f;
// Fewest agreeing rings that show a field's rings ...
constexpr std::size_t kFewestRings = 3;
// ... and more than this share of the sampled ones.
constexpr struct {
    std::size_t num, den;
} kRingedShare{1, 2};
// A move of more than this share of the bubble pitch puts a field nearer its
// neighbour's column than its own unless it is right: two thirds of the
// sampled rings must agree with it.
constexpr float kLargeMoveShare = 0.25f;
constexpr struct {
    std::size_t num, den;
} kConfirmedShare{2, 3};
// A field whose rings are not seen is unsure where the fields around it
// moved more than this share of its pitch: the timing marks' place is off.
constexpr float kUnsureShare = 0.2f;
// Bubble pitch assumed for a field with a single bubble per row, as a share of the radius.
constexpr float kLonePitch = 2.4f;

// The field's bubble pitch across (page pixels): the median distance from a
// sampled bubble to the nearest one beside it in its row.
float pitch_across(std::span<const PointF> points, std::size_t stride, float radius) {
    std::vector<float> nearest;
    for (std::size_t i = 0; i < points.size(); i += stride) {
        float best = std::numeric_limits<float>::infinity();
        for (const PointF& q : points) {
            const float dx = std::abs(q.x - points[i].x);
            if (std::abs(q.y - points[i].y) < radius && dx > radius && dx < best) best = dx;
        }
        if (std::isfinite(best)) nearest.push_back(best);
    }
    if (nearest.empty()) return kLonePitch * radius;
    std::nth_element(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(nearest.size() / 2), nearest.end());
    return nearest[nearest.size() / 2];
}

// Where a field's rings cannot be seen, its pencil still shows where its
// bubbles lie: fills sit on bubbles. The fills' ink is summed over discs of
// this share of the radius (the measured disc) at every bubble of the field.
constexpr float kFillDiscShare = 0.6f;
// The ink (of 255, over the disc) of one fill in light pencil: a placement
// that collects this much more ink than the timing marks' place over the
// field, a fill's worth, shows the field's fills off its bubbles.
constexpr float kOneFillInk = 100.0f;

std::vector<PixelOffset> disc_offsets(float radius) {
    std::vector<PixelOffset> disc;
    const auto reach = static_cast<std::int32_t>(std::floor(radius));
    for (std::int32_t dy = -reach; dy <= reach; ++dy)
        for (std::int32_t dx = -reach; dx <= reach; ++dx)
            if (static_cast<float>(dx * dx + dy * dy) <= radius * radius) disc.push_back({dx, dy});
    return disc;
}

// Whether the fills of a field lie clearly off where the timing marks put its
// bubbles (`points`): some placement up to a pitch away collects a fill's
// worth more ink over all of the field's discs, and lies more than
// `unsure_share` of the pitch away. A field without fills, or whose fills fit
// its places as well as any other, is not off.
bool fills_off_placement(std::span<const PointF> points, const ByteMap& ink, float radius, float pitch,
                         float unsure_share) {
    const std::vector<PixelOffset> disc = disc_offsets(kFillDiscShare * radius);
    if (disc.empty()) return false;
    const RingWindow window(disc, 0);
    const std::int32_t reach = round_to<std::int32_t>(pitch);
    const auto tried = static_cast<std::size_t>(2 * std::int64_t{reach} + 1);
    std::vector<std::uint64_t> total(tried, 0);
    std::vector<std::uint32_t> row(tried);
    for (const PointF& p : points) {
        window.sums_along_row(ink, round_to<std::int32_t>(p.x), round_to<std::int32_t>(p.y), -reach, row);
        for (std::size_t k = 0; k < tried; ++k) total[k] += row[k];
    }
    const std::uint64_t staying = total[static_cast<std::size_t>(reach)];
    const auto margin = static_cast<std::uint64_t>(kOneFillInk * static_cast<float>(disc.size()));
    for (std::size_t k = 0; k < tried; ++k) {
        const float away = std::abs(static_cast<float>(static_cast<std::int64_t>(k) - reach));
        if (away > unsure_share * pitch && total[k] >= staying + margin) return true;
    }
    return false;
}

struct FieldMove {
    std::int32_t across = 0;
    bool ringed = false;
    bool unsure = false;
};

}  // namespace

FieldMoves follow_fields(std::span<const std::span<const PointF>> fields, const MarkMap& map, const ByteMap& ink,
                         float radius) {
    FieldMoves result;
    result.across.assign(fields.size(), 0);
    result.ringed.assign(fields.size(), false);
    result.unsure.assign(fields.size(), false);
    if (map.pairs.empty()) return result;
    const std::vector<PixelOffset> offsets = ring_offsets(radius);
    if (offsets.empty()) return result;
    const RingWindow ring(offsets, 0);
    const std::int32_t reach = round_to<std::int32_t>(kFieldReach * map.s);
    const std::int32_t beside = std::max(kLeastBeside, round_to<std::int32_t>(kBesideShare * radius));
    // The rise of a ring counts twice its own ink less the ink on either side.
    const double least_rise = 2.0 * kLeastRise * static_cast<double>(offsets.size());
    // Page x of the mark column: the first pair's mark.
    const float column_x = map.pairs.front().x_offset + map.pairs.front().template_x;

    struct Order {
        float distance;
        std::size_t field;
    };
    std::vector<Order> order;
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::span<const PointF> points = fields[f];
        if (points.empty()) continue;
        float sum = 0.0f;
        for (const PointF& p : points) sum += p.x;
        order.push_back({sum / static_cast<float>(points.size()) - column_x, f});
    }
    std::stable_sort(order.begin(), order.end(), [](const Order& a, const Order& b) { return a.distance < b.distance; });

    double moved_by_distance = 0.0;  // sum of move x distance over the ringed fields
    double distance_squared = 0.0;
    std::vector<std::uint32_t> table;
    std::vector<std::int64_t> rises;
    for (const Order& o : order) {
        const std::span<const PointF> points = fields[o.field];
        const double fitted = distance_squared > 0.0 ? moved_by_distance / distance_squared * o.distance : 0.0;
        const std::int32_t predicted = round_to<std::int32_t>(static_cast<float>(fitted));
        // Only around the prediction: a window that also held the mark map's
        // place, far from it, would hold the rings of the neighbouring column.
        const std::int32_t lo = predicted - reach;
        const std::int32_t hi = predicted + reach;
        // The ink of every sampled ring at every move and beside it, a row of moves per ring.
        const std::int32_t first = lo - beside;
        const auto tried = static_cast<std::size_t>(std::int64_t{hi} + beside - first + 1);
        const std::size_t stride = (points.size() + kFieldSample - 1) / kFieldSample;
        table.clear();
        for (std::size_t i = 0; i < points.size(); i += stride) {
            table.resize(table.size() + tried);
            ring.sums_along_row(ink, round_to<std::int32_t>(points[i].x), round_to<std::int32_t>(points[i].y), first,
                                std::span(table).last(tried));
        }
        const std::size_t sampled = table.size() / tried;
        const auto at = [&](std::size_t ring_index, std::int32_t dx) {
            return std::int64_t{table[ring_index * tried + static_cast<std::size_t>(std::int64_t{dx} - first)]};
        };
        // Each ring's rise at every move, and the move where it shows a ring, if any.
        const float pitch = pitch_across(points, stride, radius);
        const std::int32_t agree = std::max(1, round_to<std::int32_t>(kAgreeShare * pitch));
        const auto moves = static_cast<std::size_t>(std::int64_t{hi} - lo + 1);
        rises.assign(sampled * moves, 0);
        std::vector<std::int32_t> shows;
        for (std::size_t i = 0; i < sampled; ++i) {
            std::int64_t best_rise = 0;
            std::int32_t best = 0;
            for (std::int32_t dx = lo; dx <= hi; ++dx) {
                const std::int64_t rise = 2 * at(i, dx) - at(i, dx - beside) - at(i, dx + beside);
                rises[i * moves + static_cast<std::size_t>(dx - lo)] = rise;
                if (rise > best_rise) best_rise = rise, best = dx;
            }
            if (static_cast<double>(best_rise) >= least_rise) shows.push_back(best);
        }
        // The move that most showing rings agree with; among equals, the
        // largest rise summed over the showing rings, then the nearest to the prediction.
        FieldMove move;
        std::size_t agreeing = 0;
        std::int64_t agreeing_rise = std::numeric_limits<std::int64_t>::min();
        std::int32_t best = predicted;
        for (std::int32_t dx = lo; dx <= hi; ++dx) {
            const auto count = static_cast<std::size_t>(
                std::count_if(shows.begin(), shows.end(), [&](std::int32_t s) { return std::abs(s - dx) <= agree; }));
            if (count == 0 || count < agreeing) continue;
            std::int64_t total = 0;
            for (std::size_t i = 0; i < sampled; ++i) total += rises[i * moves + static_cast<std::size_t>(dx - lo)];
            const bool better = count > agreeing || total > agreeing_rise ||
                                (total == agreeing_rise && std::abs(dx - predicted) < std::abs(best - predicted));
            if (!better) continue;
            agreeing = count;
            agreeing_rise = total;
            best = dx;
        }
        move.ringed = agreeing >= std::min(kFewestRings, sampled - 1) &&
                      agreeing * kRingedShare.den > sampled * kRingedShare.num;
        if (move.ringed) {
            const bool large = static_cast<float>(std::abs(best)) > kLargeMoveShare * pitch;
            const bool confirmed = agreeing * kConfirmedShare.den >= sampled * kConfirmedShare.num;
            if (large && !confirmed) {
                move.ringed = false;
                move.unsure = true;
            } else {
                move.across = best;
            }
        } else {
            move.unsure = static_cast<float>(std::abs(predicted)) > kUnsureShare * pitch ||
                          fills_off_placement(points, ink, radius, pitch, kUnsureShare);
        }
        if (move.ringed) {
            moved_by_distance += static_cast<double>(move.across) * o.distance;
            distance_squared += static_cast<double>(o.distance) * o.distance;
        }
        result.across[o.field] = move.across;
        result.ringed[o.field] = move.ringed;
        result.unsure[o.field] = move.unsure;
    }
    return result;
}

std::vector<std::int32_t> field_moves_across(std::span<const std::span<const PointF>> fields, const MarkMap& map,
                                             const ByteMap& ink, float radius) {
    return follow_fields(fields, map, ink, radius).across;
}

}  // namespace kavrin::omr
