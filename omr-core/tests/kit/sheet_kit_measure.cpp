// The one measurement the kit shares with the reader: the mean ink on the red
// channel in a small disc. The kit needs it for the baselines of its forms,
// which must be in the reader's units; it is written here from its definition
// so that the kit never leans on the code under test.

#include <cmath>
#include <cstdint>

#include "common/f32.hpp"
#include "sheet_kit.hpp"

namespace kavrin::kit {

float disc_ink(RgbView page, float x, float y, float radius) {
    const auto reach = saturating_cast<std::int32_t>(std::ceil(radius));
    if (reach < 0) return 0.0f;
    const auto cx = saturating_cast<std::int32_t>(x);
    const auto cy = saturating_cast<std::int32_t>(y);
    const float limit = radius * radius;
    std::uint32_t sum = 0;
    std::uint32_t count = 0;
    for (std::int64_t dy = -reach; dy <= reach; ++dy) {
        for (std::int64_t dx = -reach; dx <= reach; ++dx) {
            if (static_cast<float>(dx * dx + dy * dy) > limit) continue;
            const std::int64_t px = cx + dx;
            const std::int64_t py = cy + dy;
            if (px < 0 || py < 0 || px >= page.width || py >= page.height) continue;
            sum += 255u - page.at(static_cast<std::uint32_t>(px), static_cast<std::uint32_t>(py))[0];
            ++count;
        }
    }
    return count == 0 ? 0.0f : static_cast<float>(sum) / static_cast<float>(count);
}

}  // namespace kavrin::kit
