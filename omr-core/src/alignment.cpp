// The page input of alignment and reading, and the placement of template
// points on the page through a mark map: the point's reference y picks the two
// pairs around it (or the two end pairs, extended linearly beyond them), whose
// page positions are interpolated; the point's distance from the mark column
// then corrects its y for the relative tilt of the two columns.

#include <algorithm>
#include <utility>

#include "ink_map.hpp"
#include "omr/alignment.hpp"

namespace kavrin::omr {

Result<PreparedScan> prepare_scan(RgbView page) {
    Result<TimingColumn> timing = detect_timing_marks(page);
    if (!timing) return std::move(timing).error();
    return PreparedScan{ink_map(page), std::move(timing).value(), page};
}

PointF map_point(const MarkMap& map, float x, float y) {
    const std::vector<MarkPair>& pairs = map.pairs;
    const float key = y * map.g;
    const auto below = std::partition_point(pairs.begin(), pairs.end(),
                                            [key](const MarkPair& pair) { return pair.template_y < key; });
    const std::size_t last = pairs.size() - 1;
    const std::size_t i = std::clamp<std::size_t>(static_cast<std::size_t>(below - pairs.begin()), 1, last);
    const MarkPair& a = pairs[i - 1];
    const MarkPair& b = pairs[i];

    const float f = (key - a.template_y) / (b.template_y - a.template_y);
    const float scaled_x = map.s * x;
    const float page_x = scaled_x + a.x_offset + f * (b.x_offset - a.x_offset);
    const float column_x = a.template_x + f * (b.template_x - a.template_x);
    const float page_y = a.scan_y + f * (b.scan_y - a.scan_y) - (scaled_x - column_x) * map.rel_slope;
    return {page_x, page_y};
}

}  // namespace kavrin::omr
