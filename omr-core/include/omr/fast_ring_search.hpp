#pragma once
// The ring search of the bubble reader, computed from horizontal prefix sums
// of the ink map instead of one ink read per ring pixel. It returns exactly
// the offset that ring_search (image_ops.hpp) returns: the same positions are
// visited in the same order with the same strictly-greater rule and the same
// single refining pass, and every ring sum is the same u32.
//
// A ring is split into horizontal runs of consecutive offsets; the sum of one
// run is the difference of two prefix sums of its row. For one row of
// candidate centres the sums of all candidates are accumulated together, run
// by run, in blocks of lanes the compiler turns into vector adds.
//
// Prefix rows are built on demand into a small cache of rows, extended on both
// sides with the values that pixels off the page (no ink) give, so that rings
// that leave the page need no special path. Searches made in ascending order
// of y build every row of the page at most once; any order gives the same
// results.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/image.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

// A horizontal run of ring offsets: row dy, columns dx_begin .. dx_end - 1.
struct RingRun {
    std::int32_t dy = 0;
    std::int32_t dx_begin = 0;
    std::int32_t dx_end = 0;

    bool operator==(const RingRun&) const = default;
};

// The runs that cover a list of ring offsets, each offset as often as it is
// listed, rows from the top and each row from the left.
std::vector<RingRun> ring_runs(std::span<const PixelOffset> ring);

// Ring search over one ink map with one ring. Refers to the ink map, which
// must outlive it. It keeps its row cache and scratch space between searches,
// so that a search allocates nothing once the first one with the same
// half-width has run; one object therefore serves one thread.
class FastRingSearch {
public:
    FastRingSearch(const ByteMap& ink, std::span<const PixelOffset> ring);

    // Exactly ring_search(ring, ink, x, y, n).
    PixelOffset search(float x, float y, std::int32_t n);

    // Exactly ring_sum(ring, ink, cx, cy).
    std::uint32_t sum_at(std::int64_t cx, std::int64_t cy);

private:
    // Rectangle of the ring's offsets, inclusive.
    struct Reach {
        std::int64_t dx_min = 0;
        std::int64_t dx_max = 0;
        std::int64_t dy_min = 0;
        std::int64_t dy_max = 0;
    };

    bool misses_page(std::int64_t cx, std::int64_t cy) const;
    void reserve_rows(std::int64_t rows);
    const std::uint32_t* prefix_row(std::int64_t y);
    void load_window(std::int64_t y_first, std::int64_t y_last);
    void sum_candidates(std::int64_t x_first, std::int64_t y, std::size_t count);

    const ByteMap& ink_;
    std::vector<RingRun> runs_;
    std::vector<const std::uint32_t*> run_hi_;  // per run, for one row of candidates: prefix row + dx_end
    std::vector<const std::uint32_t*> run_lo_;  // and prefix row + dx_begin
    Reach reach_;
    std::int64_t pad_ = 0;        // entries kept left and right of a row's page columns
    std::size_t row_length_ = 0;  // entries of one cached row
    std::vector<std::uint32_t> rows_;
    std::vector<std::int64_t> row_of_slot_;
    std::vector<std::uint32_t> zero_row_;  // the prefix row of a row off the page
    std::vector<const std::uint32_t*> window_;  // prefix rows of the rows window_first_, ...
    std::int64_t window_first_ = 0;
    std::vector<std::uint32_t> scratch_;
};

}  // namespace kavrin::omr
