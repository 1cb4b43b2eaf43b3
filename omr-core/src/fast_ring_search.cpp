// Ring search from horizontal prefix sums.
//
// Order of work for one search: round the point; keep only the candidate
// centres whose ring reaches the page at all (the others collect nothing and
// can never win under the strictly-greater rule); make room in the row cache
// for every row these candidates read; visit the coarse square row by row,
// top to bottom, accumulating the sums of a whole row of candidates run by run
// into a scratch row and reading that row left to right with the
// strictly-greater rule, which is the visiting order of the literal search;
// finally the 3 x 3 refining pass, one sum at a time.
//
// A cached prefix row covers the page's columns and a margin on both sides:
// left of the page it holds 0 and right of it the row's total, which is what
// the literal sum gets from pixels off the page (nothing). Rows off the page
// read a row of zeros. All sums are u32 with wrapping additions, like the
// literal sum: a run's sum is the wrapped difference of two wrapped prefix
// sums, which is exact, and wrapping additions commute, so every candidate's
// total equals the literal one bit for bit.

#include "omr/fast_ring_search.hpp"

#include <algorithm>

#include "common/f32.hpp"

namespace kavrin::omr {

namespace {

// Candidate sums computed side by side: a vector holds this many, and a row
// of candidates is processed in blocks of whole vectors, at most the widest
// block at once. Rows carry spare entries on the right for the widest block.
constexpr std::size_t kLanes = 4;
constexpr std::size_t kWidestBlock = 8 * kLanes;

}  // namespace

// The candidate sums are plain integer adds. On processors with 256-bit
// vector adds a second copy of the summing loop uses them, chosen once when
// the program is loaded; both copies give the same sums.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KAVRIN_WIDE_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KAVRIN_WIDE_VECTOR_CLONES
#endif

std::vector<RingRun> ring_runs(std::span<const PixelOffset> ring) {
    std::vector<PixelOffset> sorted(ring.begin(), ring.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const PixelOffset& a, const PixelOffset& b) {
        return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx;
    });
    std::vector<RingRun> runs;
    for (const PixelOffset& o : sorted) {
        // A repeated offset starts a run of its own, so that it is counted as
        // often as the literal sum counts it.
        if (!runs.empty() && runs.back().dy == o.dy && std::int64_t{runs.back().dx_end} == std::int64_t{o.dx}) {
            ++runs.back().dx_end;
        } else {
            runs.push_back({o.dy, o.dx, static_cast<std::int32_t>(std::int64_t{o.dx} + 1)});
        }
    }
    return runs;
}

FastRingSearch::FastRingSearch(const ByteMap& ink, std::span<const PixelOffset> ring)
    : ink_(ink), runs_(ring_runs(ring)), run_hi_(runs_.size(), nullptr), run_lo_(runs_.size(), nullptr) {
    if (!ring.empty()) {
        reach_ = {ring.front().dx, ring.front().dx, ring.front().dy, ring.front().dy};
        for (const PixelOffset& o : ring) {
            reach_.dx_min = std::min<std::int64_t>(reach_.dx_min, o.dx);
            reach_.dx_max = std::max<std::int64_t>(reach_.dx_max, o.dx);
            reach_.dy_min = std::min<std::int64_t>(reach_.dy_min, o.dy);
            reach_.dy_max = std::max<std::int64_t>(reach_.dy_max, o.dy);
        }
    }
    // A centre whose ring touches the page reads at most the ring's width
    // beyond either edge, plus the spare lanes of a block on the right.
    pad_ = (reach_.dx_max - reach_.dx_min + 1) + static_cast<std::int64_t>(kWidestBlock);
    row_length_ = static_cast<std::size_t>(std::int64_t{ink.width} + 1 + 2 * pad_);
    zero_row_.assign(row_length_, 0u);
}

bool FastRingSearch::misses_page(std::int64_t cx, std::int64_t cy) const {
    return runs_.empty() || cx + reach_.dx_max < 0 || cx + reach_.dx_min >= std::int64_t{ink_.width} ||
           cy + reach_.dy_max < 0 || cy + reach_.dy_min >= std::int64_t{ink_.height};
}

void FastRingSearch::reserve_rows(std::int64_t rows) {
    const std::int64_t needed = std::min<std::int64_t>(rows, ink_.height);
    if (needed <= static_cast<std::int64_t>(row_of_slot_.size())) return;
    // A power of two, so that a row finds its slot with a mask.
    std::size_t slots = 1;
    while (static_cast<std::int64_t>(slots) < needed) slots *= 2;
    rows_.assign(slots * row_length_, 0u);
    row_of_slot_.assign(slots, -1);
}

const std::uint32_t* FastRingSearch::prefix_row(std::int64_t y) {
    if (y < 0 || y >= std::int64_t{ink_.height}) return zero_row_.data() + pad_;
    const std::size_t slot = static_cast<std::size_t>(y) & (row_of_slot_.size() - 1);
    std::uint32_t* row = rows_.data() + slot * row_length_;
    if (row_of_slot_[slot] != y) {
        // Locals, so that the stores into the row need not reload the map's members.
        const auto pad = static_cast<std::size_t>(pad_);
        const std::size_t width = ink_.width;
        const std::uint8_t* src = ink_.bytes.data() + static_cast<std::size_t>(y) * width;
        std::fill(row, row + pad + 1, 0u);
        std::uint32_t running = 0;
        std::uint32_t* out = row + pad + 1;
        for (std::size_t x = 0; x < width; ++x) {
            running += src[x];
            out[x] = running;
        }
        std::fill(out + width, row + row_length_, running);
        row_of_slot_[slot] = y;
    }
    return row + pad_;
}

void FastRingSearch::load_window(std::int64_t y_first, std::int64_t y_last) {
    window_first_ = y_first;
    window_.clear();
    for (std::int64_t y = y_first; y <= y_last; ++y) window_.push_back(prefix_row(y));
}

std::uint32_t FastRingSearch::sum_at(std::int64_t cx, std::int64_t cy) {
    if (misses_page(cx, cy)) return 0;
    reserve_rows(reach_.dy_max - reach_.dy_min + 1);
    load_window(cy + reach_.dy_min, cy + reach_.dy_max);
    std::uint32_t sum = 0;
    for (const RingRun& run : runs_) {
        const std::uint32_t* row = window_[static_cast<std::size_t>(cy + run.dy - window_first_)];
        sum += row[cx + run.dx_end] - row[cx + run.dx_begin];
    }
    return sum;
}

namespace {

// Sums `lanes` candidates, starting at column x, over all runs: run r adds
// row_hi[r][x + j] - row_lo[r][x + j] to candidate j. The sums stay in
// registers over all runs; the loop over lanes becomes vector adds.
template <std::size_t lanes>
[[gnu::always_inline]] inline void sum_block(const std::uint32_t* const* row_hi, const std::uint32_t* const* row_lo, std::size_t runs,
               std::int64_t x, std::uint32_t* out) {
    std::uint32_t acc[lanes] = {};
    for (std::size_t r = 0; r < runs; ++r) {
        const std::uint32_t* hi = row_hi[r] + x;
        const std::uint32_t* lo = row_lo[r] + x;
        for (std::size_t lane = 0; lane < lanes; ++lane) acc[lane] += hi[lane] - lo[lane];
    }
    std::copy(acc, acc + lanes, out);
}

}  // namespace

KAVRIN_WIDE_VECTOR_CLONES void FastRingSearch::sum_candidates(std::int64_t x_first, std::int64_t y, std::size_t count) {
    // Each run's row, shifted by the run's ends: the sum of the run at centre
    // column c is hi[c] - lo[c].
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        const std::uint32_t* row = window_[static_cast<std::size_t>(y + runs_[r].dy - window_first_)];
        run_hi_[r] = row + runs_[r].dx_end;
        run_lo_[r] = row + runs_[r].dx_begin;
    }
    // Blocks as wide as possible, so that the cost of walking the runs is
    // shared by many candidates; the last block is rounded up to whole
    // vectors of kLanes. Its surplus lanes read the rows' spare entries and
    // are ignored.
    const std::size_t runs = runs_.size();
    const std::uint32_t* const* hi = run_hi_.data();
    const std::uint32_t* const* lo = run_lo_.data();
    std::uint32_t* out = scratch_.data();
    std::size_t done = 0;
    while (count - done > kWidestBlock) {
        sum_block<kWidestBlock>(hi, lo, runs, x_first + static_cast<std::int64_t>(done), out + done);
        done += kWidestBlock;
    }
    const std::int64_t x = x_first + static_cast<std::int64_t>(done);
    out += done;
    switch ((count - done + kLanes - 1) / kLanes) {
        case 1: sum_block<1 * kLanes>(hi, lo, runs, x, out); break;
        case 2: sum_block<2 * kLanes>(hi, lo, runs, x, out); break;
        case 3: sum_block<3 * kLanes>(hi, lo, runs, x, out); break;
        case 4: sum_block<4 * kLanes>(hi, lo, runs, x, out); break;
        case 5: sum_block<5 * kLanes>(hi, lo, runs, x, out); break;
        case 6: sum_block<6 * kLanes>(hi, lo, runs, x, out); break;
        case 7: sum_block<7 * kLanes>(hi, lo, runs, x, out); break;
        case 8: sum_block<8 * kLanes>(hi, lo, runs, x, out); break;
        default: break;
    }
}

PixelOffset FastRingSearch::search(float x, float y, std::int32_t n) {
    const std::int64_t cx = round_to<std::int32_t>(x);
    const std::int64_t cy = round_to<std::int32_t>(y);
    if (runs_.empty()) return {0, 0};

    // Every position visited, the refining pass included, lies within m of the
    // rounded point; of those, only the ones whose ring reaches the page count.
    const std::int64_t m = std::max<std::int64_t>(n, 0) + 1;
    const std::int64_t width = ink_.width;
    const std::int64_t height = ink_.height;
    const std::int64_t dx_lo = std::max(-m, -reach_.dx_max - cx);
    const std::int64_t dx_hi = std::min(m, width - 1 - reach_.dx_min - cx);
    const std::int64_t dy_lo = std::max(-m, -reach_.dy_max - cy);
    const std::int64_t dy_hi = std::min(m, height - 1 - reach_.dy_min - cy);
    if (dx_lo > dx_hi || dy_lo > dy_hi) return {0, 0};
    // The rows every candidate reads occupy distinct slots of the cache, so
    // they stay in it for the whole coarse pass.
    reserve_rows((dy_hi - dy_lo) + (reach_.dy_max - reach_.dy_min) + 1);
    load_window(cy + dy_lo + reach_.dy_min, cy + dy_hi + reach_.dy_max);

    std::uint32_t best = 0;
    std::int64_t bx = 0;
    std::int64_t by = 0;
    const std::int64_t half = n;
    const std::int64_t coarse_dx_lo = std::max(-half, dx_lo);
    const std::int64_t coarse_dx_hi = std::min(half, dx_hi);
    if (coarse_dx_lo <= coarse_dx_hi) {
        const auto count = static_cast<std::size_t>(coarse_dx_hi - coarse_dx_lo + 1);
        if (scratch_.size() < count + kWidestBlock) scratch_.resize(count + kWidestBlock);
        for (std::int64_t dy = std::max(-half, dy_lo); dy <= std::min(half, dy_hi); ++dy) {
            sum_candidates(cx + coarse_dx_lo, cy + dy, count);
            for (std::size_t j = 0; j < count; ++j) {
                if (scratch_[j] > best) {
                    best = scratch_[j];
                    bx = coarse_dx_lo + static_cast<std::int64_t>(j);
                    by = dy;
                }
            }
        }
    }

    // One refining pass around the coarse winner; its bounds are fixed before it starts.
    const std::int64_t coarse_x = bx;
    const std::int64_t coarse_y = by;
    for (std::int64_t dy = coarse_y - 1; dy <= coarse_y + 1; ++dy) {
        for (std::int64_t dx = coarse_x - 1; dx <= coarse_x + 1; ++dx) {
            const std::uint32_t v = sum_at(cx + dx, cy + dy);
            if (v > best) {
                best = v;
                bx = dx;
                by = dy;
            }
        }
    }
    return {static_cast<std::int32_t>(bx), static_cast<std::int32_t>(by)};
}

}  // namespace kavrin::omr
