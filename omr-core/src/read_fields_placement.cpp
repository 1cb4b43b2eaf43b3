// Placement of the bubbles on the page.
//
// Each bubble is first carried to the page through the mark map, then the
// ring search finds the integer offset at which a printed outline lies around
// it. A single bubble's offset is easily pulled away by a neighbouring
// outline or a heavy mark, so every bubble moves by the median offset of the
// bubbles of its field in its own and the two rows above and below; a
// bubble's own search counts only through those medians.

#include <algorithm>
#include <cstdint>
#include <numeric>

#include "common/f32.hpp"
#include "omr/ring_window.hpp"
#include "read_fields_internal.hpp"

namespace kavrin::omr {

namespace {

// Rows above and below a bubble's own row whose search offsets smooth its own.
constexpr std::uint64_t kNeighbourRows = 2;

}  // namespace

std::vector<PixelOffset> smoothed_offsets(std::span<const Bubble> bubbles, std::span<const PixelOffset> offsets) {
    const std::size_t count = std::min(bubbles.size(), offsets.size());
    std::vector<PixelOffset> smoothed(count);
    if (count == 0) return smoothed;

    // Bubbles ordered by row: the neighbourhood of a row is one contiguous
    // stretch, and it is the same for every bubble of that row.
    std::vector<std::size_t> by_row(count);
    std::iota(by_row.begin(), by_row.end(), std::size_t{0});
    std::stable_sort(by_row.begin(), by_row.end(),
                     [&](std::size_t a, std::size_t b) { return bubbles[a].row < bubbles[b].row; });
    const auto row_at = [&](std::size_t k) { return bubbles[by_row[k]].row; };

    std::vector<std::int32_t> dx;
    std::vector<std::int32_t> dy;
    std::size_t first = 0;  // start of the current row's own bubbles in by_row
    std::size_t lo = 0;     // start of its neighbourhood
    std::size_t hi = 0;     // end of its neighbourhood
    while (first < count) {
        const std::uint64_t row = row_at(first);
        std::size_t last = first;
        while (last < count && row_at(last) == row) ++last;
        const std::uint64_t row_lo = row >= kNeighbourRows ? row - kNeighbourRows : 0;
        const std::uint64_t row_hi = row <= UINT64_MAX - kNeighbourRows ? row + kNeighbourRows : UINT64_MAX;
        while (row_at(lo) < row_lo) ++lo;
        if (hi < last) hi = last;
        while (hi < count && row_at(hi) <= row_hi) ++hi;

        dx.clear();
        dy.clear();
        for (std::size_t k = lo; k < hi; ++k) {
            dx.push_back(offsets[by_row[k]].dx);
            dy.push_back(offsets[by_row[k]].dy);
        }
        const PixelOffset median{upper_median(dx), upper_median(dy)};
        for (std::size_t k = first; k < last; ++k) smoothed[by_row[k]] = median;
        first = last;
    }
    return smoothed;
}

namespace detail {

std::vector<FieldPlacement> place_bubbles(const Template& tmpl, const MarkMap& map, const ByteMap& ink,
                                          const ReadingGeometry& geometry) {
    std::vector<FieldPlacement> placements(tmpl.fields.size());
    struct Pending {
        std::int32_t row;  // the rounded y the search starts from
        std::size_t field;
        std::size_t bubble;
    };
    std::vector<Pending> pending;
    for (std::size_t f = 0; f < tmpl.fields.size(); ++f) {
        const Field& field = tmpl.fields[f];
        FieldPlacement& placement = placements[f];
        placement.predicted.reserve(field.bubbles.size());
        placement.found.assign(field.bubbles.size(), PixelOffset{});
        for (std::size_t i = 0; i < field.bubbles.size(); ++i) {
            const PointF p = map_point(map, field.bubbles[i].x, field.bubbles[i].y);
            placement.predicted.push_back(p);
            pending.push_back({round_to<std::int32_t>(p.y), f, i});
        }
    }
    if (pending.empty()) return placements;

    // Searched from the top of the page down, so that consecutive searches
    // read rows of the ink map that are still in the processor's cache; each
    // search's result does not depend on the order. One search, with one
    // scratch, serves every bubble of the sheet.
    std::stable_sort(pending.begin(), pending.end(), [](const Pending& a, const Pending& b) { return a.row < b.row; });
    const RingWindow search(ring_offsets(geometry.radius), geometry.half_width);
    for (const Pending& p : pending) {
        const PointF at = placements[p.field].predicted[p.bubble];
        placements[p.field].found[p.bubble] = search.search(ink, at.x, at.y);
    }
    return placements;
}

std::vector<PointF> refined_centres(const Field& field, const FieldPlacement& placement) {
    const std::vector<PixelOffset> smoothed = smoothed_offsets(field.bubbles, placement.found);
    std::vector<PointF> centres(field.bubbles.size());
    for (std::size_t i = 0; i < centres.size(); ++i) {
        centres[i] = {placement.predicted[i].x + static_cast<float>(smoothed[i].dx),
                      placement.predicted[i].y + static_cast<float>(smoothed[i].dy)};
    }
    return centres;
}

}  // namespace detail

}  // namespace kavrin::omr
