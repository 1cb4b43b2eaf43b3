// The moves of whole fields across the page.
//
// A page whose scale across the feed differs from its scale along it (the
// mark map takes one scale, from the marks), or a slight keystone, moves the
// rings ever farther from their predicted places the farther they lie from
// the mark column: on the right side of a wide form by more than the ring
// search reaches. Each field is therefore moved across as a whole to where
// its rings collect the most ink, the fields nearest the column first; the
// moves found so far, per page pixel of distance from the column, predict
// the next field's, around which it is searched. A field takes another move
// than the predicted one only when its rings gain clearly on it, so that a
// page whose scales agree keeps its places.

#include "omr/field_moves.hpp"

#include <algorithm>

#include "common/f32.hpp"
#include "omr/ring_window.hpp"

namespace kavrin::omr {

namespace {

// Fields are searched this far (reference pixels) around their predicted move:
// less than half the distance between rings, so a ring never takes its neighbour's place.
constexpr float kFieldReach = 12.0f;
// Bubbles of a field whose rings are summed for a move.
constexpr std::size_t kFieldSample = 40;
// A move must gain this share of ring ink over the predicted one ...
constexpr float kFieldGain = 0.05f;
// ... on more than this share of the sampled rings.
constexpr struct {
    std::size_t num, den;
} kFieldMajority{2, 3};

}  // namespace

std::vector<std::int32_t> field_moves_across(std::span<const std::span<const PointF>> fields, const MarkMap& map,
                                             const ByteMap& ink, float radius) {
    std::vector<std::int32_t> moves(fields.size(), 0);
    if (map.pairs.empty()) return moves;
    const RingWindow ring(ring_offsets(radius), 0);
    const std::int32_t reach = round_to<std::int32_t>(kFieldReach * map.s);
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

    double moved_by_distance = 0.0;  // sum of move x distance
    double distance_squared = 0.0;
    for (const Order& o : order) {
        const std::span<const PointF> points = fields[o.field];
        const double fitted = distance_squared > 0.0 ? moved_by_distance / distance_squared * o.distance : 0.0;
        const std::int32_t predicted = round_to<std::int32_t>(static_cast<float>(fitted));
        const std::int32_t lo = std::min(0, predicted - reach);
        const std::int32_t hi = std::max(0, predicted + reach);
        // The ink of every sampled ring at every move, a row of moves per ring.
        const auto tried = static_cast<std::size_t>(std::int64_t{hi} - lo + 1);
        const std::size_t stride = (points.size() + kFieldSample - 1) / kFieldSample;
        std::vector<std::uint32_t> table;
        for (std::size_t i = 0; i < points.size(); i += stride) {
            table.resize(table.size() + tried);
            ring.sums_along_row(ink, round_to<std::int32_t>(points[i].x), round_to<std::int32_t>(points[i].y), lo,
                                std::span(table).last(tried));
        }
        const std::size_t sampled = table.size() / tried;
        const auto at = [&](std::size_t ring_index, std::int32_t dx) {
            return table[ring_index * tried + static_cast<std::size_t>(std::int64_t{dx} - lo)];
        };
        const auto ring_ink = [&](std::int32_t dx) {
            std::uint64_t total = 0;
            for (std::size_t i = 0; i < sampled; ++i) total += at(i, dx);
            return total;
        };
        // The predicted move is kept unless another gains clearly on it, in
        // all and on most of the field's rings (a few rings finding some
        // print beside them are no move of the field).
        const std::uint64_t staying = ring_ink(predicted);
        std::int32_t best = predicted;
        std::uint64_t best_ink = staying;
        for (std::int32_t dx = lo; dx <= hi; ++dx) {
            const std::uint64_t v = ring_ink(dx);
            if (v > best_ink) {
                best_ink = v;
                best = dx;
            }
        }
        if (best != predicted) {
            std::size_t gaining = 0;
            for (std::size_t i = 0; i < sampled; ++i) gaining += at(i, best) > at(i, predicted) ? 1 : 0;
            const bool clear = static_cast<double>(best_ink) > static_cast<double>(staying) * (1.0 + kFieldGain);
            if (!clear || gaining * kFieldMajority.den <= sampled * kFieldMajority.num) best = predicted;
        }
        moved_by_distance += static_cast<double>(best) * o.distance;
        distance_squared += static_cast<double>(o.distance) * o.distance;
        moves[o.field] = best;
    }
    return moves;
}


}  // namespace kavrin::omr
