// Rows and pitches of the bubbles found in a field's frame.
//
// Bubble centres are grouped into printed rows by their height alone; the
// gaps between row levels and between neighbouring bubbles of a row give the
// two pitches. A pitch is taken from the gaps near the smallest one only, so
// that a gap over a missing bubble (two pitches or more) does not pull it.
// Missing rows are filled in afterwards from the rows that were found.

#include <algorithm>
#include <cstddef>

#include "common/f32.hpp"
#include "omr/template_fields.hpp"

namespace kavrin::omr {

namespace {

// Gaps at or beyond this many times the smallest gap span a missing bubble.
constexpr float kPitchGapLimit = 1.5f;

}  // namespace

std::optional<float> estimate_pitch(std::vector<float> values) {
    if (values.empty()) return std::nullopt;
    const float smallest = *std::min_element(values.begin(), values.end());
    const float limit = kPitchGapLimit * smallest;
    std::erase_if(values, [limit](float value) { return !(value < limit); });
    if (values.empty()) return std::nullopt;
    return upper_median(values);
}

std::vector<RowCluster> row_clusters(std::vector<PointF> bubbles, float radius) {
    std::stable_sort(bubbles.begin(), bubbles.end(), [](const PointF& a, const PointF& b) { return a.y < b.y; });
    std::vector<RowCluster> clusters;
    float sum = 0.0f;  // of the y of the last cluster's members, in the order they joined
    for (const PointF& bubble : bubbles) {
        if (!clusters.empty()) {
            RowCluster& last = clusters.back();
            const float mean = sum / static_cast<float>(last.members.size());
            if (bubble.y - mean <= radius) {
                last.members.push_back(bubble);
                sum += bubble.y;
                continue;
            }
        }
        clusters.push_back(RowCluster{{bubble}, 0.0f});
        sum = bubble.y;
    }
    for (RowCluster& cluster : clusters) {
        float total = 0.0f;
        for (const PointF& member : cluster.members) total += member.y;
        cluster.level = total / static_cast<float>(cluster.members.size());
    }
    return clusters;
}

std::vector<float> column_gaps(std::span<const RowCluster> clusters, float radius) {
    std::vector<float> gaps;
    std::vector<float> xs;
    for (const RowCluster& cluster : clusters) {
        xs.clear();
        for (const PointF& member : cluster.members) xs.push_back(member.x);
        std::stable_sort(xs.begin(), xs.end());
        for (std::size_t i = 1; i < xs.size(); ++i) {
            const float gap = xs[i] - xs[i - 1];
            if (gap > radius) gaps.push_back(gap);
        }
    }
    return gaps;
}

void fill_missing(std::vector<std::optional<float>>& slots, float pitch) {
    struct Known {
        std::size_t index;
        float value;
    };
    std::vector<Known> known;
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i]) known.push_back({i, *slots[i]});

    // `next` is the first known entry whose index is above the slot in hand.
    std::size_t next = 0;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        while (next < known.size() && known[next].index <= i) ++next;
        if (slots[i]) continue;
        const Known* p = next > 0 ? &known[next - 1] : nullptr;
        const Known* q = next < known.size() ? &known[next] : nullptr;
        float value = 0.0f;
        if (p != nullptr && q != nullptr) {
            value = p->value + (q->value - p->value) * static_cast<float>(i - p->index) /
                                   static_cast<float>(q->index - p->index);
        } else if (q != nullptr) {
            value = q->value - static_cast<float>(q->index - i) * pitch;
        } else if (p != nullptr) {
            value = p->value + static_cast<float>(i - p->index) * pitch;
        }
        slots[i] = value;
    }
}

}  // namespace kavrin::omr
