// Ring search from the row prefix sums of one search window.
//
// Candidates lie within n + 1 of the rounded point (the refining pass can step
// one beyond the coarse square). The window is the rectangle their rings
// cover; when it lies wholly on the page, its rows are summed into prefix
// rows, and a ring's sum at a candidate is the sum over its horizontal runs of
// the difference of two prefix entries. The coarse square is summed in blocks
// of up to eight vectors of candidates, from one row or several, whose sums
// stay in vector registers while every run is added (each row is padded to
// whole vectors; the padding's sums are never read); then the candidates are read in visiting
// order with the strictly-greater rule of ring_search, and the refining pass
// follows, reusing the coarse sums.
//
// The prefix rows are kept in 16 bits, modulo 2^16, so that a vector adds
// twice as many candidates at once: the difference of two entries is then a
// run's sum modulo 2^16, which is its exact sum while the run covers at most
// 257 pixels (257 x 255 < 2^16). The runs are cut into pieces of at most that
// many pixels and the pieces gathered into groups of at most that many
// pixels; a group is summed in 16 bits, exactly, and the groups' sums are
// added in 32 bits. Ring sums stay far below 2^32, and additions commute, so
// every sum is the same u32 as the ring's literal sum.
//
// A ring's left and right sides cross each row in short runs; where that
// spares more pieces than it costs, they are summed down their columns
// instead: the window then also holds column sums (modulo 2^16 too), and a
// piece down a column is the difference of two of them, read at offsets
// from a candidate's entry as a row's piece is, so the coarse square sums
// both kinds alike.
//
// The coarse pass always visits the rounded point itself, so the best sum is
// the ring's sum at the chosen centre: when no position collects ink, the
// centre is the rounded point and its sum is 0.

#include "omr/ring_window.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "common/f32.hpp"
#include "row_prefix.hpp"
#include "vector_clones.hpp"

namespace kavrin::omr {

namespace {

// Largest window summed (scratch entries); wider searches, which no sane
// template needs, take the plain search instead of a large scratch.
constexpr std::size_t kMaxWindowEntries = std::size_t{1} << 18;
// Windows side by side that the prefix rows hold room for: bubbles along a
// row lie about half a window apart, so a row of sums a few windows wide
// serves several consecutive searches. Six rather than three spare a fresh
// window where a long row of bubbles outruns three (a few in a hundred).
constexpr std::int64_t kSharedWindows = 6;

// Candidates summed side by side: a row of the coarse square is rounded up to
// whole vectors of this many 16-bit sums (one AVX or two SSE vectors) ...
constexpr std::size_t kVectorLanes = 16;
// ... and summed in blocks of at most this many vectors, taken from one row or
// from several, which stay in the vector registers while every piece of the
// runs is added, so that walking the pieces is shared by many candidates.
constexpr std::size_t kBlockVectors = 8;

using Lanes16 = std::uint16_t __attribute__((vector_size(2 * kVectorLanes)));

// Pixels of a piece of a run, and of a group of pieces, summed in 16 bits:
// 257 x 255 = 65535, the largest sum that 16 bits hold.
constexpr std::int64_t kMostPixelsIn16Bits = 257;

// What a piece costs at each vector of coarse candidates (two loads, a
// difference, a sum), and what the column sums cost at each vector of
// kColumnLanes columns of a window's row (a load, widening, two loads, sums
// and stores of the row above's): the sides go down the columns where the
// pieces that spares cost more than the column sums.
constexpr std::int64_t kPieceCost = 4;
constexpr std::int64_t kColumnSumCost = 9;
constexpr std::int64_t kColumnLanes = 16;

// Prefix sums are taken sixteen bytes at a time (row_prefix.hpp) and the
// bytes left over one at a time, at several times the cost per byte: a
// vector's sixteen cost about as many instructions as this many bytes one at
// a time. Where more are left over and the ink map holds bytes past a row's
// last column, the row is summed on to whole vectors: the sums past its end
// land where the next row's or the padding's go and are never read.
constexpr std::size_t kPrefixVector = 16;
constexpr std::size_t kBytesWorthAVector = 5;

std::size_t whole_prefix_vectors(std::size_t columns) {
    if (columns % kPrefixVector <= kBytesWorthAVector) return columns;
    return (columns + kPrefixVector - 1) / kPrefixVector * kPrefixVector;
}

// Where the sums of the coarse square are read and written.
struct CoarseSquare {
    const std::uint16_t* prefix;     // the window's prefix rows, modulo 2^16
    const std::ptrdiff_t* run_end;   // per piece, offset of its end from a candidate's entry
    const std::ptrdiff_t* run_begin; // and of its start
    const std::size_t* group_end;    // per group, the end of its pieces
    std::size_t groups;
    std::ptrdiff_t first_entry;  // entry of the first candidate of the first row
    std::ptrdiff_t stride;       // entries per prefix row
    std::size_t rows;            // rows of candidates
    std::size_t lanes;           // candidates per row, padding included: whole vectors
    std::uint32_t* sums;         // rows x lanes sums
};

// Sums the vectors of kVectorLanes candidates whose first candidates have
// the prefix entries `entry` into the 32-bit sums `out`: piece r adds
// prefix[entry[v] + j + end[r]] - prefix[entry[v] + j + begin[r]] to lane j of
// vector v, in 16 bits within a group of pieces, whose sums stay in
// registers, and in 32 bits across groups.
template <std::size_t vectors>
[[gnu::always_inline]] inline void sum_vectors(const CoarseSquare& square, const std::ptrdiff_t* entry,
                                               std::uint32_t* const* out) {
    // Each vector's own start in the prefix rows, so that a piece's entries
    // are that start plus the piece's offsets, without further arithmetic.
    const std::uint16_t* start[vectors];
    for (std::size_t v = 0; v < vectors; ++v) start[v] = square.prefix + entry[v];
    std::size_t r = 0;
    for (std::size_t g = 0; g < square.groups; ++g) {
        Lanes16 group[vectors] = {};
        for (; r < square.group_end[g]; ++r) {
            const std::ptrdiff_t end = square.run_end[r];
            const std::ptrdiff_t begin = square.run_begin[r];
#pragma GCC unroll 8
            for (std::size_t v = 0; v < vectors; ++v) {
                Lanes16 end_sums;
                Lanes16 begin_sums;
                std::memcpy(&end_sums, start[v] + end, sizeof end_sums);
                std::memcpy(&begin_sums, start[v] + begin, sizeof begin_sums);
                group[v] += end_sums - begin_sums;
            }
        }
        for (std::size_t v = 0; v < vectors; ++v) {
            if (g == 0) {
                for (std::size_t lane = 0; lane < kVectorLanes; ++lane) out[v][lane] = group[v][lane];
            } else {
                for (std::size_t lane = 0; lane < kVectorLanes; ++lane) out[v][lane] += group[v][lane];
            }
        }
    }
}

// The `length` bytes from `pixel` on added up, of which `readable` (as many
// or more) belong to the map. A ring's runs are a few pixels long, which a
// byte loop takes a byte at a time and the vectoriser's loop with its set-up
// and remainder: sixteen bytes are read at once where the map holds them, and
// those past the run are masked off.
// Bytes of a vector, that a run's piece is read in at once.
constexpr std::size_t kBlock = 16;

#if defined(__SSE2__)
// The first `taken` (at most kBlock) of the sixteen bytes at `pixel`, added
// up into the two 64-bit halves of a vector.
__m128i first_bytes_sum(const std::uint8_t* pixel, std::size_t taken) {
    // Read from (kBlock - n), sixteen bytes of which the first n are all ones.
    static constexpr std::uint8_t kKeepFirst[2 * kBlock] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                           0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    const __m128i keep = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepFirst + (kBlock - taken)));
    const __m128i bytes = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel)), keep);
    return _mm_sad_epu8(bytes, _mm_setzero_si128());
}

std::uint32_t halves_total(__m128i sums) {
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
}
#endif

std::uint32_t run_sum(const std::uint8_t* pixel, std::size_t length, std::size_t readable) {
    std::uint32_t total = 0;
#if defined(__SSE2__)
    while (length > 0 && readable >= kBlock) {
        const std::size_t taken = std::min(length, kBlock);
        total += halves_total(first_bytes_sum(pixel, taken));
        pixel += taken;
        length -= taken;
        readable -= taken;
    }
#else
    (void)readable;
#endif
    for (; length > 0; --length) total += *pixel++;
    return total;
}

// The largest of the first `count` sums of each of `count` rows of `lanes`
// sums, and the first row that holds it (0 where every sum is 0).
struct LargestCoarse {
    std::uint32_t sum = 0;
    std::size_t row = 0;
};

KAVRIN_WIDE_VECTOR_CLONES LargestCoarse largest_coarse_sum(const std::uint32_t* sums, std::size_t count,
                                                           std::size_t lanes) {
    LargestCoarse largest;
    for (std::size_t row = 0; row < count; ++row) {
        const std::uint32_t* row_sums = sums + row * lanes;
        std::uint32_t row_largest = 0;
        for (std::size_t j = 0; j < count; ++j) row_largest = std::max(row_largest, row_sums[j]);
        if (row_largest > largest.sum) largest = {row_largest, row};
    }
    return largest;
}

// A group's 16-bit sums added to the 32-bit ones, and the group emptied.
[[gnu::always_inline]] inline void add_group_sums(std::uint16_t* __restrict group, std::uint32_t* __restrict sums,
                                                  std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        sums[k] += group[k];
        group[k] = 0;
    }
}

// The `count` vectors gathered so far (at most kBlockVectors).
[[gnu::always_inline]] inline void sum_gathered(const CoarseSquare& square, const std::ptrdiff_t* entry,
                                                std::uint32_t* const* out, std::size_t count) {
    static_assert(kBlockVectors == 8, "every block size is named");
    switch (count) {
        case 1: return sum_vectors<1>(square, entry, out);
        case 2: return sum_vectors<2>(square, entry, out);
        case 3: return sum_vectors<3>(square, entry, out);
        case 4: return sum_vectors<4>(square, entry, out);
        case 5: return sum_vectors<5>(square, entry, out);
        case 6: return sum_vectors<6>(square, entry, out);
        case 7: return sum_vectors<7>(square, entry, out);
        case 8: return sum_vectors<8>(square, entry, out);
        default: return;
    }
}

KAVRIN_WIDE_VECTOR_CLONES void sum_coarse_square(const CoarseSquare& square) {
    std::ptrdiff_t entry[kBlockVectors];
    std::uint32_t* out[kBlockVectors];
    std::size_t gathered = 0;
    for (std::size_t row = 0; row < square.rows; ++row) {
        for (std::size_t lane = 0; lane < square.lanes; lane += kVectorLanes) {
            entry[gathered] = square.first_entry + static_cast<std::ptrdiff_t>(row) * square.stride +
                              static_cast<std::ptrdiff_t>(lane);
            out[gathered] = square.sums + row * square.lanes + lane;
            if (++gathered == kBlockVectors) {
                sum_gathered(square, entry, out, gathered);
                gathered = 0;
            }
        }
    }
    sum_gathered(square, entry, out, gathered);
}

}  // namespace

namespace {

std::int32_t clamp_to_i32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

std::int32_t add_saturating(std::int32_t a, std::int32_t b) { return clamp_to_i32(std::int64_t{a} + b); }

std::vector<RingRun> ring_runs(std::span<const PixelOffset> ring) {
    const auto row_major = [](const PixelOffset& a, const PixelOffset& b) {
        return a.dy != b.dy ? a.dy < b.dy : a.dx < b.dx;
    };
    std::vector<PixelOffset> sorted(ring.begin(), ring.end());
    // A ring as ring_offsets lists it is in this order already, which a
    // stable sort would leave as it is at the cost of every comparison.
    if (!std::is_sorted(sorted.begin(), sorted.end(), row_major))
        std::stable_sort(sorted.begin(), sorted.end(), row_major);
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

void RingWindow::fold_rows() {
    // The runs are ordered by row; each row's runs are one stretch of them.
    struct Stretch {
        std::int32_t dy;
        std::size_t begin;
        std::size_t end;
    };
    std::vector<Stretch> rows;
    for (std::size_t r = 0; r < runs_.size(); ++r) {
        if (rows.empty() || rows.back().dy != runs_[r].dy) rows.push_back({runs_[r].dy, r, r});
        rows.back().end = r + 1;
    }
    const auto row_at = [&](std::int64_t dy) -> const Stretch* {
        const auto found = std::lower_bound(rows.begin(), rows.end(), dy,
                                            [](const Stretch& row, std::int64_t value) { return row.dy < value; });
        return found != rows.end() && found->dy == dy ? &*found : nullptr;
    };
    const auto same_runs = [&](const Stretch& a, const Stretch& b) {
        return a.end - a.begin == b.end - b.begin &&
               std::equal(runs_.begin() + static_cast<std::ptrdiff_t>(a.begin),
                          runs_.begin() + static_cast<std::ptrdiff_t>(a.end),
                          runs_.begin() + static_cast<std::ptrdiff_t>(b.begin), [](const RingRun& x, const RingRun& y) {
                              return x.dx_begin == y.dx_begin && x.dx_end == y.dx_end;
                          });
    };
    const auto mirrored = [&](const Stretch& row) {
        const Stretch* mirror = row.dy != 0 ? row_at(-std::int64_t{row.dy}) : nullptr;
        return mirror != nullptr && same_runs(row, *mirror);
    };
    // A piece of a row with its mirror adds two pixels per column, so it and
    // its group hold half as many columns for their sums to stay in 16 bits.
    std::int64_t group_pixels = 0;
    for (const Stretch& row : rows) {
        const bool with_mirror = mirrored(row);
        if (with_mirror && row.dy > 0) continue;  // summed with its mirror above the centre
        const std::int64_t rows_summed = with_mirror ? 2 : 1;
        const std::int64_t longest = kMostPixelsIn16Bits / rows_summed;
        for (std::size_t r = row.begin; r < row.end; ++r) {
            const RingRun& run = runs_[r];
            for (std::int64_t begin = run.dx_begin; begin < run.dx_end; begin += longest) {
                const std::int64_t end = std::min<std::int64_t>(run.dx_end, begin + longest);
                const std::int64_t pixels = (end - begin) * rows_summed;
                const bool new_group = group_pixels + pixels > kMostPixelsIn16Bits;
                if (new_group) group_pixels = 0;
                group_pixels += pixels;
                row_pieces_.push_back({begin, end, new_group});
            }
        }
        folded_rows_.push_back({row.dy, with_mirror, row_pieces_.size()});
    }
}

namespace {

// A ring's pieces for the window's sums: stretches along a row (dy,
// [dx_begin, dx_end)) or down a column (dx, [dy_begin, dy_end)).
struct WindowPiece {
    bool down = false;
    std::int32_t at = 0;     // the row's dy, or the column's dx
    std::int32_t begin = 0;  // first dx along the row, or first dy down the column
    std::int32_t end = 0;
};

// The ring's offsets cut into stretches: where `down_sides`, an offset
// farther from the centre across than up or down (the ring's left and right
// sides, which a row crosses in short runs) goes into a stretch down its
// column, any other into one along its row. A repeated offset starts a
// stretch of its own, so that it is counted as often as the literal sum
// counts it.
std::vector<WindowPiece> window_pieces(std::span<const PixelOffset> ring, bool down_sides) {
    std::vector<PixelOffset> along;
    std::vector<PixelOffset> down;
    for (const PixelOffset& o : ring) {
        const bool side = down_sides && std::abs(std::int64_t{o.dx}) > std::abs(std::int64_t{o.dy});
        (side ? down : along).push_back(side ? PixelOffset{o.dy, o.dx} : o);
    }
    std::vector<WindowPiece> pieces;
    // `down` holds its offsets transposed, so that both are cut alike.
    for (const bool is_down : {false, true}) {
        for (const RingRun& run : ring_runs(is_down ? down : along))
            pieces.push_back({is_down, run.dy, run.dx_begin, run.dx_end});
    }
    return pieces;
}

}  // namespace

RingWindow::RingWindow(std::span<const PixelOffset> ring)
    : ring_(ring.begin(), ring.end()), runs_(ring_runs(ring)), reach_(ring_reach(ring)) {
    if (!ring_.empty()) fold_rows();
}

RingWindow::RingWindow(std::span<const PixelOffset> ring, std::int32_t n) : RingWindow(ring) {
    n_ = n;
    // Without a coarse square the search is the refining pass alone; it takes the plain search.
    if (ring_.empty() || n < 0) return;
    const std::int64_t reach = std::int64_t{n} + 1;
    const std::int64_t rows = 2 * reach + reach_.dy_max - reach_.dy_min + 1;
    const std::int64_t columns = 2 * reach + reach_.dx_max - reach_.dx_min + 1;
    const std::int64_t count = 2 * std::int64_t{n} + 1;
    const std::int64_t coarse = (count + kVectorLanes - 1) / kVectorLanes * kVectorLanes;
    // Prefix rows, room for the padded reads past the last of them, and the coarse square.
    const std::int64_t entries = rows * (columns + 1) + coarse + count * coarse;
    if (entries > static_cast<std::int64_t>(kMaxWindowEntries)) return;
    rows_ = static_cast<std::size_t>(rows);
    columns_ = static_cast<std::size_t>(columns);
    // Prefix rows as wide as several windows, where the scratch allows, so
    // that searches along a row of bubbles share the columns their windows
    // overlap (search_along_rows).
    const std::int64_t shared = kSharedWindows * columns + 1;
    const bool room_to_share = rows * shared + coarse + count * coarse <= static_cast<std::int64_t>(kMaxWindowEntries);
    stride_ = static_cast<std::size_t>(room_to_share ? shared : columns + 1);
    coarse_ = static_cast<std::size_t>(coarse);
    prefix_.resize(rows_ * stride_ + coarse_);
    scratch_.resize(static_cast<std::size_t>(count) * coarse_);
    const auto stride = static_cast<std::ptrdiff_t>(stride_);
    // The sides are taken down their columns where the pieces that spares,
    // each read at every coarse candidate, outweigh the column sums made for
    // every window.
    const std::vector<WindowPiece> along_rows = window_pieces(ring_, false);
    const std::vector<WindowPiece> with_sides_down = window_pieces(ring_, true);
    const auto spared = static_cast<std::int64_t>(along_rows.size()) - static_cast<std::int64_t>(with_sides_down.size());
    const std::int64_t coarse_vectors = count * (coarse / static_cast<std::int64_t>(kVectorLanes));
    const std::int64_t column_vectors = (rows + 1) * ((columns + kColumnLanes - 1) / kColumnLanes);
    const auto with_columns = static_cast<std::int64_t>(prefix_.size() + (rows_ + 1) * stride_ + coarse_ + scratch_.size());
    down_columns_ = spared * coarse_vectors * kPieceCost > column_vectors * kColumnSumCost &&
                    with_columns <= static_cast<std::int64_t>(kMaxWindowEntries);
    if (down_columns_) {
        column_table_ = prefix_.size();
        prefix_.resize(column_table_ + (rows_ + 1) * stride_ + coarse_);
        // A candidate's entry lies on window row reach - dy_min, give or take reach.
        std::int64_t lowest = std::numeric_limits<std::int64_t>::max();
        std::int64_t highest = std::numeric_limits<std::int64_t>::min();
        for (const WindowPiece& piece : with_sides_down) {
            if (!piece.down) continue;
            lowest = std::min<std::int64_t>(lowest, piece.begin);
            highest = std::max<std::int64_t>(highest, piece.end);
        }
        first_column_row_ = static_cast<std::size_t>(lowest - reach_.dy_min);
        last_column_row_ = static_cast<std::size_t>(2 * reach - reach_.dy_min + highest);
    }
    const auto column_table = static_cast<std::ptrdiff_t>(column_table_);
    std::int64_t group_pixels = 0;
    for (const WindowPiece& piece : down_columns_ ? with_sides_down : along_rows) {
        for (std::int64_t begin = piece.begin; begin < piece.end; begin += kMostPixelsIn16Bits) {
            const std::int64_t end = std::min<std::int64_t>(piece.end, begin + kMostPixelsIn16Bits);
            if (group_pixels + (end - begin) > kMostPixelsIn16Bits) {
                group_end_.push_back(run_end_.size());
                group_pixels = 0;
            }
            group_pixels += end - begin;
            if (piece.down) {
                run_end_.push_back(column_table + end * stride + piece.at);
                run_begin_.push_back(column_table + begin * stride + piece.at);
            } else {
                run_end_.push_back(piece.at * stride + end);
                run_begin_.push_back(piece.at * stride + begin);
            }
        }
    }
    group_end_.push_back(run_end_.size());
}

std::uint32_t RingWindow::sum(const ByteMap& ink, std::int32_t cx, std::int32_t cy) const {
    if (ring_.empty()) return 0;
    const bool inside = cx + reach_.dx_min >= 0 && cx + reach_.dx_max < std::int64_t{ink.width} &&
                        cy + reach_.dy_min >= 0 && cy + reach_.dy_max < std::int64_t{ink.height};
    if (!inside) return ring_sum(ring_, ink, cx, cy);
    std::uint32_t total = 0;
#if defined(__SSE2__)
    // Where sixteen bytes from the last piece still lie in the map, every
    // piece is read as one vector, masked to its length, and the pieces'
    // sums gathered in one vector of two 64-bit sums, added up once at the
    // end: the offsets made once per map width spare each run its address.
    if (piece_width_ != ink.width) cut_pieces(ink.width);
    const auto centre = static_cast<std::ptrdiff_t>(std::int64_t{cy} * ink.width + cx);
    if (centre + last_piece_offset_ + static_cast<std::ptrdiff_t>(kBlock) <= static_cast<std::ptrdiff_t>(ink.bytes.size())) {
        const std::uint8_t* at = ink.bytes.data() + centre;
        __m128i pieces = _mm_setzero_si128();
        for (const BytePiece& piece : pieces_)
            pieces = _mm_add_epi64(pieces, first_bytes_sum(at + piece.offset, piece.length));
        return halves_total(pieces);
    }
    // Most runs of a ring or a disc are shorter than a vector: theirs are
    // summed into one vector of two 64-bit sums, added up once at the end,
    // rather than each run's sum taken out of its vector.
    __m128i short_runs = _mm_setzero_si128();
    for (const RingRun& run : runs_) {
        const auto first = static_cast<std::size_t>((std::int64_t{cy} + run.dy) * ink.width + cx + run.dx_begin);
        const auto length = static_cast<std::size_t>(run.dx_end - run.dx_begin);
        const std::uint8_t* pixel = ink.bytes.data() + first;
        if (length <= kBlock && ink.bytes.size() - first >= kBlock)
            short_runs = _mm_add_epi64(short_runs, first_bytes_sum(pixel, length));
        else
            total += run_sum(pixel, length, ink.bytes.size() - first);
    }
    total += halves_total(short_runs);
#else
    for (const RingRun& run : runs_) {
        const auto first = static_cast<std::size_t>((std::int64_t{cy} + run.dy) * ink.width + cx + run.dx_begin);
        total += run_sum(ink.bytes.data() + first, static_cast<std::size_t>(run.dx_end - run.dx_begin),
                         ink.bytes.size() - first);
    }
#endif
    return total;
}

void RingWindow::cut_pieces(std::uint32_t width) const {
    pieces_.clear();
    last_piece_offset_ = 0;
    const auto piece_bytes = static_cast<std::int64_t>(kBlock);
    for (const RingRun& run : runs_) {
        for (std::int64_t begin = run.dx_begin; begin < run.dx_end; begin += piece_bytes) {
            const std::int64_t end = std::min<std::int64_t>(run.dx_end, begin + piece_bytes);
            const auto offset = static_cast<std::ptrdiff_t>(std::int64_t{run.dy} * width + begin);
            pieces_.push_back({offset, static_cast<std::size_t>(end - begin)});
            last_piece_offset_ = std::max(last_piece_offset_, offset);
        }
    }
    piece_width_ = width;
}

// Every folded row's prefix sums, and each of its pieces at every position:
// group[k] += hi[k] - lo[k] (modulo 2^16) for the piece's two prefix
// entries, whole vectors of positions at a time. A row's pieces are one or
// two, each a vector or two of positions wide, so that a call and a loop's
// set-up per piece cost more than its additions: all of them are walked
// here, in one call.
KAVRIN_WIDE_VECTOR_CLONES void RingWindow::add_folded_rows(const FoldedSums& work) {
    const auto row_of = [&](std::int64_t dy) { return work.centre_row + dy * std::int64_t{work.width}; };
    const RowPiece* piece = work.pieces;
    for (std::size_t r = 0; r < work.row_count; ++r) {
        const FoldedRow& row = work.rows[r];
        if (row.with_mirror) row_pair_prefix_sums_16(row_of(row.dy), row_of(-std::int64_t{row.dy}), work.prefix, work.summed);
        else row_prefix_sums_16(row_of(row.dy), work.prefix, work.summed);
        for (const RowPiece* const end = work.pieces + row.pieces_end; piece != end; ++piece) {
            if (piece->new_group) add_group_sums(work.group, work.sums, work.count);
            const std::uint16_t* const hi = work.prefix + (piece->dx_end - work.dx_min);
            const std::uint16_t* const lo = work.prefix + (piece->dx_begin - work.dx_min);
            for (std::size_t k = 0; k < work.lanes; k += kVectorLanes) {
                Lanes16 high;
                Lanes16 low;
                Lanes16 sum;
                std::memcpy(&high, hi + k, sizeof high);
                std::memcpy(&low, lo + k, sizeof low);
                std::memcpy(&sum, work.group + k, sizeof sum);
                sum += high - low;
                std::memcpy(work.group + k, &sum, sizeof sum);
            }
        }
    }
    add_group_sums(work.group, work.sums, work.count);
}

void RingWindow::sums_along_row(const ByteMap& ink, std::int32_t cx, std::int32_t cy, std::int32_t first,
                                std::span<std::uint32_t> sums) const {
    if (sums.empty()) return;
    const std::int64_t left = std::int64_t{cx} + first;
    const std::int64_t right = left + static_cast<std::int64_t>(sums.size()) - 1;
    const bool rows_inside = !ring_.empty() && cy + reach_.dy_min >= 0 && cy + reach_.dy_max < std::int64_t{ink.height} &&
                             right <= std::numeric_limits<std::int32_t>::max();
    const PositionsInside within = rows_inside ? positions_inside(left, sums.size(), ink.width) : PositionsInside{};
    if (within.begin != 0 || within.end != sums.size()) {
        // Where the ring leaves the page at some positions only (a field by
        // the page's edge), those take the literal sum and the rest are
        // still summed together.
        for (std::size_t k = 0; k < sums.size(); ++k) {
            if (k == within.begin && within.begin < within.end) k = within.end;
            if (k < sums.size()) sums[k] = sum(ink, clamp_to_i32(left + static_cast<std::int64_t>(k)), cy);
        }
        if (within.begin < within.end)
            sums_along_row(ink, clamp_to_i32(left + static_cast<std::int64_t>(within.begin)), cy, 0,
                           sums.subspan(within.begin, within.end - within.begin));
        return;
    }
    // Each row the runs lie on (with its mirror row, where the two are
    // folded) is summed once into prefix sums (modulo 2^16) over the columns
    // that the runs of all positions cover; a piece of a run is then the
    // difference of two of them, for every position side by side, added in
    // 16 bits within a group of pieces as the coarse square's are.
    std::fill(sums.begin(), sums.end(), 0u);
    const std::int64_t segment_start = left + reach_.dx_min;
    const auto segment = static_cast<std::size_t>(right + reach_.dx_max - segment_start + 1);
    const std::size_t count = sums.size();
    const std::size_t padded = whole_prefix_vectors(segment);
    // The group's sums are added a whole vector of positions at a time, past
    // the last position too: a short row of positions then takes no scalar
    // remainder at each piece. The sums past it, read from the prefix room
    // past the segment, are never added to `sums`.
    const std::size_t lanes = (count + kVectorLanes - 1) / kVectorLanes * kVectorLanes;
    const std::size_t room = lanes + padded + 1 + (lanes - count);
    if (row_prefix_.size() < room) row_prefix_.resize(room);
    std::uint16_t* const group = row_prefix_.data();
    std::uint16_t* const prefix = group + lanes;
    std::fill_n(group, lanes, std::uint16_t{0});
    const std::uint8_t* const centre_row = ink.bytes.data() + std::int64_t{cy} * ink.width + segment_start;
    const auto last_read = static_cast<std::size_t>((std::int64_t{cy} + reach_.dy_max) * ink.width + segment_start) + padded;
    const std::size_t summed = last_read <= ink.bytes.size() ? padded : segment;
    add_folded_rows({folded_rows_.data(), folded_rows_.size(), row_pieces_.data(), centre_row, ink.width, summed,
                     reach_.dx_min, prefix, group, sums.data(), count, lanes});
}

RingWindow::PositionsInside RingWindow::positions_inside(std::int64_t left, std::size_t count,
                                                         std::uint32_t width) const {
    // Position left + k keeps the ring on the page across for
    // -dx_min - left <= k <= width - 1 - dx_max - left.
    const std::int64_t lowest = std::max<std::int64_t>(0, -std::int64_t{reach_.dx_min} - left);
    const std::int64_t highest = std::min<std::int64_t>(static_cast<std::int64_t>(count) - 1,
                                                        std::int64_t{width} - 1 - reach_.dx_max - left);
    if (lowest > highest) return {};
    return {static_cast<std::size_t>(lowest), static_cast<std::size_t>(highest) + 1};
}

std::uint32_t RingWindow::window_sum(std::int64_t column, std::int64_t row) const {
    const std::ptrdiff_t entry = row * static_cast<std::ptrdiff_t>(stride_) + column;
    const std::uint16_t* prefix = prefix_.data();
    std::uint32_t sum = 0;
    std::size_t r = 0;
    for (const std::size_t end : group_end_) {
        std::uint16_t group = 0;
        for (; r < end; ++r)
            group = static_cast<std::uint16_t>(group + (prefix[entry + run_end_[r]] - prefix[entry + run_begin_[r]]));
        sum += group;
    }
    return sum;
}

std::int64_t RingWindow::sum_window_rows(const ByteMap& ink, std::int64_t x0, std::int64_t y0, bool share) const {
    const auto columns = static_cast<std::int64_t>(columns_);
    const auto room = static_cast<std::int64_t>(stride_) - 1;
    // The rows summed for the search before, from shared_.x_base on, reach
    // this window where it lies on the same rows, starts at or right of
    // them and no farther right than their end, and ends within their
    // room: only the columns past the summed ones are summed, each row's
    // sums going on from its last. A window past their end (the next
    // field's first bubble) is summed afresh rather than across the gap.
    if (share && shared_.ink == &ink && shared_.y0 == y0 && x0 >= shared_.x_base && x0 <= shared_.end &&
        x0 + columns <= shared_.x_base + room) {
        const std::int64_t from = shared_.end;
        const std::int64_t to = x0 + columns;
        if (to > from) {
            const auto count = static_cast<std::size_t>(to - from);
            const auto start = static_cast<std::size_t>(from - shared_.x_base);
            // On to whole vectors where the row's room and the map hold them,
            // as a window's rows are summed.
            const std::size_t padded = whole_prefix_vectors(count);
            const std::size_t last_read =
                (static_cast<std::size_t>(y0) + rows_ - 1) * ink.width + static_cast<std::size_t>(from) + padded;
            const bool pad = start + padded <= static_cast<std::size_t>(room) && last_read <= ink.bytes.size();
            for (std::size_t r = 0; r < rows_; ++r) {
                const std::uint8_t* src = ink.bytes.data() + (static_cast<std::size_t>(y0) + r) * ink.width + from;
                row_prefix_sums_16_on(src, prefix_.data() + r * stride_ + start, pad ? padded : count);
            }
            if (down_columns_) sum_window_columns(ink, shared_.x_base, y0, from, to);
            shared_.end = to;
        }
        return shared_.x_base;
    }
    // The prefix room holds coarse_ (a whole vector at least) past the last row.
    const std::size_t padded = whole_prefix_vectors(static_cast<std::size_t>(columns));
    const std::size_t last_read = (static_cast<std::size_t>(y0) + rows_ - 1) * ink.width + static_cast<std::size_t>(x0) + padded;
    const std::size_t summed = last_read <= ink.bytes.size() ? padded : static_cast<std::size_t>(columns);
    for (std::size_t r = 0; r < rows_; ++r) {
        const std::uint8_t* src = ink.bytes.data() + (static_cast<std::size_t>(y0) + r) * ink.width + x0;
        row_prefix_sums_16(src, prefix_.data() + r * stride_, summed);
    }
    if (down_columns_) sum_window_columns(ink, x0, y0, x0, x0 + columns);
    shared_ = share ? SharedRows{&ink, y0, x0, x0 + columns} : SharedRows{};
    return x0;
}

void RingWindow::sum_window_columns(const ByteMap& ink, std::int64_t x_base, std::int64_t y0, std::int64_t from,
                                    std::int64_t to) const {
    // Modulo 2^16 as the prefix rows: a piece of at most 257 pixels down a
    // column is the exact difference of two entries.
    const auto start = static_cast<std::size_t>(from - x_base);
    const auto count = static_cast<std::size_t>(to - from);
    const std::uint8_t* src =
        ink.bytes.data() + (static_cast<std::size_t>(y0) + first_column_row_) * ink.width + static_cast<std::size_t>(from);
    std::uint16_t* above = prefix_.data() + column_table_ + first_column_row_ * stride_ + start;
    std::size_t vectored = 0;
#if defined(__SSE2__)
    // Sixteen columns at a time, on past `to` where the row's room and the
    // map hold them (those sums are never read), as the prefix rows are.
    const std::size_t whole = (count + kPrefixVector - 1) / kPrefixVector * kPrefixVector;
    const std::size_t last_read = (static_cast<std::size_t>(y0) + rows_ - 1) * ink.width + static_cast<std::size_t>(from) + whole;
    vectored = start + whole <= stride_ && last_read <= ink.bytes.size() ? whole : count / kPrefixVector * kPrefixVector;
#endif
    std::fill_n(above, std::max(count, vectored), std::uint16_t{0});
    for (std::size_t r = first_column_row_; r < last_column_row_; ++r, src += ink.width) {
        std::uint16_t* below = above + stride_;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (std::size_t k = 0; k < vectored; k += kPrefixVector) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + k));
            const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + k));
            const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + k + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(below + k), _mm_add_epi16(lo, _mm_unpacklo_epi8(bytes, zero)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(below + k + 8), _mm_add_epi16(hi, _mm_unpackhi_epi8(bytes, zero)));
        }
#endif
        for (std::size_t k = vectored; k < count; ++k) below[k] = static_cast<std::uint16_t>(above[k] + src[k]);
        above = below;
    }
}

bool RingWindow::search_window(const ByteMap& ink, std::int64_t cx, std::int64_t cy, RingMatch& match,
                               bool share) const {
    if (prefix_.empty()) return false;
    const std::int64_t reach = std::int64_t{n_} + 1;
    const std::int64_t x0 = cx - reach + reach_.dx_min;
    const std::int64_t y0 = cy - reach + reach_.dy_min;
    const auto columns = static_cast<std::int64_t>(columns_);
    if (x0 < 0 || y0 < 0 || x0 + columns > std::int64_t{ink.width} ||
        y0 + static_cast<std::int64_t>(rows_) > std::int64_t{ink.height})
        return false;
    const std::int64_t x_base = sum_window_rows(ink, x0, y0, share);

    // Window coordinates of the candidate (dx, dy): column cx + dx - x_base
    // of the prefix rows (a run adds its own dx), row cy + dy - y0.
    const std::int64_t column0 = cx - x_base;
    const std::int64_t row0 = cy - y0;
    const std::int64_t n = n_;
    const auto count = static_cast<std::size_t>(2 * n + 1);
    std::uint32_t* coarse = scratch_.data();
    const auto stride = static_cast<std::ptrdiff_t>(stride_);
    sum_coarse_square({prefix_.data(), run_end_.data(), run_begin_.data(), group_end_.data(), group_end_.size(),
                       (row0 - n) * stride + (column0 - n), stride, count, coarse_, coarse});

    // The strictly-greater rule in visiting order keeps the first of the
    // largest sums, and the rounded point when no sum exceeds 0: the largest
    // and the first row holding it are found first, eight sums at a time,
    // and then its first place in that row.
    const LargestCoarse best_coarse = largest_coarse_sum(coarse, count, coarse_);
    std::uint32_t best = 0;
    std::int64_t bx = 0;
    std::int64_t by = 0;
    if (best_coarse.sum > 0) {
        const std::uint32_t* sums = coarse + best_coarse.row * coarse_;
        const auto first = static_cast<std::size_t>(std::find(sums, sums + count, best_coarse.sum) - sums);
        best = best_coarse.sum;
        bx = static_cast<std::int64_t>(first) - n;
        by = static_cast<std::int64_t>(best_coarse.row) - n;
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
    if (search_window(ink, cx, cy, match, false)) return match;
    const PixelOffset offset = ring_search(ring_, ink, x, y, n_);
    match.cx = add_saturating(cx, offset.dx);
    match.cy = add_saturating(cy, offset.dy);
    match.sum = sum(ink, match.cx, match.cy);
    return match;
}

PixelOffset RingWindow::search(const ByteMap& ink, float x, float y) const { return search_one(ink, x, y, false); }

PixelOffset RingWindow::search_one(const ByteMap& ink, float x, float y, bool share) const {
    const std::int32_t cx = round_to<std::int32_t>(x);
    const std::int32_t cy = round_to<std::int32_t>(y);
    RingMatch match;
    if (!search_window(ink, cx, cy, match, share)) return ring_search(ring_, ink, x, y, n_);
    return {match.cx - cx, match.cy - cy};
}

void RingWindow::search_along_rows(const ByteMap& ink, std::span<const PointF> points,
                                   std::span<PixelOffset> offsets) const {
    shared_ = {};
    for (std::size_t i = 0; i < points.size() && i < offsets.size(); ++i)
        offsets[i] = search_one(ink, points[i].x, points[i].y, true);
    // The rows summed belong to this call's map alone.
    shared_ = {};
}

}  // namespace kavrin::omr
