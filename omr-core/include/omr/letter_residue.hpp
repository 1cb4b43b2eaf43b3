#pragma once
// Ink that a bubble holds beyond its printed letter. The empty bubbles of a
// field that carry the same letter look alike on one page, whatever the print
// made of them (a dark copy's black letters, grey paper): their typical ink,
// sample by sample, is that letter as this page shows it. What a bubble holds
// beyond it, in one patch, is the student's: a small dot or a tick that adds
// too little ink to the bubble's mean to stand out of the empty bubbles'
// spread, but that a person sees at a glance.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/image.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

// Samples of a bubble's inside on a square grid of a fixed number of points
// across (a judgement costs the same at every resolution), row by row; the
// points outside the disc are kept as paper, so that the grid stays square.
class LetterGrid {
public:
    explicit LetterGrid(float radius);

    // Side of the square grid, in points; 0 for a radius that is no radius.
    std::size_t side() const { return side_; }
    // The ink (255 less the red channel: the red print of a colour sheet
    // drops out of it) at each point of the grid around the bubble placed at
    // (x, y); paper off the page and outside the disc.
    void sample(RgbView page, float x, float y, std::span<std::uint8_t> ink) const;

private:
    std::size_t side_ = 0;
    std::vector<std::int32_t> offsets_;  // of the points along a row or a column from the centre, page pixels
    std::vector<bool> inside_;
};

// The letter of a group of empty bubbles: at each point, the median of their
// inks, then the darkest of it and its eight neighbours, so that a bubble
// placed a point off the others still lies within its letter's strokes.
// `members` holds each member's samples one after the other.
std::vector<std::uint8_t> group_letter(std::span<const std::uint8_t> members, std::size_t side);

// The points of the largest patch (neighbours along rows and columns) of a
// bubble's samples whose ink exceeds its letter's by `least` at least.
std::size_t largest_residue(std::span<const std::uint8_t> ink, std::span<const std::uint8_t> letter, std::size_t side,
                            int least);

// The same, where a patch runs on across the letter's stroke: a pencil
// stroke over a black letter shows on either side of it, the points on the
// letter neither counted nor breaking the patch.
std::size_t largest_residue_across_letter(std::span<const std::uint8_t> ink, std::span<const std::uint8_t> letter,
                                          std::size_t side, int least);

// Whether a patch of `points` grid points is a mark a person sees: as large
// as the smallest dot that is no copier's speck.
bool residue_is_mark(std::size_t points);

// Whether a patch beyond the letter is a mark, from the points of its largest
// patch at the full least ink (`points`), at a fainter least ink
// (`faint_points`), and how far the bubble's score rises above the median of
// the other bubbles of its cell (`cell_rise`; none where the cell has too few
// of them). A faint patch counts only where the whole bubble rises out of its
// neighbours, which share its print, the copy's grey and a streak over the row.
bool letter_patch_is_mark(std::size_t points, std::size_t faint_points, std::optional<float> cell_rise);

// Whether a patch beyond a letter taken from the same text in another field
// (`points` at the full least ink) is a mark: that print may differ a little
// from the bubble's own (its place in the disc, a copy's toner), enough to
// leave a dot's worth of points along a stroke or a faint patch across it,
// so the patch counts only at the full least ink, and only where the bubble
// also rises out of the other bubbles of its cell (`cell_rise`), which share
// its own print. A patch darker than the print of the cell (`points`
// reaching ink_beyond_print) is judged alike: a placement off the whole cell
// brings the darker ring into every disc of it.
bool stand_in_patch_is_mark(std::size_t points, std::optional<float> cell_rise);

// Whether a patch beyond the letter a little short of a dot's (`points` at
// the full least ink) is a thin stroke's piece: a tick over a black letter
// shows only short pieces beside the letter's strokes. It counts where the
// bubble rises both above the other bubbles of its cell (`cell_rise`), which
// share a streak or a shade over the row, and above the empty bubbles of its
// own letter (`letter_rise`), which share a letter printed heavier.
bool thin_stroke_is_mark(std::size_t points, std::optional<float> cell_rise, float letter_rise);

// The least ink (of 255) at which a point of a bubble whose text no other
// bubble shares holds more than the print, from the samples of empty bubbles
// of the same print around it (`members`, each member's samples one after
// the other): darker than the darkest ink the print typically reaches in
// them, and darker than their paper by a light pencil's least ink. A dot or
// a tick in pencil is darker than a copy's grey letters; a letter printed a
// little bolder, a copy's grain and the show-through of a sheet's back are not.
int ink_beyond_print(std::span<const std::uint8_t> members, std::size_t side);

// The points of the largest patch (neighbours along rows, columns and
// diagonals) of a bubble's samples whose ink reaches `level`.
std::size_t largest_patch_reaching(std::span<const std::uint8_t> ink, std::size_t side, int level);

// How far `scores[at]` rises above the median of the cell's other scores;
// none where the cell has fewer than three others.
std::optional<float> rise_over_cell(std::span<const float> scores, std::size_t at);

}  // namespace kavrin::omr
