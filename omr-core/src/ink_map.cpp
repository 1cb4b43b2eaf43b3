// The ink map in one pass over the page, and the gray of a run of pixels. The
// ink map is the largest per-pixel pass of preparing a page and the gray of
// the timing band the next, so both loops are written for the vectoriser: one
// output byte per input triple, no aliasing, and an AVX2 clone that the loader
// picks on processors that have it. Every clone computes the same integers as
// gray_of, so the maps do not depend on the processor.

#include "ink_map.hpp"

#include <cstddef>
#include <cstdint>

#include "omr/image_ops.hpp"
#include "vector_clones.hpp"

namespace kavrin::omr {

namespace {

// Ink of a pixel is the complement of its gray: white paper 0, black print 255.
constexpr std::uint32_t kWhite = 255;

KAVRIN_WIDE_VECTOR_CLONES void ink_of_pixels(const std::uint8_t* __restrict rgb, std::uint8_t* __restrict ink,
                                             std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        ink[i] = static_cast<std::uint8_t>(kWhite - gray_of(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]));
}

}  // namespace

KAVRIN_WIDE_VECTOR_CLONES void gray_of_pixels(const std::uint8_t* __restrict rgb, std::uint8_t* __restrict gray,
                                              std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) gray[i] = gray_of(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
}

ByteMap ink_map(RgbView page) {
    ByteMap ink = ByteMap::unfilled(page.width, page.height);
    ink_of_pixels(page.pixels, ink.bytes.data(), ink.bytes.size());
    return ink;
}

}  // namespace kavrin::omr
