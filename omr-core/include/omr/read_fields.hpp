#pragma once
// Reading one scanned answer sheet with one form template: the template is
// aligned to the page, every printed bubble is placed on the page and moved
// onto the nearest printed outline (smoothed over neighbouring rows), its ink
// is measured as a fill score, one threshold is derived for the whole sheet,
// and every cell of every field is decided.
//
// Every function is pure. Arithmetic is single precision in a fixed order; the
// results are exact to the bit and must stay so.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "common/error.hpp"
#include "omr/alignment.hpp"
#include "omr/form_package.hpp"
#include "omr/image_ops.hpp"
#include "omr/sheet_read.hpp"

namespace kavrin::omr {

// Reads the sheet on `scan` with `tmpl`. The only page-dependent error is the
// alignment's, returned unchanged. A template whose field has a cell without
// a bubble, or a bubble that stands for no option, is refused with an error
// naming the template and the field.
Result<SheetRead> read_fields(const PreparedScan& scan, const Template& tmpl);

// A sheet with the alignment it was read on.
struct AlignedSheet {
    MarkMap map;
    SheetRead sheet;
};

// read_fields on `map`, the template's alignment on this page when it is
// already known (identification made it), so that the page is aligned once;
// with none, the template is aligned here. A map whose pairing is not
// certain gives way to the placement of a column that lost marks beyond
// both its ends at the split the page confirms (placed_on_confirmed_split),
// where there is one; the sheet holds the map it was read on. Fails as
// read_fields does.
Result<AlignedSheet> read_aligned(const PreparedScan& scan, const Template& tmpl, std::optional<MarkMap> map);

// The steps of reading, each a pure decision that can be checked alone.

// Threshold of a sheet with no or one measured bubble, and the starting
// candidate before any split of the scores wins.
constexpr float kDefaultThreshold = 60.0f;
// Bounds of the threshold that a split of the scores gives.
constexpr float kMinThreshold = 35.0f;
constexpr float kMaxThreshold = 90.0f;
// Share of the threshold (k <= 1) or of the top score (k >= 2) at which a
// bubble is taken as nearly marked.
constexpr float kNearlyMarkedShare = 0.55f;

// The disc a bubble's fill is measured over, as a share of the bubble radius:
// well inside the printed outline, so that the outline's own ink is not counted.
constexpr float kMeasuredDiscShare = 0.6f;

// The per-sheet quantities that follow from the alignment's scale s.
struct ReadingGeometry {
    float radius = 0.0f;           // bubble radius on the page: template radius * s
    std::int32_t half_width = 0;   // ring search half-width: round(14 s)
    float disc_radius = 0.0f;      // radius of the measured disc: 0.6 * radius
};
ReadingGeometry reading_geometry(float template_radius, float scale);

// The smoothed search offset of every bubble of a field: per bubble, the upper
// medians of the dx and of the dy of the bubbles whose row is within 2 of its
// own (itself included). `bubbles` and `offsets` are parallel lists.
std::vector<PixelOffset> smoothed_offsets(std::span<const Bubble> bubbles, std::span<const PixelOffset> offsets);

// Whether the searches of a neighbourhood of bubbles (`values`, one
// coordinate of their offsets) went astray: they do not agree on their
// median (the values that run from it in steps of at most `tolerance` are
// not more than half of them), and none lies within `tolerance` of the place
// the field was put at. Searches pulled apart from both sides of it, each
// onto something else (the neighbouring ring, a ring showing through from
// the back), found no ring of the field.
bool searches_scatter_off_place(std::span<const std::int32_t> values, std::int32_t tolerance);

// One coordinate of the offset a neighbourhood of a field's searches agree
// on (`values`, that coordinate of their offsets). Where every search lies
// within `reach` of the place the field was put at: their upper median, or 0
// where they went astray (searches_scatter_off_place). A search whose best
// lies past the half-width `reach` of the square it searched followed ink
// beyond it (a letter printed beside the ring, the neighbouring print) and
// found no ring around its bubble; where there is one, the upper median only
// where more than half of the searches run from it in steps of at most
// `tolerance` and one of those lies within the reach, else 0: the bubble
// stays where the field was placed.
std::int32_t agreed_coordinate(std::span<const std::int32_t> values, std::int32_t tolerance, std::int32_t reach);

// One coordinate of the offset a neighbourhood of a field of five rows or
// more agrees on (`values`, that coordinate of its searches' offsets). A
// search whose best lies on the edge of the square it searched (`reach`, its
// half-width) or past it ran out of room following ink beside its ring (a
// neighbour's ring, a number) and found no ring within its reach: such
// searches are left out, and the others' upper median is taken, or 0 where
// they went astray (searches_scatter_off_place). Where they are not more
// than half of all, 0: the bubbles stay where the field was placed.
std::int32_t agreed_coordinate_in_long_field(std::span<const std::int32_t> values, std::int32_t tolerance,
                                            std::int32_t reach);

// The offset of every bubble of a field (`bubbles` and `offsets` are
// parallel lists): per coordinate, over the bubbles whose row is within 2 of
// its own (itself included), agreed_coordinate in a field of fewer rows than
// such a neighbourhood spans (five), which leaves out only its searches past
// `reach`, and agreed_coordinate_in_long_field in a longer one, which leaves
// out those on its edge too. Where no search ends on the edge or past it,
// that is the smoothed offset (smoothed_offsets), or 0 where the searches
// went astray.
std::vector<PixelOffset> agreed_offsets(std::span<const Bubble> bubbles, std::span<const PixelOffset> offsets,
                                        std::int32_t tolerance, std::int32_t reach);

// Takes off every bubble's fill score how far this page's empty rings rise
// above their baselines: the empty ink of a bubble is the lower quartile of
// the ink of the bubbles that carry the same value, in its field when five or
// more do, else over the page by the value's text; a bubble in no such group
// rises by the median rise of the field groups' levels above their mean
// baselines. Nothing changes where the page's empty rings measure no
// more than their baselines. `fields` holds the measured bubbles of every
// field of `tmpl`, in its order.
void subtract_empty_ring_rise(const Template& tmpl, std::vector<FieldRead>& fields);

// Marks every "ok" and "blank" cell "doubtful" (a value stays): the cells of a
// page read on a pairing of timing marks that is not certain.
void flag_for_review(std::vector<Cell>& cells);

// The sheet threshold from all fill scores: the midpoint of the split of the
// ascending scores that best separates two classes, within [35, 90]; 60 when
// fewer than two scores are given or no split separates anything.
float sheet_threshold(std::span<const float> scores);

// A fill score rounded to one decimal, halves away from zero.
float round_score(float score);

// The decision of one cell: its status and, when it has a value, the position
// (in `scores`) of the bubble whose value it takes.
struct CellDecision {
    CellStatus status = CellStatus::Blank;
    std::optional<std::size_t> chosen;

    bool operator==(const CellDecision&) const = default;
};
// Decides a cell from the unrounded fill scores of its bubbles, in the field's
// bubble order, and the sheet threshold. A cell without scores is blank.
CellDecision decide_cell(std::span<const float> scores, float threshold);

// How this page's empty bubbles score: a score at or above `visible` stands
// out of them as a light fill does; one at or above `small` as a dot or a
// thin tick would, `small_rise` above their median.
struct EmptyScores {
    float visible = 0.0f;
    float small = 0.0f;
    float small_rise = 0.0f;
};

// Whether a blank cell's top bubble (scored `top`) holds enough ink to be
// looked at as a small mark. A bubble measured against its own field's empty
// letter (`own_empty_level`) needs `small`. One whose value no other bubble
// of its field shares was measured against the same text elsewhere on the
// page, which may be printed lighter: it needs `visible`, or `small` while
// it also rises `small_rise` above the other bubbles of its cell
// (`cell_rise`, see rise_over_cell), which share its print.
bool small_mark_ink(float top, std::optional<float> cell_rise, bool own_empty_level, const EmptyScores& empty);

// Whether a fill lies beside the bubble at `at` of a field's measured
// `bubbles` (centres and scores on `page`, bubbles of page radius `radius`),
// put off its ring: a disc about a radius away holds a mark's worth of ink
// (`threshold`) more than the bubble holds empty, and no marked bubble of the
// field lies near enough to have put it there. A field placed a radius off
// its print reads its fills as blank, each bubble grazing its fill's edge.
bool fill_beside(RgbView page, std::span<const BubbleRead> bubbles, std::size_t at, float radius, float threshold);

// Whether a bubble placed at `centre` may have its centre off a scan of
// `width` x `height` pixels: the scanner never saw it, and a placement is sure
// only to about a pixel, so a cell with such a bubble can be read neither as
// a value nor as blank.
bool centre_may_lie_off_scan(PointF centre, std::uint32_t width, std::uint32_t height);

}  // namespace kavrin::omr
