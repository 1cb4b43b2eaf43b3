/*
 * Measures how much darker each side of a printed ring is than the disc inside it, at a given
 * centre on an ink map. Ring offsets are split into a left and a right set by the sign of dx, and
 * each side's mean ink has the disc's mean ink subtracted; ink_on_both_sides then judges that
 * pair.
 */
#include "omr/ring_sides.hpp"

#include <algorithm>

namespace kavrin::omr {

namespace {

// The lighter side lies darker than the disc by at least this share of the darker side.
constexpr float kLighterSideShare = 1.0f / 3.0f;

std::vector<PixelOffset> offsets_where(std::span<const PixelOffset> ring, bool (*keep)(const PixelOffset&)) {
    std::vector<PixelOffset> kept;
    for (const PixelOffset& o : ring)
        if (keep(o)) kept.push_back(o);
    return kept;
}

// With no pixels the mean is 0 rather than a division by zero.
float mean(std::uint32_t sum, std::size_t pixels) {
    return pixels == 0 ? 0.0f : static_cast<float>(sum) / static_cast<float>(pixels);
}

}  // namespace

bool ink_on_both_sides(const SideInk& sides) {
    const float lighter = std::min(sides.left, sides.right);
    const float darker = std::max(sides.left, sides.right);
    // For example, left 3 and right 9 passes since 3 ≥ 9/3, while left 2 fails; a side no darker
    // than the disc always fails.
    return lighter > 0.0f && lighter >= kLighterSideShare * darker;
}

// Offsets with dx == 0 go into neither side.
RingSides::RingSides(std::span<const PixelOffset> ring, std::span<const PixelOffset> disc)
    : left_offsets_(offsets_where(ring, [](const PixelOffset& o) { return o.dx < 0; })),
      right_offsets_(offsets_where(ring, [](const PixelOffset& o) { return o.dx > 0; })),
      disc_offsets_(disc.begin(), disc.end()), left_(left_offsets_), right_(right_offsets_),
      disc_(disc_offsets_) {}

SideInk RingSides::ink(const ByteMap& ink, std::int32_t x, std::int32_t y) const {
    const float inside = mean(disc_.sum(ink, x, y), disc_offsets_.size());
    return {mean(left_.sum(ink, x, y), left_offsets_.size()) - inside,
            mean(right_.sum(ink, x, y), right_offsets_.size()) - inside};
}

}  // namespace kavrin::omr
