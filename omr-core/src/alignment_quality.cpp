// How well a template's bubbles land on printed bubble outlines once the page
// is aligned. For each bubble the ring that traces an outline is searched for
// its best position near the mapped centre; its mean ink there is compared
// with the mean ink of the same ring moved diagonally off the bubble onto
// blank paper. The ring offsets are built once and serve every bubble.

#include <utility>

#include "common/f32.hpp"
#include "omr/alignment.hpp"

namespace kavrin::omr {

namespace {

// Half-width of the ring search around a mapped bubble, reference pixels: the
// alignment is trusted to this distance.
constexpr float kSearchReach = 4.0f;

// Distance of the blank-paper probes along each axis, in bubble radii: far
// enough that the moved ring clears the outline.
constexpr float kProbeDistance = 1.25f;

// Weight of each of the four probes in the paper's mean ink.
constexpr float kProbeWeight = 0.25f;

// The ring of a package's bubble on a page that alignment accepts is always built.
static_assert(kMaxBubbleRadius * kMaxMapScale <= kMaxRingRadius);

}  // namespace

AlignmentContext make_alignment_context(const PreparedScan& scan, const Template& tmpl, const MarkMap& map) {
    const float ring_radius = tmpl.radius * map.s;
    std::vector<PixelOffset> ring = ring_offsets(ring_radius);
    const std::int32_t half_width = round_to<std::int32_t>(kSearchReach * map.s);
    RingWindow search(ring, half_width);
    return AlignmentContext{
        scan, map, std::move(ring), half_width, round_to<std::int32_t>(kProbeDistance * ring_radius), std::move(search),
    };
}

float bubble_alignment_score(const AlignmentContext& context, const Bubble& bubble) {
    // An empty ring (a negative radius) sees nothing; its mean would be 0 / 0.
    if (context.ring.empty()) return 0.0f;
    const ByteMap& ink = context.scan.ink;
    const PointF mapped = map_point(context.map, bubble.x, bubble.y);
    const RingMatch centre = context.search.best_centre(ink, mapped.x, mapped.y);
    const std::int32_t h = context.diagonal;
    const float count = static_cast<float>(context.ring.size());
    const auto mean_at = [&](std::int32_t dx, std::int32_t dy) {
        const std::int32_t x = add_saturating(centre.cx, dx);
        const std::int32_t y = add_saturating(centre.cy, dy);
        return static_cast<float>(context.search.sum(ink, x, y)) / count;
    };
    const float m0 = static_cast<float>(centre.sum) / count;
    const float m1 = mean_at(h, h);
    const float m2 = mean_at(-h, h);
    const float m3 = mean_at(h, -h);
    const float m4 = mean_at(-h, -h);
    return m0 - kProbeWeight * (((m1 + m2) + m3) + m4);
}

std::vector<float> alignment_quality(const PreparedScan& scan, const Template& tmpl, const MarkMap& map,
                                     std::uint32_t step) {
    const std::size_t stride = step == 0 ? 1 : step;
    const AlignmentContext context = make_alignment_context(scan, tmpl, map);
    std::size_t total = 0;
    for (const Field& field : tmpl.fields) total += field.bubbles.size();
    std::vector<float> values;
    values.reserve(total == 0 ? 0 : (total - 1) / stride + 1);

    std::size_t position = 0;  // flat position of the field's first bubble
    for (const Field& field : tmpl.fields) {
        const std::size_t count = field.bubbles.size();
        // First position of this field that lies on the stride.
        std::size_t i = (stride - position % stride) % stride;
        for (; i < count; i += stride) values.push_back(bubble_alignment_score(context, field.bubbles[i]));
        position += count;
    }
    return values;
}

}  // namespace kavrin::omr
