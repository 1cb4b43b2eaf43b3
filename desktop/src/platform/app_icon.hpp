#pragma once
// The window icon: the program's sign "◉" (a ring around a dot) in the accent
// colour on a transparent square, drawn in code so that no image file has to
// travel with the program.

#include <array>
#include <cstdint>

namespace kavrin::platform {

constexpr int kIconSize = 32;  // pixels on each side
constexpr std::size_t kIconBytes = kIconSize * kIconSize * 4;

// Rows top to bottom, 4 bytes per pixel (red, green, blue, alpha), not premultiplied.
std::array<std::uint8_t, kIconBytes> app_icon_rgba();

}  // namespace kavrin::platform
