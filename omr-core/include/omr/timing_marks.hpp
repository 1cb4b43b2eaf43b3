#pragma once
// Timing-mark detection: the column of short dark bars printed down the left
// margin of every answer sheet, found on a scanned page.

#include <cstdint>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "common/image.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

// The timing marks of a page, top to bottom, with the median vertical distance
// between consecutive marks and the column line x = intercept + slope * y.
// A detected column always holds at least two marks; pitch is never negative.
struct TimingColumn {
    std::vector<MarkBox> marks;
    float pitch = 0.0f;
    float intercept = 0.0f;
    float slope = 0.0f;

    bool operator==(const TimingColumn&) const = default;
};

// Finds the timing-mark column in the left margin of the page. Fails with
// "zamanlama işareti bulunamadı (N aday)" when too few mark-shaped bars are
// found or too few of them line up in one column. The page is only read.
Result<TimingColumn> detect_timing_marks(RgbView page);

// The steps of detection, each a pure decision that can be checked alone.

// Size unit of a page: its width over the 2480 pixels of an A4 page at 300 dpi.
float timing_unit(std::uint32_t page_width);

// First column to the right of the band searched for marks (9 % of the width).
std::uint32_t timing_band_end(std::uint32_t page_width);

// First column to the right of the widest band searched for marks (15 % of
// the width), where the band holds no column: the farthest right a column's
// marks begin on a sheet printed small, off centre and turned.
std::uint32_t timing_widest_band_end(std::uint32_t page_width);

// First column to the right of the reach within which a mark whose left
// edge lies in the band is followed: the band's end and the widest mark's
// width, at most the page's width.
std::uint32_t timing_reach_end(std::uint32_t page_width);

// Whether a component has the size, the proportions and the fill of a mark.
bool is_timing_mark_shape(const MarkBox& box, float unit);

// The candidates that lie in the column of their vertical neighbourhood.
// `candidates` must be sorted by the y of their centre; the kept ones keep
// their order.
std::vector<MarkBox> keep_column_marks(std::span<const MarkBox> candidates, float unit);

// The marks that lie on the line of the whole column: while the mark farthest
// from the least-squares line through all of them is 30 size units or more
// away, it is left out and the line refitted. At least two marks stay. The
// kept ones keep their order.
std::vector<MarkBox> keep_marks_on_line(std::vector<MarkBox> marks, float unit);

// The column's marks (two at least, sorted by the y of their centre) with
// the mark-shaped components beyond the band whose centre lies closer than
// 15 size units to the least-squares line through them (as
// keep_column_marks measures a mark's place in the column), all sorted by
// the y of their centre. Fewer than two marks are returned as they are.
std::vector<MarkBox> marks_continuing_column(std::vector<MarkBox> marks, std::span<const MarkBox> beyond_band,
                                             float unit);

// Whether a column found in the band alone may have marks the band's edge
// cut or left out: its line, at the page's top or bottom row, puts the right
// edge of a mark of the column's median width at the band's last column or
// beyond. True for a column without marks.
bool column_may_reach_band_end(const TimingColumn& column, std::uint32_t band_end, std::uint32_t page_height);

// The least-squares line x = intercept + slope * y through the points, in f32:
// the means first, then the sums of the products of the deviations. The slope
// is 0 when the points do not spread vertically. `points` must not be empty.
struct ColumnLine {
    float intercept = 0.0f;
    float slope = 0.0f;
};
ColumnLine fit_column_line(std::span<const PointF> points);

// The pitch of a column from the gaps between its consecutive marks: the
// mean of those that span one pitch (within a quarter of the median gap),
// so that the whole pixels of each mark's place average out over the column
// (at 150 dpi a pitch of 27.65 pixels shows gaps of 27.5 and 28). 0 without
// gaps; the median when none lies near it.
float mean_gap_of_one_pitch(std::span<const float> gaps);

// Pitch (mean_gap_of_one_pitch) and least-squares column line of marks
// sorted top to bottom. With fewer than two marks the pitch is 0.
TimingColumn fit_timing_column(std::vector<MarkBox> marks);

// The column (marks sorted by the y of their centre) with the pieces of its
// marks that the page's left edge cut narrower than a mark's shape: a sheet
// laid off on the scanner or turned runs its column across the page's edge,
// and the marks beyond the first ones cut keep ever less of their width.
// Each of `edge_pieces` (components touching the page's left edge, any
// shape) is kept when the column's marks, where it lies, are cut by the edge
// (their right edges' line less the widest whole mark's width lies left of
// the page), its right edge lies on that line, its height is the column's
// marks', it is well filled, and it lies a whole number of pitches from the
// column's nearest mark with no mark within half a pitch. A column without
// a mark at the edge, or a whole mark to measure the width by, is returned
// as it is.
std::vector<MarkBox> marks_cut_by_left_edge(const TimingColumn& column, std::span<const MarkBox> edge_pieces,
                                            float unit);

// The column (marks sorted by the y of their centre) with the bars hidden
// in `joined` (components of the mask of any shape): a pencil disc filled
// against a bar joins it into a blot no mark's shape. A bar is kept where a
// blot begins at the line of the column's left edges (three whole marks at
// least place it) and, over the left half of the bar's printed width, holds
// a run of rows of full ink of the column's mark height with paper rows
// above and below, between the column's first and last marks and a whole
// number of pitches from the nearest. Its box is the bar's printed width
// from that edge.
std::vector<MarkBox> bars_joined_to_other_ink(const TimingColumn& column, const ByteMap& mask,
                                              std::span<const MarkBox> joined);

// The x of the centre of the column's mark `box` as printed. A sheet laid
// off on the scanner's glass, or turned, runs its column across the page's
// left edge: a mark there keeps only its right part, and its box's centre
// lies right of the bar's by half the width it lost, some 10 pixels at 200
// dpi, enough to carry every bubble mapped from it off its ring. Its right
// edge is whole, so such a mark (touching the page's left edge, narrower
// than the widest mark of the column that does not) is taken to be that
// widest mark's width from it (printed_bar_width). A mark clear of the edge
// keeps its box's centre.
float printed_centre_x(const MarkBox& box, const TimingColumn& column);

// The width of the column's bars as printed: the widest mark's clear of the
// page's left edge; where every mark touches the edge, the widest of them,
// the one the edge cut least (the box centres of marks cut ever narrower
// down a turned column would move at half the column's turn). 0 without marks.
std::uint32_t printed_bar_width(const TimingColumn& column);

}  // namespace kavrin::omr
