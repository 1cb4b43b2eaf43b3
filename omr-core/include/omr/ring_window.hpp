#pragma once
// The ring search of alignment and reading, computed from row prefix sums of
// the ink under one search square instead of one ink read per ring pixel. It
// returns exactly what ring_search (image_ops.hpp) returns: the same positions
// are visited in the same order with the same strictly-greater rule and the
// same single refining pass, and every ring sum is the same u32.
//
// Only the rows and columns that the rings of the square's candidates cover
// are summed, so the cost of a search does not grow with the page and does
// not depend on the order of the searches. Squares whose rings leave the
// page, and searches too wide for the scratch, take ring_search itself.

#include <cstdint>
#include <span>
#include <vector>

#include "common/image.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

// a + b, saturated to the bounds of i32. Centres that far off the page
// collect nothing either way.
std::int32_t add_saturating(std::int32_t a, std::int32_t b);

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

// The best ring centre near a point and the ring's sum there.
struct RingMatch {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    std::uint32_t sum = 0;

    bool operator==(const RingMatch&) const = default;
};

class RingWindow {
public:
    RingWindow() = default;
    // Prepares searches with this ring (copied) and half-width n.
    RingWindow(std::span<const PixelOffset> ring, std::int32_t n);
    // Prepares sum and sums_along_row alone, with this ring (copied): the
    // search's window, most of what preparing a search costs, is not made,
    // and a search takes ring_search itself, of half-width 0.
    explicit RingWindow(std::span<const PixelOffset> ring);

    // Exactly ring_search(ring, ink, x, y, n). Uses the object's scratch, so
    // one object serves one thread at a time; it allocates nothing.
    PixelOffset search(const ByteMap& ink, float x, float y) const;

    // search(ink, points[k]) into offsets[k] for every point (as many as
    // both hold). Points ordered by their rounded y, and along each such row
    // by x, as a page's bubbles are searched from the top down, share the
    // sums of the columns their windows overlap.
    void search_along_rows(const ByteMap& ink, std::span<const PointF> points, std::span<PixelOffset> offsets) const;

    // The rounded point plus the offset of search (saturated to i32), and
    // exactly ring_sum there.
    RingMatch best_centre(const ByteMap& ink, float x, float y) const;

    // Exactly ring_sum(ring, ink, cx, cy), reading whole runs of the ink map
    // when the ring lies on the page.
    std::uint32_t sum(const ByteMap& ink, std::int32_t cx, std::int32_t cy) const;
    // Exactly sum(ink, cx + first + k, cy) into sums[k] for every k (the x
    // saturated to i32), each row of the ring summed once for all positions
    // instead of every run again at every position. Uses its own scratch, so
    // one object serves one thread at a time.
    void sums_along_row(const ByteMap& ink, std::int32_t cx, std::int32_t cy, std::int32_t first,
                        std::span<std::uint32_t> sums) const;

private:
    // The positions left + k, for k in [begin, end), at which the ring lies
    // on a page `width` pixels wide across (its rows aside); empty when none.
    struct PositionsInside {
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    PositionsInside positions_inside(std::int64_t left, std::size_t count, std::uint32_t width) const;
    std::uint32_t window_sum(std::int64_t column, std::int64_t row) const;
    // The window path of best_centre; false when the window leaves the page.
    // With `share`, the rows summed for the search before serve this one
    // where they can (search_along_rows).
    bool search_window(const ByteMap& ink, std::int64_t cx, std::int64_t cy, RingMatch& match, bool share) const;
    PixelOffset search_one(const ByteMap& ink, float x, float y, bool share) const;
    // Sums the prefix rows of the window whose top left is (x0, y0) on the
    // map, and returns the map column of their entry 0.
    std::int64_t sum_window_rows(const ByteMap& ink, std::int64_t x0, std::int64_t y0, bool share) const;

    // The pieces that sums_along_row adds for one row of the ring, or for a
    // row and its mirror row (-dy) summed pixel by pixel where the two hold
    // the same runs, as a ring's rows above and below its centre do: one
    // row's prefix sums and one pass of its pieces then serve both.
    struct FoldedRow {
        std::int32_t dy = 0;
        bool with_mirror = false;
        std::size_t pieces_end = 0;  // its pieces end here in pieces_
    };
    struct RowPiece {
        std::int64_t dx_begin = 0;
        std::int64_t dx_end = 0;
        bool new_group = false;  // the 16-bit sums so far go to the 32-bit ones first
    };
    void fold_rows();
    // What sums_along_row adds up once its scratch is laid out: the folded
    // rows and their pieces, the map's bytes of the centre's row from the
    // segment's first column, the prefix sums (entry 0 at column dx_min of
    // the segment), the group's 16-bit sums and the `count` 32-bit sums.
    struct FoldedSums {
        const FoldedRow* rows;
        std::size_t row_count;
        const RowPiece* pieces;
        const std::uint8_t* centre_row;
        std::uint32_t width;
        std::size_t summed;  // bytes of each row summed into prefix sums
        std::int64_t dx_min;
        std::uint16_t* prefix;
        std::uint16_t* group;  // `lanes` sums, whole vectors
        std::uint32_t* sums;
        std::size_t count;
        std::size_t lanes;
    };
    static void add_folded_rows(const FoldedSums& work);

    std::vector<PixelOffset> ring_;
    std::vector<RingRun> runs_;
    std::vector<FoldedRow> folded_rows_;
    std::vector<RowPiece> row_pieces_;
    // Per piece of a run (at most 257 pixels), the distance in the prefix rows
    // from a candidate's entry to the piece's end and to its start: the
    // piece's sum is the difference of the two. Pieces are summed in groups
    // of at most 257 pixels, each group's pieces ending at its group_end_.
    std::vector<std::ptrdiff_t> run_end_;
    std::vector<std::ptrdiff_t> run_begin_;
    std::vector<std::size_t> group_end_;
    // Where the ring's sides are taken down their columns: the window also
    // holds column sums, rows_ + 1 rows from column_table_ on in prefix_,
    // entry (r, k) the sum of the window's first r pixels of column k; a
    // piece down a column is the difference of two of them, read at the
    // same offsets from a candidate's entry as a row piece plus
    // column_table_.
    bool down_columns_ = false;
    std::size_t column_table_ = 0;
    // The rows of column sums the pieces read, [first, last]: the sums start
    // at 0 on the first, as a difference does not depend on where they start.
    std::size_t first_column_row_ = 0;
    std::size_t last_column_row_ = 0;
    void sum_window_columns(const ByteMap& ink, std::int64_t x_base, std::int64_t y0, std::int64_t from,
                            std::int64_t to) const;
    std::int32_t n_ = 0;
    RingReach reach_;
    std::size_t rows_ = 0;     // rows of the summed window
    std::size_t columns_ = 0;  // columns of the summed window
    std::size_t stride_ = 0;   // prefix sums per row: room for the window's columns + 1 or more
    std::size_t coarse_ = 0;  // coarse candidates per row, rounded up to whole vectors
    // Row prefix sums of the window modulo 2^16, with room for padded reads
    // past the last row (and for that row's sums on to a whole vector).
    mutable std::vector<std::uint16_t> prefix_;
    // The sums of the coarse square, row by row.
    mutable std::vector<std::uint32_t> scratch_;
    // A group's 16-bit sums and the prefix sums of one row (modulo 2^16, on
    // to whole vectors) for sums_along_row, grown to the longest asked for.
    mutable std::vector<std::uint16_t> row_prefix_;

    // The ring's runs cut into pieces of at most sixteen bytes, each with its
    // distance in an ink map of `piece_width_` columns from the centre's
    // byte: sum() reads a piece as one vector. Made for the width of the
    // first map summed and made again where a map of another width comes.
    struct BytePiece {
        std::ptrdiff_t offset = 0;
        std::size_t length = 0;
    };
    void cut_pieces(std::uint32_t width) const;
    mutable std::vector<BytePiece> pieces_;
    mutable std::uint32_t piece_width_ = 0;
    // The prefix rows that search_along_rows's searches share: on map `ink`
    // (none outside a call), rows from y0, columns x_base .. end - 1 summed.
    struct SharedRows {
        const ByteMap* ink = nullptr;
        std::int64_t y0 = 0;
        std::int64_t x_base = 0;
        std::int64_t end = 0;
    };
    mutable SharedRows shared_;
    mutable std::ptrdiff_t last_piece_offset_ = 0;  // the largest piece offset
};

}  // namespace kavrin::omr
