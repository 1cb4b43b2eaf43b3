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

// gray_of's quotient by 1000 in the form that vectors take fastest: floor(s /
// 1000) is floor(floor(s / 8) / 125), and for t = floor(s / 8) < 2^15,
// floor(t / 125) is (t * 33555) >> 22, since 33555 = ceil(2^22 / 125) exceeds
// 2^22 / 125 by 71 / 125 and 71 t stays below 2^22. One 32-bit product
// instead of the two 64-bit ones a division by 1000 takes. The check below
// compares it with the division for every sum a pixel can have.
constexpr std::uint32_t kLargestWeightedSum = 1000 * 255;
constexpr std::uint32_t thousandth(std::uint32_t sum) { return ((sum >> 3) * 33555u) >> 22; }
constexpr bool thousandth_is_exact() {
    for (std::uint32_t sum = 0; sum <= kLargestWeightedSum; ++sum)
        if (thousandth(sum) != sum / 1000) return false;
    return true;
}
static_assert(thousandth_is_exact());

// gray_of, by thousandth.
inline std::uint32_t gray_of_triple(const std::uint8_t* pixel) {
    return thousandth(299u * pixel[0] + 587u * pixel[1] + 114u * pixel[2]);
}

KAVRIN_WIDE_VECTOR_CLONES void ink_of_pixels(const std::uint8_t* __restrict rgb, std::uint8_t* __restrict ink,
                                             std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) ink[i] = static_cast<std::uint8_t>(kWhite - gray_of_triple(rgb + 3 * i));
}

}  // namespace

KAVRIN_WIDE_VECTOR_CLONES void gray_of_pixels(const std::uint8_t* __restrict rgb, std::uint8_t* __restrict gray,
                                              std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) gray[i] = static_cast<std::uint8_t>(gray_of_triple(rgb + 3 * i));
}

ByteMap ink_map(RgbView page) {
    ByteMap ink = ByteMap::unfilled(page.width, page.height);
    ink_of_pixels(page.pixels, ink.bytes.data(), ink.bytes.size());
    return ink;
}

}  // namespace kavrin::omr
