// Each pixel's alpha is the share of 8 × 8 sample points inside the ring or
// the dot, which smooths the edges without any drawing library.

#include "platform/app_icon.hpp"

namespace kavrin::platform {
namespace {

// The accent colour of the page (#2459d6).
constexpr std::uint8_t kRed = 0x24, kGreen = 0x59, kBlue = 0xd6;
// Radii in pixels, measured from the centre of the square.
constexpr float kRingOuter = 15.0f;
constexpr float kRingInner = 11.5f;
constexpr float kDot = 7.0f;
// Sample points per pixel along each axis.
constexpr int kSamples = 8;

bool inside(float x, float y) {
    const float centre = static_cast<float>(kIconSize) / 2.0f;
    const float dx = x - centre;
    const float dy = y - centre;
    const float d2 = dx * dx + dy * dy;
    return d2 <= kDot * kDot || (d2 >= kRingInner * kRingInner && d2 <= kRingOuter * kRingOuter);
}

}  // namespace

std::array<std::uint8_t, kIconBytes> app_icon_rgba() {
    std::array<std::uint8_t, kIconBytes> pixels{};
    for (int y = 0; y < kIconSize; ++y) {
        for (int x = 0; x < kIconSize; ++x) {
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy)
                for (int sx = 0; sx < kSamples; ++sx)
                    covered += inside(static_cast<float>(x) + (static_cast<float>(sx) + 0.5f) / kSamples,
                                      static_cast<float>(y) + (static_cast<float>(sy) + 0.5f) / kSamples)
                                   ? 1
                                   : 0;
            const std::size_t at = static_cast<std::size_t>(y * kIconSize + x) * 4;
            pixels[at] = kRed;
            pixels[at + 1] = kGreen;
            pixels[at + 2] = kBlue;
            pixels[at + 3] = static_cast<std::uint8_t>(covered * 255 / (kSamples * kSamples));
        }
    }
    return pixels;
}

}  // namespace kavrin::platform
