#pragma once
// What a page's timing column tells of its form besides its pitch. Forms whose
// columns share one pitch still differ in how many marks the column holds and
// where on the sheet it begins; a page whose column is whole (no mark lost at
// an end, no bar added) shows both. Used by identification when the rings of
// a light copy have faded and the column alone is left to tell the form.

#include <cstddef>
#include <optional>
#include <vector>

#include "omr/alignment.hpp"
#include "omr/form_package.hpp"

namespace kavrin::omr {

// A column's marks, pitch and first mark, the lengths as shares of the page's
// (or the template's reference page's) width, which no scan's resolution changes.
struct ColumnSignature {
    std::size_t marks = 0;
    float pitch = 0.0f;  // the template's upper median gap; the page's column's pitch (fit_timing_column)
    float top = 0.0f;    // y of the first mark's centre
    float left = 0.0f;   // x of the first mark's centre
    float height = 0.0f;  // of the page (0: unknown, a print then taken to lie at its top)
};

// The width in pixels of the sheet a page shows: the page's own, unless the
// page is narrower for its height than an A4 sheet (1 : sqrt 2, the
// narrowest paper a school prints or copies on) by more than the scan's
// unequal scales make it. The scanner's edge then cut the sheet's side off
// (a sheet laid askew or too far over), only the page's height still spans
// the sheet, and the sheet is as wide as an A4 sheet of that height.
float sheet_width(std::uint32_t page_width, std::uint32_t page_height);

// A template's mark pitch: the upper median of its gaps, reference pixels; 0
// without two marks.
float template_mark_pitch(const Template& tmpl);

// The template's column; none without two marks, a pitch or a reference width.
std::optional<ColumnSignature> template_column_signature(const Template& tmpl);

// `point` turned about `centre` by the turn that sets upright a column
// running `slope` across per unit down.
PointF turned_upright(PointF point, float slope, PointF centre);

// The page's column; none without two marks, a pitch or a width. Its first
// mark is taken where it lies with the page's turn, which the column's slope
// shows, undone about the page's centre: a sheet turned a degree moves it
// some 0.8 % of the width down and across, as much as a fifth of where a
// print may place it.
std::optional<ColumnSignature> page_column_signature(const TimingColumn& timing, float page_width,
                                                     std::uint32_t page_height);

// Whether a page's column is the template's as a school prints it: as many
// marks; a pitch from 91 % of the template's (fit to A4, a printer's margins)
// to 4 % above it (a copier set a little large, its feed's stretch and the
// scan's scale), which gives the share k it was printed
// at; and a first mark where the template's, scaled by k, lies with the sheet
// placed anywhere from the page's top left corner to its centre, give or take
// 4 % of the width down and 4.5 % across (a print a few millimetres off
// centre, a sheet's place in the scanner, a small turn and unequal scales),
// and not off by both at once: the two shares of their tolerances, taken
// as the sides of a right triangle, make a hypotenuse of 1 at most.
bool signature_matches(const ColumnSignature& page, const ColumnSignature& tmpl);

// Whether one page's column could match both templates: as many marks, and
// either printed as the other (both at the page's top) within twice the
// tolerances of a match.
bool signatures_alike(const ColumnSignature& a, const ColumnSignature& b);

// Whether the page's column, which matches `matched` (signature_matches), lies
// nearer where `other`'s column of one mark more prints, its first or its
// last mark gone without a trace (a worn drum or a light copy can leave
// nothing of an end mark, and the column then looks whole a mark short):
// printed at a share printing allows, its first mark left lies within the
// tolerances taken together, and closer than `matched`'s does. The column's
// place then speaks against its count, unless the other column so shortened
// is alike `matched`'s (signatures_alike): there the place cannot tell them,
// and the count does.
bool closer_with_an_end_mark_gone(const ColumnSignature& page, const ColumnSignature& matched,
                                  const ColumnSignature& other);

// Which ends of a page's column lie so near the page's edge that less than
// half a mark one pitch beyond them would be on the page: marks may have been
// lost there, beyond the scan.
struct ColumnEnds {
    bool top_open = false;
    bool bottom_open = false;
};

// The page's column's ends when it shows no sign of a mark lost or added at
// either: the first and the last mark are the size of the column's marks (no
// bar of other print taken for a mark), or smaller and a pitch (give or take
// a quarter) from their neighbours (a faded end mark still detected), and one pitch beyond each end, on the
// column's line, the paper is blank, as the paper between the marks near
// that end (no mark faded below detection, however faintly), or lies beyond
// the page's edge (an open end). None otherwise.
std::optional<ColumnEnds> column_ends(const PreparedScan& page);

// Whether an end mark the page's left edge cut is a mark of a column the
// edge cuts along its length: its neighbour, a whole number of pitches
// (give or take a quarter; more than one where a drum wore the marks between
// away, as worn_marks_inside counts them) away, is cut too and as wide, and
// it is the column's height. A
// column turned against the edge loses a little more or less of each mark
// down its length, so the cut marks' widths spread from a few pixels to a
// whole bar's and no median of them measures an end mark, while the edge
// cuts neighbours alike (a degree's turn moves the cut a pixel a pitch).
bool cut_like_its_neighbour(const MarkBox& mark, const MarkBox& neighbour, float column_height, float pitches);

// The same for a column of the page other than the one detected (the
// detected one lengthened by the faint bars that continue it).
std::optional<ColumnEnds> column_ends(const PreparedScan& page, const TimingColumn& timing);

// How many marks of the column wore away inside it (a copier's drum wears
// marks anywhere along it, fading some and taking others whole): every gap
// between consecutive marks that spans a whole number n of at least two
// pitches (give or take a quarter) counts n - 1, a trace of a mark at its
// places or none. Every installed column is evenly spaced, so such a gap is
// printed marks gone, while a bar of other print taken for a mark leaves
// gaps of no whole number of pitches.
std::size_t worn_marks_inside(const TimingColumn& timing);

// Whether a mark of the page's column faded below detection lies centred at
// `centre`: the box of the column's marks there holds a quarter of their ink
// above the paper between them near it at least, and lies on the page. False for a
// column of fewer than three marks or no contrast.
bool shows_faded_mark(const PreparedScan& page, PointF centre);

// Whether the page shows a faded trace of a timing mark whose box is centred
// at `centre` (false where the page's column gives no ink to judge by);
// none when that box lies half off the page, where no trace can be seen.
std::optional<bool> faded_mark_seen(const PreparedScan& page, PointF centre);

// Whether the page's column could be the other column with marks lost beyond
// its open ends: the other holds more marks of a pitch that printing allows
// (each bound widened by the scan scale's tolerance), and printed so, with the marks lost above
// the page's first mark (at most as many as are lost, none unless the top is
// open, all unless the bottom is open), its first mark lies where the page's does.
bool could_have_lost_marks(const ColumnSignature& page, ColumnEnds ends, const ColumnSignature& other);

// The ways the page's column could be the other column with its marks lost
// beyond either end, whatever its ends show (a worn drum fades both end marks
// of a copy's column below detection): each the number of marks lost above
// the page's first mark, from 0 to all the other holds more, for which the
// other column, printed at a share printing allows (each bound widened by
// the scan scale's tolerance), lies with the mark that many below its first
// where the page's first mark lies. None for another column of no more
// marks than the page's.
std::vector<std::size_t> splits_of_lost_marks(const ColumnSignature& page, const ColumnSignature& other);

}  // namespace kavrin::omr
