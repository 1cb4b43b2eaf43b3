// The ink map in one pass over the page, and the gray of a run of pixels. The
// ink map is the largest per-pixel pass of preparing a page and the gray of
// the timing band the next. On processors with AVX2 both take a loop written
// with its instructions, sixteen pixels at a time; elsewhere a loop written
// for the vectoriser: one output byte per input triple, no aliasing. Every
// path computes the same integers as gray_of, so the maps do not depend on
// the processor.

#include "ink_map.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

#include "omr/image_ops.hpp"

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

// The loops as written, which the vectoriser takes on any processor (no
// wide clone: processors with AVX2 take the shuffles below, and not every
// compiler clones a template).
template <bool kInk>
void pixels_by_loop(const std::uint8_t* __restrict rgb, std::uint8_t* __restrict out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t gray = gray_of_triple(rgb + 3 * i);
        out[i] = static_cast<std::uint8_t>(kInk ? kWhite - gray : gray);
    }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVRIN_AVX2_PIXELS 1

// One colour of sixteen pixels from the three blocks that hold them, by the
// shuffles that pick its bytes out of each block, widened to 16 bits.
__attribute__((target("avx2"), always_inline)) inline __m256i gathered(__m128i a, __m128i b, __m128i c, __m128i from_a,
                                                                      __m128i from_b, __m128i from_c) {
    const __m128i from_ab = _mm_or_si128(_mm_shuffle_epi8(a, from_a), _mm_shuffle_epi8(b, from_b));
    return _mm256_cvtepu8_epi16(_mm_or_si128(from_ab, _mm_shuffle_epi8(c, from_c)));
}

// Sixteen pixels at a time with AVX2: the red, green and blue bytes are
// gathered by byte shuffles of the three 16-byte blocks that hold them (the
// vectoriser's own gathering of every third byte took most of the loop's
// time), widened to 16 bits, weighted in pairs into 32-bit sums, and divided
// by thousandth in 16 bits: (sum / 8) * 33555 / 2^16 / 2^6. Every lane
// computes the same integer as gray_of_triple.
template <bool kInk>
__attribute__((target("avx2"))) void pixels_by_avx2(const std::uint8_t* rgb, std::uint8_t* out, std::size_t count) {
    constexpr char kNone = -1;  // a shuffle index whose byte comes out 0
    // Where the red, green and blue byte of pixel i (at 3 i, 3 i + 1, 3 i + 2)
    // lie in the first, second and third block.
    const __m128i red_a = _mm_setr_epi8(0, 3, 6, 9, 12, 15, kNone, kNone,
                                        kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone);
    const __m128i red_b = _mm_setr_epi8(kNone, kNone, kNone, kNone, kNone, kNone, 2, 5,
                                        8, 11, 14, kNone, kNone, kNone, kNone, kNone);
    const __m128i red_c = _mm_setr_epi8(kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                        kNone, kNone, kNone, 1, 4, 7, 10, 13);
    const __m128i green_a = _mm_setr_epi8(1, 4, 7, 10, 13, kNone, kNone, kNone,
                                          kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone);
    const __m128i green_b = _mm_setr_epi8(kNone, kNone, kNone, kNone, kNone, 0, 3, 6,
                                          9, 12, 15, kNone, kNone, kNone, kNone, kNone);
    const __m128i green_c = _mm_setr_epi8(kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                          kNone, kNone, kNone, 2, 5, 8, 11, 14);
    const __m128i blue_a = _mm_setr_epi8(2, 5, 8, 11, 14, kNone, kNone, kNone,
                                         kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone);
    const __m128i blue_b = _mm_setr_epi8(kNone, kNone, kNone, kNone, kNone, 1, 4, 7,
                                         10, 13, kNone, kNone, kNone, kNone, kNone, kNone);
    const __m128i blue_c = _mm_setr_epi8(kNone, kNone, kNone, kNone, kNone, kNone, kNone, kNone,
                                         kNone, kNone, 0, 3, 6, 9, 12, 15);
    const __m256i red_green_weights = _mm256_set1_epi32((587 << 16) | 299);
    const __m256i blue_weight = _mm256_set1_epi32(114);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i factor = _mm256_set1_epi16(static_cast<short>(33555));
    const __m256i white = _mm256_set1_epi16(static_cast<short>(kWhite));
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        const std::uint8_t* p = rgb + 3 * i;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m256i red = gathered(a, b, c, red_a, red_b, red_c);
        const __m256i green = gathered(a, b, c, green_a, green_b, green_c);
        const __m256i blue = gathered(a, b, c, blue_a, blue_b, blue_c);
        // Per 128-bit half, pixels 0-3 (8-11) in the low and 4-7 (12-15) in
        // the high unpacking; packing the two back restores the order.
        const __m256i sum_low =
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(red, green), red_green_weights),
                             _mm256_madd_epi16(_mm256_unpacklo_epi16(blue, zero), blue_weight));
        const __m256i sum_high =
            _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(red, green), red_green_weights),
                             _mm256_madd_epi16(_mm256_unpackhi_epi16(blue, zero), blue_weight));
        const __m256i eighths = _mm256_packus_epi32(_mm256_srli_epi32(sum_low, 3), _mm256_srli_epi32(sum_high, 3));
        __m256i value = _mm256_srli_epi16(_mm256_mulhi_epu16(eighths, factor), 6);
        if constexpr (kInk) value = _mm256_sub_epi16(white, value);
        const __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(value), _mm256_extracti128_si256(value, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), bytes);
    }
    for (; i < count; ++i) {
        const std::uint32_t gray = gray_of_triple(rgb + 3 * i);
        out[i] = static_cast<std::uint8_t>(kInk ? kWhite - gray : gray);
    }
}
#endif

template <bool kInk>
void pixels(const std::uint8_t* rgb, std::uint8_t* out, std::size_t count) {
#ifdef KAVRIN_AVX2_PIXELS
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return pixels_by_avx2<kInk>(rgb, out, count);
#endif
    pixels_by_loop<kInk>(rgb, out, count);
}

}  // namespace

void gray_of_pixels(const std::uint8_t* rgb, std::uint8_t* gray, std::size_t count) { pixels<false>(rgb, gray, count); }

ByteMap ink_map(RgbView page) {
    ByteMap ink = ByteMap::unfilled(page.width, page.height);
    pixels<true>(page.pixels, ink.bytes.data(), ink.bytes.size());
    return ink;
}

std::optional<float> mean_ink(const ByteMap& ink, float left, float top, float right, float bottom) {
    const float x0 = std::max(left, 0.0f), x1 = std::min(right, static_cast<float>(ink.width));
    const float y0 = std::max(top, 0.0f), y1 = std::min(bottom, static_cast<float>(ink.height));
    if (!(x0 < x1 && y0 < y1)) return std::nullopt;
    const auto first_column = static_cast<std::uint32_t>(x0), end_column = static_cast<std::uint32_t>(x1);
    const auto first_row = static_cast<std::uint32_t>(y0), end_row = static_cast<std::uint32_t>(y1);
    std::uint64_t sum = 0;
    for (std::uint32_t y = first_row; y < end_row; ++y)
        for (std::uint32_t x = first_column; x < end_column; ++x) sum += ink.bytes[std::size_t{y} * ink.width + x];
    return static_cast<float>(sum) /
           static_cast<float>(std::uint64_t{end_column - first_column} * (end_row - first_row));
}

}  // namespace kavrin::omr
