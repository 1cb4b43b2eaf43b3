// Ring search from the row prefix sums of one search window.
//
// Candidates lie within n + 1 of the rounded point (the refining pass can step
// one beyond the coarse square). The window is the rectangle their rings
// cover; when it lies wholly on the page, its rows are summed into prefix
// rows, and a ring's sum at a candidate is the sum over its horizontal runs of
// the difference of two prefix entries. A coarse row of candidates is summed
// together, run by run, in one contiguous loop the compiler turns into vector
// adds (the row is padded to whole vectors; the padding's sums are never
// read); then the candidates are read in visiting order with the
// strictly-greater rule of ring_search, and the refining pass follows, reusing
// the coarse sums. Prefix sums stay far below 2^32 (255 per pixel over the
// window's width), so every difference is the exact sum of its run.
//
// The coarse pass always visits the rounded point itself, so the best sum is
// the ring's sum at the chosen centre: when no position collects ink, the
// centre is the rounded point and its sum is 0.

#include "omr/ring_window.hpp"

#include <algorithm>
#include <limits>

#include "common/f32.hpp"

namespace kavrin::omr {

namespace {

// Largest window summed (scratch entries); wider searches, which no sane
// template needs, take the plain search instead of a large scratch.
constexpr std::size_t kMaxWindowEntries = std::size_t{1} << 18;

// Coarse rows are summed in whole groups of this many candidates (two SSE or
// one AVX vector of u32), so the loop has no remainder.
constexpr std::size_t kVectorLanes = 8;

}  // namespace

std::int32_t add_saturating(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = std::int64_t{a} + b;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

RingWindow::RingWindow(std::span<const PixelOffset> ring, std::int32_t n) : ring_(ring.begin(), ring.end()), n_(n) {
    // Offsets next to each other in the list and on the page join one run; a
    // sum does not depend on the order of its terms, so any list is covered.
    for (const PixelOffset& o : ring_) {
        if (!runs_.empty() && runs_.back().dy == o.dy && std::int64_t{runs_.back().dx_end} == std::int64_t{o.dx})
            ++runs_.back().dx_end;
        else
            runs_.push_back({o.dy, o.dx, static_cast<std::int32_t>(std::int64_t{o.dx} + 1)});
    }
    if (ring_.empty()) return;
    dx_min_ = dx_max_ = ring_.front().dx;
    dy_min_ = dy_max_ = ring_.front().dy;
    for (const PixelOffset& o : ring_) {
        dx_min_ = std::min<std::int64_t>(dx_min_, o.dx);
        dx_max_ = std::max<std::int64_t>(dx_max_, o.dx);
        dy_min_ = std::min<std::int64_t>(dy_min_, o.dy);
        dy_max_ = std::max<std::int64_t>(dy_max_, o.dy);
    }
    // Without a coarse square the search is the refining pass alone; it takes the plain search.
    if (n < 0) return;
    const std::int64_t reach = std::int64_t{n} + 1;
    const std::int64_t rows = 2 * reach + dy_max_ - dy_min_ + 1;
    const std::int64_t columns = 2 * reach + dx_max_ - dx_min_ + 1;
    const std::int64_t count = 2 * std::int64_t{n} + 1;
    const std::int64_t coarse = (count + kVectorLanes - 1) / kVectorLanes * kVectorLanes;
    // Prefix rows, room for the padded reads past the last of them, and the coarse square.
    const std::int64_t entries = rows * (columns + 1) + coarse + count * coarse;
    if (entries > static_cast<std::int64_t>(kMaxWindowEntries)) return;
    rows_ = static_cast<std::size_t>(rows);
    stride_ = static_cast<std::size_t>(columns + 1);
    coarse_ = static_cast<std::size_t>(coarse);
    scratch_.resize(static_cast<std::size_t>(entries));
}

std::uint32_t RingWindow::sum(const ByteMap& ink, std::int32_t cx, std::int32_t cy) const {
    if (ring_.empty()) return 0;
    const bool inside = std::int64_t{cx} + dx_min_ >= 0 && std::int64_t{cx} + dx_max_ < std::int64_t{ink.width} &&
                        std::int64_t{cy} + dy_min_ >= 0 && std::int64_t{cy} + dy_max_ < std::int64_t{ink.height};
    if (!inside) return ring_sum(ring_, ink, cx, cy);
    std::uint32_t total = 0;
    for (const Run& run : runs_) {
        const std::int64_t first = (std::int64_t{cy} + run.dy) * ink.width + cx + run.dx_begin;
        const std::uint8_t* pixel = ink.bytes.data() + first;
        for (std::int32_t k = run.dx_begin; k < run.dx_end; ++k) total += *pixel++;
    }
    return total;
}

std::uint32_t RingWindow::window_sum(std::int64_t column, std::int64_t row) const {
    std::uint32_t sum = 0;
    for (const Run& run : runs_) {
        const std::uint32_t* prefix = scratch_.data() + static_cast<std::size_t>(row + run.dy) * stride_;
        sum += prefix[column + run.dx_end] - prefix[column + run.dx_begin];
    }
    return sum;
}

bool RingWindow::search_window(const ByteMap& ink, std::int64_t cx, std::int64_t cy, RingMatch& match) const {
    if (scratch_.empty()) return false;
    const std::int64_t reach = std::int64_t{n_} + 1;
    const std::int64_t x0 = cx - reach + dx_min_;
    const std::int64_t y0 = cy - reach + dy_min_;
    const std::int64_t columns = static_cast<std::int64_t>(stride_) - 1;
    if (x0 < 0 || y0 < 0 || x0 + columns > std::int64_t{ink.width} ||
        y0 + static_cast<std::int64_t>(rows_) > std::int64_t{ink.height})
        return false;

    for (std::size_t r = 0; r < rows_; ++r) {
        const std::uint8_t* src = ink.bytes.data() + (static_cast<std::size_t>(y0) + r) * ink.width + x0;
        std::uint32_t* prefix = scratch_.data() + r * stride_;
        std::uint32_t running = 0;
        prefix[0] = 0;
        for (std::int64_t k = 0; k < columns; ++k) {
            running += src[k];
            prefix[k + 1] = running;
        }
    }

    // Window coordinates of the candidate (dx, dy): column cx + dx - x0 of the
    // prefix rows (a run adds its own dx), row cy + dy - y0.
    const std::int64_t column0 = cx - x0;
    const std::int64_t row0 = cy - y0;
    const std::int64_t n = n_;
    const auto count = static_cast<std::size_t>(2 * n + 1);
    std::uint32_t* coarse = scratch_.data() + rows_ * stride_ + coarse_;
    std::uint32_t best = 0;
    std::int64_t bx = 0;
    std::int64_t by = 0;
    for (std::int64_t dy = -n; dy <= n; ++dy) {
        std::uint32_t* acc = coarse + static_cast<std::size_t>(dy + n) * coarse_;
        std::fill(acc, acc + coarse_, 0u);
        for (const Run& run : runs_) {
            const std::uint32_t* prefix = scratch_.data() + static_cast<std::size_t>(row0 + dy + run.dy) * stride_;
            const std::uint32_t* hi = prefix + (column0 - n + run.dx_end);
            const std::uint32_t* lo = prefix + (column0 - n + run.dx_begin);
            for (std::size_t j = 0; j < coarse_; ++j) acc[j] += hi[j] - lo[j];
        }
        for (std::size_t j = 0; j < count; ++j) {
            if (acc[j] > best) {
                best = acc[j];
                bx = static_cast<std::int64_t>(j) - n;
                by = dy;
            }
        }
    }
    // One refining pass around the coarse winner; its bounds are fixed before
    // it starts. Positions of the coarse square take the sums already made.
    const std::int64_t coarse_x = bx;
    const std::int64_t coarse_y = by;
    for (std::int64_t dy = coarse_y - 1; dy <= coarse_y + 1; ++dy) {
        for (std::int64_t dx = coarse_x - 1; dx <= coarse_x + 1; ++dx) {
            const bool in_coarse = dx >= -n && dx <= n && dy >= -n && dy <= n;
            const std::uint32_t v =
                in_coarse ? coarse[static_cast<std::size_t>(dy + n) * coarse_ + static_cast<std::size_t>(dx + n)]
                          : window_sum(column0 + dx, row0 + dy);
            if (v > best) {
                best = v;
                bx = dx;
                by = dy;
            }
        }
    }
    match = {static_cast<std::int32_t>(cx + bx), static_cast<std::int32_t>(cy + by), best};
    return true;
}

RingMatch RingWindow::best_centre(const ByteMap& ink, float x, float y) const {
    const std::int32_t cx = round_to<std::int32_t>(x);
    const std::int32_t cy = round_to<std::int32_t>(y);
    RingMatch match;
    if (search_window(ink, cx, cy, match)) return match;
    const PixelOffset offset = ring_search(ring_, ink, x, y, n_);
    match.cx = add_saturating(cx, offset.dx);
    match.cy = add_saturating(cy, offset.dy);
    match.sum = sum(ink, match.cx, match.cy);
    return match;
}

PixelOffset RingWindow::search(const ByteMap& ink, float x, float y) const {
    const std::int32_t cx = round_to<std::int32_t>(x);
    const std::int32_t cy = round_to<std::int32_t>(y);
    RingMatch match;
    if (!search_window(ink, cx, cy, match)) return ring_search(ring_, ink, x, y, n_);
    return {match.cx - cx, match.cy - cy};
}

}  // namespace kavrin::omr
