// Pixel-level operations of the mark reader.
//
// The mean filter runs on a summed-area table of u32 whose additions and
// subtractions wrap: the wrapped differences still give every window sum
// exactly. Components are joined from runs of a row, so one large dark region
// costs no call stack and no map of visited pixels. The ring
// search computes the ring's reach once and then sums the interior positions
// without per-pixel bounds tests; positions near the border take the checked
// path. Loops over fractional geometry are clipped to the page, which skips
// only pixels that would not count anyway.

#include "omr/image_ops.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ink_map.hpp"
#include "row_prefix.hpp"

namespace kavrin::omr {

namespace {

// Ink of a white pixel: ink is 255 - gray, so dark print has high ink.
constexpr std::uint32_t kWhite = 255;

// The ring reaches this far inside a printed outline (pixels), so that it still
// catches the line of a bubble placed slightly off its predicted centre ...
constexpr float kRingInside = 2.0f;
// ... and this far outside it (pixels).
constexpr float kRingOutside = 1.5f;

// Window counts up to this take the multiplied mean; larger ones, which no
// page's blur uses, divide (the multiplier must stay within 64 bits).
constexpr std::uint64_t kMaxMultipliedCount = std::uint64_t{1} << 16;

// floor(sum / count) for every window sum (at most 255 * count) by one
// multiplication: with 2^shift >= 256 count^2 and factor = ceil(2^shift / count),
// sum * factor / 2^shift exceeds sum / count by less than sum / 2^shift, which
// is below 1 / count, so the floor is the same.
struct ExactMean {
    explicit ExactMean(std::uint32_t count) {
        const std::uint64_t wide = count;
        while ((std::uint64_t{1} << shift) < 256 * wide * wide) ++shift;
        factor = ((std::uint64_t{1} << shift) + wide - 1) / wide;
    }
    std::uint8_t of(std::uint32_t sum) const { return static_cast<std::uint8_t>((sum * factor) >> shift); }
    // Whether every window sum times the factor stays below 2^32, so that a
    // 32-bit product, which vectors take eight at a time, is the same.
    bool fits_32_bits(std::uint32_t count) const {
        return std::uint64_t{255} * count * factor <= std::numeric_limits<std::uint32_t>::max();
    }

    std::uint32_t shift = 0;
    std::uint64_t factor = 0;
};

}  // namespace

ByteMap to_gray(RgbView page) {
    ByteMap gray = ByteMap::unfilled(page.width, page.height);
    gray_of_pixels(page.pixels, gray.bytes.data(), gray.bytes.size());
    return gray;
}

ByteMap box_blur(const ByteMap& gray, std::uint32_t n) {
    const std::uint32_t width = gray.width;
    const std::uint32_t height = gray.height;
    ByteMap out = ByteMap::unfilled(width, height);
    if (width == 0 || height == 0) return out;

    // table[(y * stride) + x] is the sum over rows < y and columns < x, mod 2^32:
    // a row's own prefix sums plus the entries above them. Every entry is
    // written, so the table is not filled first.
    const std::size_t stride = std::size_t{width} + 1;
    const std::unique_ptr<std::uint32_t[]> table_entries(new std::uint32_t[stride * (std::size_t{height} + 1)]);
    std::uint32_t* const table = table_entries.get();
    std::fill_n(table, stride, 0u);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = gray.bytes.data() + std::size_t{y} * width;
        const std::uint32_t* above = table + std::size_t{y} * stride;
        std::uint32_t* here = table + (std::size_t{y} + 1) * stride;
        row_prefix_sums_onto(row, above, here, width);
    }

    const std::uint64_t wide_n = n;
    // Columns whose window lies wholly inside the row: [n, width - n).
    const std::uint64_t inner_end = width > 2 * wide_n ? width - wide_n : 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const auto y_lo = static_cast<std::uint32_t>(y > wide_n ? y - wide_n : 0);
        const auto y_hi = static_cast<std::uint32_t>(std::min<std::uint64_t>(height, y + wide_n + 1));
        const std::uint32_t* top = table + std::size_t{y_lo} * stride;
        const std::uint32_t* bottom = table + std::size_t{y_hi} * stride;
        const std::uint32_t rows = y_hi - y_lo;
        std::uint8_t* dst = out.bytes.data() + std::size_t{y} * width;
        const auto clipped = [&](std::uint32_t x) {
            const auto x_lo = static_cast<std::uint32_t>(x > wide_n ? x - wide_n : 0);
            const auto x_hi = static_cast<std::uint32_t>(std::min<std::uint64_t>(width, x + wide_n + 1));
            const std::uint32_t sum = bottom[x_hi] - top[x_hi] - bottom[x_lo] + top[x_lo];
            const std::uint32_t count = (x_hi - x_lo) * rows;
            dst[x] = static_cast<std::uint8_t>(sum / count);
        };
        std::uint64_t x = 0;
        const std::uint64_t inner_count = (2 * wide_n + 1) * rows;
        if (inner_count <= kMaxMultipliedCount) {
            // Inside the row every window has the same count, and its mean is
            // taken by a multiplication that gives exactly the quotient.
            for (; x < wide_n && x < width; ++x) clipped(static_cast<std::uint32_t>(x));
            const ExactMean mean(static_cast<std::uint32_t>(inner_count));
            const std::uint32_t* top_lo = top;
            const std::uint32_t* top_hi = top + 2 * wide_n + 1;
            const std::uint32_t* bottom_lo = bottom;
            const std::uint32_t* bottom_hi = bottom + 2 * wide_n + 1;
            if (mean.fits_32_bits(static_cast<std::uint32_t>(inner_count))) {
                const auto factor = static_cast<std::uint32_t>(mean.factor);
                const std::uint64_t inner = inner_end > x ? inner_end - x : 0;
                std::uint8_t* inner_dst = dst + x;
                for (std::uint64_t k = 0; k < inner; ++k) {
                    const std::uint32_t sum = bottom_hi[k] - top_hi[k] - bottom_lo[k] + top_lo[k];
                    inner_dst[k] = static_cast<std::uint8_t>((sum * factor) >> mean.shift);
                }
                x += inner;
            }
            for (std::uint64_t k = x - wide_n; x < inner_end; ++x, ++k) {
                const std::uint32_t sum = bottom_hi[k] - top_hi[k] - bottom_lo[k] + top_lo[k];
                dst[x] = mean.of(sum);
            }
        }
        for (; x < width; ++x) clipped(static_cast<std::uint32_t>(x));
    }
    return out;
}

namespace {

// A stretch of 1s along a row of the band, [x_begin, x_end).
struct MaskRun {
    std::uint32_t y;
    std::uint32_t x_begin;
    std::uint32_t x_end;
};

// The runs of bytes of value 1 in columns [start, end) of each row, in
// raster order. Most of a band is background: memchr skips it many bytes at
// a time.
std::vector<MaskRun> mask_runs(const ByteMap& mask, std::uint32_t start, std::uint32_t end,
                               std::vector<std::size_t>& row_first_run) {
    std::vector<MaskRun> runs;
    row_first_run.assign(std::size_t{mask.height} + 1, 0);
    for (std::uint32_t y = 0; y < mask.height; ++y) {
        row_first_run[y] = runs.size();
        const std::uint8_t* row = mask.bytes.data() + std::size_t{y} * mask.width;
        std::uint32_t x = start;
        while (x < end) {
            const void* next = std::memchr(row + x, 1, end - x);
            if (next == nullptr) break;
            x = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(next) - row);
            const std::uint32_t begin = x;
            while (x < end && row[x] == 1) ++x;
            runs.push_back({y, begin, x});
        }
    }
    row_first_run[mask.height] = runs.size();
    return runs;
}

// The first run of the set that `run` belongs to, halving the path on the way.
std::uint32_t first_run_of(std::vector<std::uint32_t>& parent, std::uint32_t run) {
    while (parent[run] != run) {
        parent[run] = parent[parent[run]];
        run = parent[run];
    }
    return run;
}

}  // namespace

// Runs that share a column with a run of the row above join its component
// (4-connected: runs touching only at a corner do not). Each set of runs is
// kept under its first run in raster order, whose first pixel is the
// component's own, so the components come out in the raster order of their
// first pixel, as a fill from each unvisited pixel in turn would find them,
// without visiting each pixel's four neighbours.
std::vector<MarkBox> find_components(const ByteMap& mask, std::uint32_t start, std::uint32_t end) {
    std::vector<MarkBox> boxes;
    end = std::min(end, mask.width);
    if (mask.height == 0 || start >= end) return boxes;

    std::vector<std::size_t> row_first_run;
    const std::vector<MaskRun> runs = mask_runs(mask, start, end, row_first_run);
    // A run takes two columns at least (itself and a gap) but at a row's
    // end: far fewer runs than 2^32 on any page the decoders accept.
    std::vector<std::uint32_t> parent(runs.size());
    for (std::size_t r = 0; r < runs.size(); ++r) parent[r] = static_cast<std::uint32_t>(r);
    for (std::uint32_t y = 1; y < mask.height; ++y) {
        std::size_t above = row_first_run[y - 1];
        const std::size_t above_end = row_first_run[y];
        for (std::size_t r = row_first_run[y]; r < row_first_run[y + 1]; ++r) {
            // Runs above that end before this one begins touch no later run either.
            while (above < above_end && runs[above].x_end <= runs[r].x_begin) ++above;
            for (std::size_t a = above; a < above_end && runs[a].x_begin < runs[r].x_end; ++a) {
                const std::uint32_t first_above = first_run_of(parent, static_cast<std::uint32_t>(a));
                const std::uint32_t first_here = first_run_of(parent, static_cast<std::uint32_t>(r));
                if (first_above < first_here) parent[first_here] = first_above;
                else parent[first_above] = first_here;
            }
        }
    }
    // A set's box is made at its first run, which comes before the set's others.
    constexpr std::uint32_t kNoBox = std::numeric_limits<std::uint32_t>::max();
    std::vector<std::uint32_t> box_of(runs.size(), kNoBox);
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const MaskRun& run = runs[r];
        const std::uint32_t first = first_run_of(parent, static_cast<std::uint32_t>(r));
        if (box_of[first] == kNoBox) {
            box_of[first] = static_cast<std::uint32_t>(boxes.size());
            boxes.push_back({run.x_begin, run.y, run.x_end - 1, run.y, 0});
        }
        MarkBox& box = boxes[box_of[first]];
        box.x0 = std::min(box.x0, run.x_begin);
        box.x1 = std::max(box.x1, run.x_end - 1);
        box.y1 = std::max(box.y1, run.y);
        box.area += run.x_end - run.x_begin;
    }
    return boxes;
}

namespace {

// The red bytes of `count` pixels of a row, added up. The disc's rows are
// read at every bubble, and the red of one pixel in three bytes keeps a plain
// loop to a byte at a time.
std::uint32_t red_sum(const std::uint8_t* pixel, std::size_t count) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen pixels are three blocks of sixteen bytes; a mask keeps the red
    // bytes of each block (every third byte, starting at byte 0, 2 and 1 of
    // the blocks), and the sums of absolute differences from zero add them up
    // in two 64-bit halves. Only the pixels of the run are read.
    constexpr std::size_t kPixelsPerStep = 16;
    const __m128i red_of_first = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1);
    const __m128i red_of_second = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
    const __m128i red_of_third = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (; i + kPixelsPerStep <= count; i += kPixelsPerStep) {
        const std::uint8_t* block = pixel + 3 * i;
        const __m128i first = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), red_of_first);
        const __m128i second = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16)), red_of_second);
        const __m128i third = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 32)), red_of_third);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(first, zero));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(second, zero));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(third, zero));
    }
    // Eight pixels more, where as many are left: the first block and the low
    // half of the second, whose red bytes the same masks keep.
    constexpr std::size_t kPixelsInHalfStep = 8;
    if (i + kPixelsInHalfStep <= count) {
        const std::uint8_t* block = pixel + 3 * i;
        const __m128i first = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block)), red_of_first);
        const __m128i second = _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(block + 16)), red_of_second);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(first, zero));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(second, zero));
        i += kPixelsInHalfStep;
    }
    sum = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums)) +
          static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
#endif
    for (; i < count; ++i) sum += pixel[3 * i];
    return sum;
}

}  // namespace

namespace {

// The last |dx| of row dy of the disc of radius r within `reach`, or -1 where
// the row holds none. In a row the test holds for every |dx| up to some bound
// and for none beyond it (the distance grows with |dx|, and so does its
// float), so the disc's pixels in a row are one run, whose end is found by
// bisection with the same test.
std::int64_t disc_row_half(std::int64_t dy, std::int64_t reach, float limit) {
    const auto inside = [&](std::int64_t t) { return static_cast<float>(t * t + dy * dy) <= limit; };
    if (!inside(0)) return -1;
    std::int64_t last = 0;           // the test holds here ...
    std::int64_t beyond = reach + 1;  // ... and, within reach, not from here on
    while (beyond - last > 1) {
        const std::int64_t mid = last + (beyond - last) / 2;
        if (inside(mid)) last = mid;
        else beyond = mid;
    }
    return last;
}

// disc_ink of the disc within `reach` whose row dy has the half-width half_of(dy).
template <class HalfOf>
float disc_ink_by_rows(RgbView page, float x, float y, std::int64_t reach, HalfOf half_of) {
    if (reach < 0) return 0.0f;
    const std::int64_t cx = saturating_cast<std::int32_t>(x);
    const std::int64_t cy = saturating_cast<std::int32_t>(y);

    // Only offsets that land on the page can count.
    const std::int64_t dy_lo = std::max(-reach, -cy);
    const std::int64_t dy_hi = std::min(reach, std::int64_t{page.height} - 1 - cy);
    const std::int64_t dx_lo = std::max(-reach, -cx);
    const std::int64_t dx_hi = std::min(reach, std::int64_t{page.width} - 1 - cx);

    std::uint32_t sum = 0;
    std::uint32_t count = 0;
    for (std::int64_t dy = dy_lo; dy <= dy_hi; ++dy) {
        const std::int64_t last = half_of(dy);
        if (last < 0) continue;
        const std::int64_t from = std::max(-last, dx_lo);
        const std::int64_t to = std::min(last, dx_hi);
        if (from > to) continue;
        const std::uint8_t* red = page.at(static_cast<std::uint32_t>(cx + from), static_cast<std::uint32_t>(cy + dy));
        const auto run = static_cast<std::uint32_t>(to - from + 1);
        sum += kWhite * run - red_sum(red, run);
        count += run;
    }
    if (count == 0) return 0.0f;
    return static_cast<float>(sum) / static_cast<float>(count);
}

}  // namespace

float disc_ink(RgbView page, float x, float y, float r) {
    const std::int64_t reach = saturating_cast<std::int32_t>(std::ceil(r));
    const float limit = r * r;
    return disc_ink_by_rows(page, x, y, reach, [&](std::int64_t dy) { return disc_row_half(dy, reach, limit); });
}

DiscRows disc_rows(float r) {
    DiscRows rows;
    rows.radius = r;
    rows.reach = saturating_cast<std::int32_t>(std::ceil(r));
    if (rows.reach < 0 || !(r <= kMaxRingRadius)) return rows;
    const float limit = r * r;
    for (std::int64_t dy = -rows.reach; dy <= rows.reach; ++dy) rows.half.push_back(disc_row_half(dy, rows.reach, limit));
    return rows;
}

float disc_ink(RgbView page, float x, float y, const DiscRows& rows) {
    if (rows.half.empty()) return disc_ink(page, x, y, rows.radius);
    return disc_ink_by_rows(page, x, y, rows.reach, [&](std::int64_t dy) {
        return rows.half[static_cast<std::size_t>(dy + rows.reach)];
    });
}

std::vector<PixelOffset> disc_offsets(float radius) {
    std::vector<PixelOffset> disc;
    const auto reach = static_cast<std::int32_t>(std::floor(radius));
    for (std::int32_t dy = -reach; dy <= reach; ++dy)
        for (std::int32_t dx = -reach; dx <= reach; ++dx)
            if (static_cast<float>(dx * dx + dy * dy) <= radius * radius) disc.push_back({dx, dy});
    return disc;
}

std::vector<PixelOffset> ring_offsets(float radius) {
    std::vector<PixelOffset> ring;
    if (!(radius <= kMaxRingRadius)) return ring;
    const std::int64_t reach = saturating_cast<std::int32_t>(std::ceil(kRingInside + radius));
    if (reach < 0) return ring;
    const float lo = radius - kRingInside;
    const float hi = radius + kRingOutside;
    for (std::int64_t dy = -reach; dy <= reach; ++dy) {
        for (std::int64_t dx = -reach; dx <= reach; ++dx) {
            const float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
            if (lo <= d && d <= hi) ring.push_back({static_cast<std::int32_t>(dx), static_cast<std::int32_t>(dy)});
        }
    }
    return ring;
}

RingReach ring_reach(std::span<const PixelOffset> ring) {
    RingReach reach;
    if (ring.empty()) return reach;
    reach = {ring.front().dx, ring.front().dx, ring.front().dy, ring.front().dy};
    for (const PixelOffset& o : ring) {
        reach.dx_min = std::min<std::int64_t>(reach.dx_min, o.dx);
        reach.dx_max = std::max<std::int64_t>(reach.dx_max, o.dx);
        reach.dy_min = std::min<std::int64_t>(reach.dy_min, o.dy);
        reach.dy_max = std::max<std::int64_t>(reach.dy_max, o.dy);
    }
    return reach;
}

namespace {

std::uint32_t ring_sum_checked(std::span<const PixelOffset> ring, const ByteMap& ink, std::int64_t cx,
                               std::int64_t cy) {
    const std::int64_t width = ink.width;
    const std::int64_t height = ink.height;
    const std::uint8_t* bytes = ink.bytes.data();
    std::uint32_t sum = 0;
    for (const PixelOffset& o : ring) {
        const std::int64_t px = cx + o.dx;
        const std::int64_t py = cy + o.dy;
        if (px < 0 || px >= width || py < 0 || py >= height) continue;
        sum += bytes[static_cast<std::size_t>(py * width + px)];
    }
    return sum;
}

std::uint32_t ring_sum_at(std::span<const PixelOffset> ring, const RingReach& reach, const ByteMap& ink,
                          std::int64_t cx, std::int64_t cy) {
    const std::int64_t width = ink.width;
    const bool inside = cx + reach.dx_min >= 0 && cx + reach.dx_max < width && cy + reach.dy_min >= 0 &&
                        cy + reach.dy_max < std::int64_t{ink.height};
    if (!inside) return ring_sum_checked(ring, ink, cx, cy);
    const std::uint8_t* centre = ink.bytes.data() + static_cast<std::size_t>(cy * width + cx);
    std::uint32_t sum = 0;
    for (const PixelOffset& o : ring) sum += centre[std::ptrdiff_t{o.dy} * width + o.dx];
    return sum;
}

}  // namespace

std::uint32_t ring_sum(std::span<const PixelOffset> ring, const ByteMap& ink, std::int32_t cx, std::int32_t cy) {
    return ring_sum_checked(ring, ink, cx, cy);
}

PixelOffset ring_search(std::span<const PixelOffset> ring, const ByteMap& ink, float x, float y, std::int32_t n) {
    const std::int64_t cx = round_to<std::int32_t>(x);
    const std::int64_t cy = round_to<std::int32_t>(y);
    const RingReach reach = ring_reach(ring);

    std::uint32_t best = 0;
    std::int64_t bx = 0;
    std::int64_t by = 0;
    const auto visit = [&](std::int64_t dx, std::int64_t dy) {
        const std::uint32_t v = ring_sum_at(ring, reach, ink, cx + dx, cy + dy);
        if (v > best) {
            best = v;
            bx = dx;
            by = dy;
        }
    };

    const std::int64_t half = n;
    for (std::int64_t dy = -half; dy <= half; ++dy) {
        for (std::int64_t dx = -half; dx <= half; ++dx) visit(dx, dy);
    }
    // One refining pass around the coarse winner; its bounds are fixed before it starts.
    const std::int64_t coarse_x = bx;
    const std::int64_t coarse_y = by;
    for (std::int64_t dy = coarse_y - 1; dy <= coarse_y + 1; ++dy) {
        for (std::int64_t dx = coarse_x - 1; dx <= coarse_x + 1; ++dx) visit(dx, dy);
    }
    return {static_cast<std::int32_t>(bx), static_cast<std::int32_t>(by)};
}

}  // namespace kavrin::omr
