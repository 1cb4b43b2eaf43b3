#pragma once
// Prefix sums of a row of bytes, in 32 or in 16 bits, sixteen bytes at a time
// where the processor has vectors of them (SSE2, on every x86-64), one at a
// time elsewhere.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kavrin::omr {

namespace row_prefix_detail {

#if defined(__SSE2__)
// The prefix sums of sixteen bytes within their vector, in 16-bit lanes (at
// most 16 x 255, which 16 bits hold): `lo` holds those of the first eight
// bytes, `hi` those of the last eight lifted by the first eight's total.
// `lift` is added to the first eight's lanes before that total is taken.
struct SixteenPrefix {
    __m128i lo;
    __m128i hi;
};

// Those prefix sums, modulo 2^16, of sixteen values already in 16-bit lanes,
// the first eight in `lo`.
inline SixteenPrefix lanes_prefix(__m128i lo, __m128i hi, __m128i lift) {
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 2));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 2));
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 4));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 4));
    lo = _mm_add_epi16(lo, _mm_slli_si128(lo, 8));
    hi = _mm_add_epi16(hi, _mm_slli_si128(hi, 8));
    lo = _mm_add_epi16(lo, lift);
    // The first eight bytes' total (lane 7 of lo) lifts the last eight.
    const __m128i lo_total = _mm_shufflehi_epi16(lo, 0xFF);
    hi = _mm_add_epi16(hi, _mm_unpackhi_epi64(lo_total, lo_total));
    return {lo, hi};
}

inline SixteenPrefix sixteen_prefix(const std::uint8_t* src, __m128i lift) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    return lanes_prefix(_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero), lift);
}

// The prefix sums of sixteen pairs of bytes, a[k] + b[k], modulo 2^16.
inline SixteenPrefix sixteen_pair_prefix(const std::uint8_t* a, const std::uint8_t* b, __m128i lift) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
    const __m128i other = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    return lanes_prefix(_mm_add_epi16(_mm_unpacklo_epi8(one, zero), _mm_unpacklo_epi8(other, zero)),
                        _mm_add_epi16(_mm_unpackhi_epi8(one, zero), _mm_unpackhi_epi8(other, zero)), lift);
}
#endif

// prefix[k] = (above[k] when kAbove) + src[0] + ... + src[k - 1], mod 2^32, for k <= columns.
template <bool kAbove>
inline void sums(const std::uint8_t* src, const std::uint32_t* above, std::uint32_t* prefix, std::size_t columns) {
    const auto lifted = [&](std::size_t k, std::uint32_t sum) { return kAbove ? above[k] + sum : sum; };
    prefix[0] = lifted(0, 0);
    std::size_t k = 0;
    std::uint32_t running = 0;
#if defined(__SSE2__)
    // Sixteen bytes are summed within their vector in 16-bit lanes, widened
    // to 32 bits and lifted by the running total of the bytes before them.
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero;
    for (; k + 16 <= columns; k += 16) {
        const auto [lo, hi] = sixteen_prefix(src + k, zero);
        __m128i p[4] = {_mm_add_epi32(_mm_unpacklo_epi16(lo, zero), carry),
                        _mm_add_epi32(_mm_unpackhi_epi16(lo, zero), carry),
                        _mm_add_epi32(_mm_unpacklo_epi16(hi, zero), carry),
                        _mm_add_epi32(_mm_unpackhi_epi16(hi, zero), carry)};
        carry = _mm_shuffle_epi32(p[3], 0xFF);
        for (std::size_t q = 0; q < 4; ++q) {
            std::uint32_t* out = prefix + k + 1 + 4 * q;
            if constexpr (kAbove) {
                const __m128i up = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + k + 1 + 4 * q));
                p[q] = _mm_add_epi32(p[q], up);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), p[q]);
        }
    }
    running = static_cast<std::uint32_t>(_mm_cvtsi128_si32(carry));
#endif
    for (; k < columns; ++k) {
        running += src[k];
        prefix[k + 1] = lifted(k + 1, running);
    }
}

}  // namespace row_prefix_detail

// prefix[0] = 0 and prefix[k + 1] = src[0] + ... + src[k] (mod 2^32) for k < columns.
// The ring search's windows and the mean filter's table are made of them;
// summed one byte after the other they cost as much as what is done with
// them, sixteen bytes at a time a third of that. The sums are the same
// integers either way.
inline void row_prefix_sums(const std::uint8_t* src, std::uint32_t* prefix, std::size_t columns) {
    row_prefix_detail::sums<false>(src, nullptr, prefix, columns);
}

// The same sums, each lifted by the entry of `above` at its index: a row of a
// summed-area table from the row before it.
inline void row_prefix_sums_onto(const std::uint8_t* src, const std::uint32_t* above, std::uint32_t* prefix,
                                 std::size_t columns) {
    row_prefix_detail::sums<true>(src, above, prefix, columns);
}

// Prefix sums modulo 2^16 carried on from prefix[0], which already holds the
// sum of the bytes before src: prefix[k + 1] = prefix[0] + src[0] + ... +
// src[k] (mod 2^16) for k < columns. A row's sums are extended so.
inline void row_prefix_sums_16_on(const std::uint8_t* src, std::uint16_t* prefix, std::size_t columns) {
    std::size_t k = 0;
    std::uint16_t running = prefix[0];
#if defined(__SSE2__)
    __m128i carry = _mm_set1_epi16(static_cast<short>(running));
    for (; k + 16 <= columns; k += 16) {
        const auto [lo, hi] = row_prefix_detail::sixteen_prefix(src + k, carry);
        const __m128i hi_total = _mm_shufflehi_epi16(hi, 0xFF);
        carry = _mm_unpackhi_epi64(hi_total, hi_total);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + k + 1), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + k + 9), hi);
    }
    running = static_cast<std::uint16_t>(_mm_cvtsi128_si32(carry));
#endif
    for (; k < columns; ++k) {
        running = static_cast<std::uint16_t>(running + src[k]);
        prefix[k + 1] = running;
    }
}

// Those sums from the row's start: prefix[0] = 0 and prefix[k + 1] = src[0]
// + ... + src[k] (mod 2^16) for k < columns. The difference of two of them is
// the exact sum of the bytes between while that sum stays below 2^16.
inline void row_prefix_sums_16(const std::uint8_t* src, std::uint16_t* prefix, std::size_t columns) {
    prefix[0] = 0;
    row_prefix_sums_16_on(src, prefix, columns);
}

// The same sums of two rows added pixel by pixel: prefix[0] = 0 and
// prefix[k + 1] = (a[0] + b[0]) + ... + (a[k] + b[k]) (mod 2^16) for k < columns.
inline void row_pair_prefix_sums_16(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t* prefix,
                                    std::size_t columns) {
    prefix[0] = 0;
    std::size_t k = 0;
    std::uint16_t running = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i carry = zero;
    for (; k + 16 <= columns; k += 16) {
        const auto [lo, hi] = row_prefix_detail::sixteen_pair_prefix(a + k, b + k, carry);
        const __m128i hi_total = _mm_shufflehi_epi16(hi, 0xFF);
        carry = _mm_unpackhi_epi64(hi_total, hi_total);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + k + 1), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + k + 9), hi);
    }
    running = static_cast<std::uint16_t>(_mm_cvtsi128_si32(carry));
#endif
    for (; k < columns; ++k) {
        running = static_cast<std::uint16_t>(running + a[k] + b[k]);
        prefix[k + 1] = running;
    }
}

}  // namespace kavrin::omr
