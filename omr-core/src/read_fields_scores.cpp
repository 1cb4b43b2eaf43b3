// Fill scores and the sheet threshold.
//
// A bubble's fill score is the mean ink of a disc inside its printed outline,
// less the ink the empty printed bubble showed on the blank form. The fill
// scores of a sheet fall into empty and marked bubbles, and the threshold is
// the gap between the two classes that separates them best (the split of the
// ascending scores with the largest between-class variance, Otsu's
// criterion), held within fixed bounds so that a sheet of only empty or only
// marked bubbles still reads sensibly.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/f32.hpp"
#include "omr/read_fields.hpp"
#include "read_fields_internal.hpp"

namespace kavrin::omr {

float sheet_threshold(std::span<const float> scores) {
    const std::size_t n = scores.size();
    if (n < 2) return kDefaultThreshold;

    std::vector<float> sorted(scores.begin(), scores.end());
    std::stable_sort(sorted.begin(), sorted.end());
    float total = 0.0f;
    for (float s : sorted) total += s;

    float best = 0.0f;
    float candidate = kDefaultThreshold;
    float lower_sum = 0.0f;
    for (std::size_t k = 1; k < n; ++k) {
        lower_sum += sorted[k - 1];
        const float lower_mean = lower_sum / static_cast<float>(k);
        const float upper_mean = (total - lower_sum) / static_cast<float>(n - k);
        const float gap = lower_mean - upper_mean;
        const auto weight = static_cast<float>(static_cast<std::uint64_t>(k) * static_cast<std::uint64_t>(n - k));
        const float criterion = gap * gap * weight;
        if (criterion > best) {
            best = criterion;
            candidate = (sorted[k - 1] + sorted[k]) * 0.5f;
        }
    }
    return std::min(kMaxThreshold, std::max(kMinThreshold, candidate));
}

float round_score(float score) { return round_half_away(score * 10.0f) / 10.0f; }

namespace detail {

std::vector<BubbleRead> measure_field(const Field& field, std::span<const PointF> centres, RgbView page,
                                      const ReadingGeometry& geometry) {
    std::vector<BubbleRead> reads(field.bubbles.size());
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const Bubble& bubble = field.bubbles[i];
        const float score = disc_ink(page, centres[i].x, centres[i].y, geometry.disc_radius) - bubble.baseline;
        reads[i] = {bubble.row, bubble.col, centres[i].x, centres[i].y, score};
    }
    return reads;
}

}  // namespace detail

}  // namespace kavrin::omr
