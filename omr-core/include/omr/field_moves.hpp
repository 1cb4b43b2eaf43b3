#pragma once
// Following a page whose scale across the feed differs from its scale along
// it, or that has a slight keystone: every field of a form is moved across as
// a whole to where its own printed rings lie, before any ring is searched
// alone. A field whose rings cannot be seen (a light photocopy keeps only the
// timing marks and the pencil) stays where the timing marks put it.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "omr/alignment.hpp"
#include "omr/fills_on_bubbles.hpp"
#include "omr/image_ops.hpp"

namespace kavrin::omr {

// How far the scale across, and a keystone, move a bubble at a page point
// across from where the timing marks put it (page pixels to the right): in
// proportion to its distance from the mark column, by a share that changes
// down the page.
struct AcrossModel {
    float column_x = 0.0f;
    float mid_y = 0.0f;
    float scale = 0.0f;     // move per page pixel from the column at mid_y
    float keystone = 0.0f;  // change of `scale` per page pixel down from mid_y

    float move(PointF p) const { return (p.x - column_x) * (scale + keystone * (p.y - mid_y)); }
};

// How far a bubble at a page point lies below where the timing marks put it
// (page pixels down), in proportion to its distance right of the mark
// column. The marks take the slant of their column as a turn of the page and
// move every bubble along by the slant times its distance from the column; a
// keystone slants the column as well (it widens the page about the middle
// of the feed, and the column lies off that middle) without turning the
// rows, and those lie that much off the marks' place the farther right.
struct AlongModel {
    float column_x = 0.0f;
    float per_pixel = 0.0f;  // page pixels down per page pixel right of column_x

    float move(PointF p) const { return per_pixel * (p.x - column_x); }
};

// The most a keystone slants a mark column (page pixels across per page pixel
// down) on a page `width` by `height` page pixels whose scale across changes
// by up to `most_keystone` (a share) between its top and its bottom: a column
// at the page's edge, half the width from the middle of the feed.
float most_keystone_slant(float most_keystone, float width, float height);

// The slope of the AlongModel that the fields placed by the page's fills
// take: the slope, among those of whole pixels at the farthest bubble, under
// which their fills' ink peaks, where it collects at least `margin` more ink
// than the timing marks' place (slope 0) does; else 0. `ink_by_slope[k]` is
// the ink collected at the k-th slope, -most..most in steps, most = (size - 1) / 2.
std::int32_t along_slope_step(std::span<const std::uint64_t> ink_by_slope, std::uint64_t margin);

// How much farther right than a field's `across` its bubbles lie, in
// proportion to their distance right of its centre: a wide field's columns on
// a page whose scale across differs from the marks' by a percent or two each
// lie that much farther off. Zero where its rings show no such spread.
struct FieldTilt {
    float centre_x = 0.0f;
    float per_pixel = 0.0f;  // page pixels of move per page pixel right of centre_x
    float move(PointF p) const { return per_pixel * (p.x - centre_x); }
};

// Whether a field's tilt moves the bubbles at its row ends, `half_width`
// (page pixels) from its centre, farther from one move than `end_agree`, the
// distance within which the ends are looked at for its rings: then one move
// cannot place both of its ends, and the field follows its tilt.
bool follows_tilt(float per_pixel, float half_width, float end_agree);

// A ring of a field that agrees on its grid's place: its move off that
// place (page pixels) and its place across.
struct RingOffGrid {
    float move = 0.0f;
    float x = 0.0f;
};

// Whether a field's tilt line (its slope about the field's middle, through
// the rings' mean offset from it) holds at least as many of its agreeing
// `rings` within `within` (page pixels) as the single move `flat` does. Two
// groups of peaks a third of a pitch apart (the print, and pencil or fills
// beside it, more of them in one column) draw a least-squares line across
// from the one to the other; it runs through neither, and one end of the
// field's rows is then looked for where no print lies.
bool tilt_holds_rings(std::span<const RingOffGrid> rings, const FieldTilt& tilt, float flat, float within);

// Whether the row ends of a field, `end_bubbles` at its shorter end, confirm
// the `move` they show on their own: ends of three bubbles or more do; those
// of one or two (a short field), each told by a bubble that a fill hides or
// that lands on heavy pencil beside the field, only within a quarter of the
// field's `pitch` of the move `predicted` from the fields before.
bool short_ends_confirm(std::size_t end_bubbles, std::int32_t move, std::int32_t predicted, float pitch);

// Whether the bubbles at one end of a field's rows show its rings clearly
// more than the places a pitch beyond them: their peak `at_end` more than
// twice the peak `beyond` there.
bool ends_contrast(std::int64_t at_end, std::int64_t beyond);

// One bubble at an end of a field's rows, at a move: its highest peak
// there (0 where it shows none), and whether it holds pencil (the disc
// inside the peaking ring as dark as the ring: a fill, or heavy pencil
// shaded beside the field).
struct EndBubblePeak {
    std::int64_t peak = 0;
    bool pencil = false;
    bool hidden_beside = false;  // see ring_hidden_beside
    bool inked_beside = false;   // see ink_beside_takes_rise
};

// How far a ring laid at a place rises above the ring beside it on one
// side (`left` or `right` of `at`, each the ring's ink summed) where the
// ring beside it on the other side holds more ink than it: 0 where it
// rises above both or neither. A printed ring with heavy ink a little
// beyond it (a column of black question numbers a pitch beside a field's
// last column, whose blurred edge the ring beside reaches at a low
// resolution) rises above its inner side alone.
std::int64_t rise_beside_darker(std::int64_t left, std::int64_t at, std::int64_t right);

// Whether a bubble at an end of a field's rows tells nothing of a ring:
// its highest peak stays under `least_peak`, yet it rises by as much above
// one side while the other side is darker (`one_sided_rise`, the largest
// rise_beside_darker near the move). Heavy ink beside its ring swallows the
// peak a printed ring would show there; such a bubble is no evidence of
// bare paper, as one holding pencil is none.
bool ring_hidden_beside(std::int64_t peak, std::int64_t one_sided_rise, std::int64_t least_peak);

// The least peak a ring whose highest peak is dark inside must reach where
// it takes a peak lighter inside instead: a share of how the field's
// printed rings peak (`typical_printed_rise`, 0 where none shows), never
// under `least_peak`. A filled bubble's printed ring lies under its pencil;
// its label beside it peaks lighter inside, weakly, a radius off.
std::int64_t least_stand_in_peak(std::int64_t least_peak, std::int64_t typical_printed_rise);

// Which end of a field's rows a bubble lies at: the side of it beyond the
// field. A column of one bubble per row has no end of its own: a place
// beside its ring has that ring on one side, and neither side tells
// the print beyond the field from the field's own.
enum class RowEnd { left, right, lone_column };

// Whether heavy ink beyond the field's end, beside a ring that still peaks
// (`left`, `at`, `right`: the ring's ink summed at its highest peak and
// beside it), swallows most of its rise: the side beyond the field (`end`)
// holds at least `least_peak` more ink than the side toward the field, and
// more than the peak it leaves. A printed ring a pitch from a column of
// black question numbers at a low resolution peaks by a quarter of its rise
// over the paper side; the bubble tells little of a ring there, as one whose
// peak the ink beside swallows whole does (ring_hidden_beside). A place a
// pitch beyond the field's end has the field's own print (its last ring,
// its block's frame line) on its side toward the field: that ink tells the
// place is beyond the field, and the place stays evidence that the field
// ends there (an own form's block, its frame a pitch beyond its last column
// and the next block's frame just past it, peaks there a third as high as
// its rings). A ring laid on bare paper or on print alike on both sides
// keeps its sides alike and stays evidence.
bool ink_beside_takes_rise(std::int64_t left, std::int64_t at, std::int64_t right, std::int64_t least_peak,
                           RowEnd end);

// How clearly an end of a field's rows shows printed rings: the median peak
// of its bubbles that hold no pencil and whose ring no heavy ink beside it
// hides (ring_hidden_beside) nor mostly swallows (ink_beside_takes_rise);
// where only the swallowed are left, the median of theirs (ink beside every
// row's end, pencil shaded down the column beyond the field, leaves every
// bubble there as it is); 0 where none is left. A fill
// hides its ring and pencil beside a field is no ring, so such a bubble
// tells nothing of one: an end whose bubbles a student filled in most rows
// (one answer chosen again and again) is told by its blank ones, not taken
// for an end without rings.
std::int64_t end_ring_peak(std::span<const EndBubblePeak> bubbles);

// Whether a move of a field whose row ends do not tell its place is sure
// for lying near the timing marks' place: within a quarter of the field's
// `pitch` of the marks' place (0) and of the move `predicted` from the
// fields before, and within a bubble `radius` of both. The quarter pitch
// keeps the move off a neighbour's column; the radius bounds it where the
// bubbles lie far apart (a booklet's or a sex row's two): the rings such a
// field agrees on may be the back's, showing through a light copy, and a
// move of more than a radius puts the measured discs mostly off the fills.
bool near_marks_place(std::int32_t move, std::int32_t predicted, float pitch, float radius);

// Whether a field of one bubble per row is placed surely at `phase`, the
// place its rings agree on. It has no row ends to tell its own print from a
// column of rings printed a pitch beside it, the next field's, on which its
// rings agree as well: where its bubbles also show printed rings at another
// place the fields before predict or the timing marks give
// (`rings_elsewhere`), only a phase within a quarter of `pitch` of the move
// `predicted` from the fields before is sure.
bool column_place_sure(std::int32_t phase, std::int32_t predicted, bool rings_elsewhere, float pitch);

// The least peak (see follow_fields) by which the bubbles at an end of a
// field's rows show its rings: a sixth of `typical_rise`, the median peak
// of the field's rings that agree on its place, and at least `least_peak`.
// The end rings are printed as the others are, so on a faint print they peak
// low and on a strong one high (down to a quarter of the others where a
// frame's line or a label lies beside them); what lies a pitch beyond a
// field's ends (a question number, handwriting, the edge of the next block)
// peaks an eighth as high as its rings or less, yet above the least peak a
// blank page's grain makes.
std::int64_t least_end_peak(std::int64_t least_peak, std::int64_t typical_rise);

// Whether the rings that agree on a field's place show printed rings: at
// least half of the `agreeing` ones (`on_both_sides` of them) show ink on
// both sides of the ring where each peaked (ink_on_both_sides). A column of
// fills between a frame's lines, its rings gone, still peaks where each
// ring's side touches a line, and those places agree as well as printed
// rings do; such a field's rings count as not seen.
bool agreeing_rings_show_print(std::size_t on_both_sides, std::size_t agreeing);

// How each field of a form lies across the page, in the order of the fields.
struct FieldMoves {
    std::vector<std::int32_t> across;  // page pixels to the right
    // Of a ringed field, the spread of its rings' moves across it (see
    // FieldTilt); each of its bubbles moves by across plus tilt.move.
    std::vector<FieldTilt> tilt;
    // Most of the field's sampled rings show a printed ring at its move; the
    // bubbles of a field without are not searched one by one either.
    std::vector<bool> ringed;
    // The placement is not sure enough to read the field's marks as values:
    // its rings lie on a grid whose place the ends of its rows do not tell
    // and none of whose places lies near the timing marks' place, or they
    // cannot be seen where the fields around it moved far or where its fills
    // lie clearly off its bubbles.
    std::vector<bool> unsure;
    // The field's rings are not seen and the fills of the page placed it:
    // each bubble moves by fills_model.move of its point (`across` holds the
    // field's mean move).
    std::vector<bool> by_fills;
    AcrossModel fills_model;
    // Each bubble of a field placed by the fills also moves down by
    // fills_along.move of its point.
    AlongModel fills_along;
};

// The moves of the fields whose bubbles the mark map puts at `fields[f]`,
// with rings of `radius` on `ink`. Fields nearest the mark column are settled
// first; the moves of the fields before whose rings were seen (those placed
// near the marks' place only aside), per pixel of distance from the column,
// predict the next field's, and it is searched
// around that and the marks' place, at least 12 reference pixels and up to
// 0.45 of its pitch. A sample of up to 40 of its rings, spread over its
// columns, each show a printed ring where ring ink peaks above the ring's ink
// beside it on both sides (pencil, a fill and a fading print do not make
// that). At least three of them (all but one of a field of four or fewer) and
// more than half must agree, within a fifth of the pitch, on the grid's place
// up to whole pitches. Where the agreeing rings (eight or more) show by a
// least-squares line over their places across that the field's row ends lie
// farther apart from one move than a tenth of its pitch (follows_tilt), and
// the line holds as many of them within that tenth as one move does
// (tilt_holds_rings), the field follows that line: its ends are looked at,
// and its bubbles placed, where the line puts them. Of the moves whole
// pitches apart, the one the bubbles
// at the ends of the rows show (rings there as high as a sixth of the
// field's rings, see least_end_peak, lighter inside than on their stroke as
// heavy pencil is not, clearly less a pitch beyond, see ends_contrast, at
// both ends where more than one move lies in the window) is taken, where ends of
// one or two bubbles show it only near the prediction (short_ends_confirm);
// where they tell none, the one near the marks' place and the prediction
// (near_marks_place); else the field stays and is unsure. A field of one
// bubble per row takes the place its rings agree on where its bubbles there
// peak as rings lighter inside than on their stroke, as row ends must; else
// its rings count as not seen. Where its bubbles also show rings at the
// prediction or the marks' place, apart from that place, it is sure only
// near the prediction (column_place_sure). A field without bubbles moves 0
// and is sure.
//
// Where a field is left unsure, or some field's rings are not seen, the
// fields the rings did not place are placed by the fills of the page: one
// AcrossModel is fitted so that the bubbles of
// all fields collect the most fill ink (each cell's most, where the cells are
// told), and a field takes it where every model that reads some bubble of it
// elsewhere (reads_bubble_elsewhere) collects at least four of the page's
// fills' worth less (page_fill_unit); such a field is unsure where a place of it less
// than half its pitch away collects a fill's worth more ink over its bubbles
// (each cell counting one mark, one_mark_cell_ink),
// or where the fit moves some bubble of it more than a
// quarter of its pitch from the marks' place while its own fills collect
// half a light fill's worth more ink at the marks' place (ink beside the
// field pulls the fit as its fills do) and do not settle the move
// (fills_settle_contradicted_move). Where some field placed by the fit
// is unsure so, the fit itself may be pulled: then each field it placed is
// unsure where a place of it up to a whole pitch away collects a fill's
// worth more. A field whose rings took a place is placed by the fit
// instead, as those the rings did not place are, where the fit places it
// surely more than a fifth of its pitch from there and its own fills lie on
// the fit's place (fills_take_ring_place). A field whose rings took the place
// near the marks' because its row ends told none is unsure where the fit
// moves some bubble of it more than half its pitch from that place. A field
// the fills placed farther from the column than the nearest one whose own
// fills contradict the fit is unsure (beyond_pulled_fit). The fields the
// fills placed also move along by one AlongModel, whose slope (within the
// most a keystone of 1.6 % slants the column, most_keystone_slant) their
// fills show: each cell's most ink over a disc nearly as wide as a full fill
// (along_slope_step). Other fields keep the place and verdict above.
FieldMoves follow_fields(std::span<const std::span<const PointF>> fields, const MarkMap& map, const ByteMap& ink,
                         float radius);
// The same, with the cell (the mark it holds) of each bubble of each field,
// `cells[f][i]`, counted from 0 within its field and below its bubble count.
// The page's fills are then fitted by the most fill ink one bubble of each
// cell collects, not by the ink of every bubble: ink beyond a cell's one
// mark (heavy pencil beside a row's end, handwriting across a column) does
// not pull the fit. A bubble whose cell is not told is a cell of its own.
FieldMoves follow_fields(std::span<const std::span<const PointF>> fields,
                         std::span<const std::span<const std::uint32_t>> cells, const MarkMap& map, const ByteMap& ink,
                         float radius);

// How many of a field's cells hold a mark at one place of it, and how many
// of those hold two.
struct CellMarks {
    std::size_t marked = 0;
    std::size_t doubled = 0;
};

// The ink a field's cells collect at each of `places` places of it, each
// cell counting the most one of its bubbles collects: `sums[i * places + k]`
// is the ink bubble i's disc collects at place k, `cells[i]` its cell. A
// bubble holds a mark at a place where it collects `mark_rise` or more above
// the field's typical bubble there (the lower median). A place that
// collects more than `home` (where the field is put) but at which the marks
// do not show the field's fills lying there (place_shows_fills) collects
// nothing. All zero where `sums` does not hold `places` entries for every
// bubble.
std::vector<std::uint64_t> one_mark_cell_ink(std::span<const std::uint32_t> sums, std::span<const std::uint32_t> cells,
                                             std::size_t places, std::size_t home, std::uint32_t mark_rise);

// Whether the marks a field's cells hold at a place (`here`) may show its
// fills lying there rather than where it is put (`home`): a cell holds one
// mark, and a place at which most marked cells hold two (each row's fill and
// heavy pencil shaded beyond its end, a pitch over) is not the field's; nor
// is one that finds fewer marked cells than the field's place (its fills
// then lie between its bubbles, and the ink it collects more is a blot's,
// darker than a light hand's fills). A few cells with two marks (a second
// mark, handwriting across a column, a half-erased mark beside the fill)
// do not rule a place out.
bool place_shows_fills(const CellMarks& here, const CellMarks& home);

// Whether a field placed by the page's fills at `distance` from the mark
// column (page pixels) lies beyond the nearest field, at
// `nearest_contradicted`, whose own fills contradict the fit's move of it
// (infinity where none does): the fit is pulled, and such a field is unsure.
bool beyond_pulled_fit(float distance, float nearest_contradicted);

// A field whose rings are seen near a field the page's fills placed: its
// nearest page pixel to that field's centre and its move across (page
// pixels to the right).
struct RingedNeighbour {
    float distance;
    float move;
};

// Whether the fills' move of a field (page pixels to the right, its bubbles'
// pitch `pitch`) lies more than half a pitch outside the moves of the up to
// three ringed fields nearest it within 16 pitches: those follow the page's
// skew and keystone smoothly, so a fit placing the field that far from them
// has taken bubbles a pitch over for its own (its fills land on those too),
// and the field is unsure. Fewer than two such fields, or ones whose moves
// spread over more than half a pitch, tell nothing.
bool fill_move_off_ringed_neighbours(std::span<const RingedNeighbour> ringed, float fill_move, float pitch);

// The ink (summed over a fill's measured disc) of one of the page's own
// fills, the unit in which the page's fit must collect clearly more than
// every model that reads a bubble elsewhere: the median, over the cells
// holding pencil (`inked` or more) under the best model, of the most ink one
// of a cell's bubbles collects (`cell_ink`), and no more than a light fill's
// (`light_fill`). A light hand on a copy leaves fills of half to two thirds of
// a light fill: every placement of its page, the right one and those a pitch
// off, collects that much less, and a margin of light fills is out of reach
// although the page's own fills show the place as clearly as darker fills
// would. Pages without pencilled cells keep the light fill.
std::uint32_t page_fill_unit(std::span<const std::uint32_t> cell_ink, std::uint32_t inked, std::uint32_t light_fill);

// Whether a model of the page's fills, which places a bubble `gap` page
// pixels across from the best model's place of it, reads that bubble
// elsewhere: half the field's `pitch` or more away, where the bubble holds
// pencil under either model. A blank bubble that both models put on blank
// paper reads blank at either place, however far apart: a wide field whose
// far columns are blank (a short name in the name grid) is not held
// uncertain by models that move only those.
bool reads_bubble_elsewhere(float gap, float pitch, bool inked_at_best, bool inked_at_other);

// Whether a field's own fills confirm a fit of the page's fills against the
// place the field's row ends gave it: its fills lie on the fit's place
// (`at_fit`, within a fifth of the `pitch` across), and off the row ends'
// place (`at_rings`) by more than that or beyond where they are looked for
// (none there), or the fit's place finds three fills more (a place a pitch
// over loses those of a row's end column, and finds the others on bubbles of
// their rows). A fit pulled off by a pitch, by heavy pencil or handwriting
// far from the column, lands beside the field's fills: the row ends' place,
// where they lie, stands. A field with fills at neither place (none:
// blank, or too light to climb) has nothing to tell against the fit, and a
// light fill it holds would be read at the row ends' place alone: the fit
// stands as evidence.
bool fills_confirm_fit(const std::optional<FillsOffset>& at_rings, const std::optional<FillsOffset>& at_fit,
                       float pitch);

// Whether a field's own fills settle a move of the page's fit that the ink
// its discs collect contradicts (more at the timing marks' place): fills are
// found at the fit's place (`at_fit`) and confirm it against the marks' place
// (`at_marks`, fills_confirm_fit: on the fit's place within a fifth of the
// `pitch`, off the marks' by more, or three fills more). Heavy pencil beyond
// the row ends, darker than a light hand's fills, that the marks' place lands
// the end bubbles on outweighs the fills, which lie between the marks'
// bubbles and on the fit's. A field with no fills found at the fit's place
// has nothing of its own to settle it: the ink decides.
bool fills_settle_contradicted_move(const std::optional<FillsOffset>& at_marks, const std::optional<FillsOffset>& at_fit,
                                    float pitch);

// What the page's fills show of a place a field's rings took.
struct RingPlaceAgainstFills {
    bool near_marks_only = false;     // taken for lying near the timing marks' place
    bool fills_place_surely = false;  // the fit of the fills places the field surely
    bool own_fills_confirm = false;   // the field's own fills confirm the fit (fills_confirm_fit)
    bool fills_disagree = false;      // the fit puts some bubble more than half a pitch from it
};

// Whether the page's fills place a field instead of the rings it took: the
// fit places it surely (`fit_sure`), puts some bubble of it more than a
// fifth of its `pitch` (`fit_gap`, page pixels) from the rings' place,
// farther than a fill drawn on its bubble lies, and the field's own fills,
// found at the fit's place (`at_fit`), confirm it against the rings' place
// (`at_rings`, fills_confirm_fit). On a light copy of a thin sheet whose
// front rings have faded, the back's rings show through as a grid of their
// own, off the front's by any part of a pitch (under a keystone the front's
// lie beyond the window searched): the pencil lies on the front's bubbles. A
// field without fills at the fit's place has nothing of its own to move it
// by: its rings keep it.
bool fills_take_ring_place(bool fit_sure, const std::optional<FillsOffset>& at_rings,
                           const std::optional<FillsOffset>& at_fit, float fit_gap, float pitch);

// Whether a single column of bubbles (`single_column`) whose rings took a
// place the page's sure fit puts it more than a fifth of its pitch from
// (fills_take_ring_place's gap) is placed by the fit instead, though its own
// fills cannot confirm the fit: where no field of several columns showed its
// rings at a place its row ends or its grid told (`grids_ringed`), the
// front's print has faded, and a column of rings seen off the fit is the
// back's showing through. Only a fill of its own lying on the rings' place
// (`at_rings`, within a fifth of the `pitch`) keeps it there.
bool lone_rings_show_other_print(bool grids_ringed, bool single_column, const std::optional<FillsOffset>& at_rings,
                                 float pitch);

// Whether the page's fills make a place a field's rings took unsure. A place
// taken for lying near the timing marks' rests on the marks alone: any best
// fit more than half a pitch from it doubts it. One the row ends told is
// doubted only where the fit, more than half a pitch from it, places the
// field surely and the field's own fills confirm it: on a light copy of a
// thin sheet the back's print shows through as a grid of rings with row ends
// of its own, off the front's by any part of a pitch, while the pencil lies
// on the front's bubbles; a sure fit pulled by ink beside the fields lands
// them beside their own pencil.
bool ring_place_doubted_by_fills(const RingPlaceAgainstFills& place);

// The moves the rings show alone, without the placement by fills, as
// identification scores a form.
std::vector<std::int32_t> field_moves_across(std::span<const std::span<const PointF>> fields, const MarkMap& map,
                                             const ByteMap& ink, float radius);

}  // namespace kavrin::omr
