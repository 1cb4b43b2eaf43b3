#pragma once
// Whether a field's pencil fills lie on the bubbles where it was placed.
//
// A field is placed by its printed rings, or by the page's fills where the
// rings are gone. Rings can mislead: the back's print showing through a
// light copy is a grid as regular as the front's, off the front's bubbles;
// a keystone moves the far rows along farther than the ring search reaches.
// The pencil always lies on the front's bubbles. So after the placement,
// each filled cell shows where its fill lies around its placed bubbles, and
// where the field's fills lie off them together by a good part of a pitch,
// the placement is wrong and the field's marks are not read as values.
//
// The printed page adds ink to the disc that measures a fill wherever the
// disc moves off its bubble (ring strokes, the gap between two rings, the
// letter printed inside): the same at every bubble at the same offset, as the
// print repeats. A fill is counted by how far its bubble's disc ink rises
// above the field's typical bubble at the same offset, so the print cancels
// and the pencil stays.

#include <cstdint>
#include <optional>
#include <span>

#include "omr/image_ops.hpp"

namespace kavrin::omr {

// Pitch assumed for a field with a single bubble per row (or column), as a
// share of the radius: it has no neighbour to measure one from.
constexpr float kLonePitch = 2.4f;

// Where a field's fills lie from its placed bubbles: the median offset of
// its filled cells' fills (page pixels, right and down), and how many cells
// told it.
struct FillsOffset {
    float across = 0.0f;
    float along = 0.0f;
    std::size_t fills = 0;
};

// The offset of the fills of a field whose bubbles are placed at `centres`,
// `cells[i]` the cell of bubble i (counted from 0, below the bubble count),
// on `ink` with bubbles of `radius`. A bubble's rise at an offset (within
// half the field's pitch across and along) is how far its measured disc's
// ink there lies above the median of a sample of the field's bubbles at the
// same offset. Each cell's fill is found by climbing the rise from the
// bubble of the cell that rises the most where placed, so that ink beside
// the field (heavy pencil beyond its rows, handwriting across a number grid)
// is not taken for a fill; where fewer than three cells rise by half a
// fill there (the field lies so far off that its discs miss its fills), the
// other cells climb from where they rise the most within their reach. A
// rise the bubbles beside in its row share at the same offset (a fold's
// shade across the row) is no fill, neither to climb from nor to end on. A
// cell holds a fill where the climb ends at a rise of half a light fill at
// least; its offset is taken from the field's bubble it lies nearest. None
// where fewer than three cells hold a fill, or the cells are not told.
std::optional<FillsOffset> fills_offset(std::span<const PointF> centres, std::span<const std::uint32_t> cells,
                                        const ByteMap& ink, float radius);

// The middle of the run of `rises` (samples one step apart) around `peak`
// that stays at `level` or above, as a position among the samples: where the
// run ends between a sample above the level and one below, it ends where the
// straight line between them crosses the level; at the ends of `rises` it
// ends on the last sample. A fill wider than the disc measuring it rises to
// a plateau; its middle, not the first high point on its near edge, is where
// the fill lies. `peak` itself if it lies beyond `rises`.
float middle_above(std::span<const std::int64_t> rises, std::size_t peak, std::int64_t level);

// Whether fills lying `offset` from their bubbles show the field placed off
// its print: their median offset more than a quarter of a pitch away, in
// pitches across (`pitch_across`) and along (`pitch_along`) together. A fill is wider than the disc
// that measures it and lies within a tenth of a pitch of the bubble's centre
// wherever it is drawn; a quarter of a pitch off, the disc has lost most of
// the fill.
bool fills_lie_off(const FillsOffset& offset, float pitch_across, float pitch_along);

// The pitch of a field's bubbles across and along (page pixels): the median
// distance from a bubble to the nearest one beside it in its row, and in its
// column. A field of one bubble per row or column takes 2.4 radii there.
struct FieldPitch {
    float across = 0.0f;
    float along = 0.0f;
};
FieldPitch field_pitch(std::span<const PointF> centres, float radius);

// Whether the fills of the field placed at `centres` show it placed off its
// print (fills_offset, fills_lie_off).
bool placement_off_its_fills(std::span<const PointF> centres, std::span<const std::uint32_t> cells, const ByteMap& ink,
                             float radius);

}  // namespace kavrin::omr
