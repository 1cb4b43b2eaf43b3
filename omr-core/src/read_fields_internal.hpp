#pragma once
// The steps of read_fields that live in their own files.

#include <span>
#include <vector>

#include "common/error.hpp"
#include "common/image.hpp"
#include "omr/alignment.hpp"
#include "omr/form_package.hpp"
#include "omr/read_fields.hpp"
#include "omr/sheet_read.hpp"

namespace kavrin::omr::detail {

// Refuses a template that cannot be read as cells: a cell without a bubble or
// a bubble whose value index lies beyond the field's values.
Status check_readable(const Template& tmpl);

// Where the bubbles of one field land on the page: the position the mark map
// predicts and the offset of the best ring around it, in the field's order.
struct FieldPlacement {
    std::vector<PointF> predicted;
    std::vector<PixelOffset> found;
};

// The placement of every field's bubbles, in template order.
std::vector<FieldPlacement> place_bubbles(const Template& tmpl, const MarkMap& map, const ByteMap& ink,
                                          const ReadingGeometry& geometry);

// The refined centre of every bubble of a field, in the field's order: the
// predicted centre moved by the smoothed search offset.
std::vector<PointF> refined_centres(const Field& field, const FieldPlacement& placement);

// The measured bubbles of a field at their refined centres, in the field's order.
std::vector<BubbleRead> measure_field(const Field& field, std::span<const PointF> centres, RgbView page,
                                      const ReadingGeometry& geometry);

// The decided cells of a field from its measured bubbles (parallel to the
// field's bubbles), the sheet threshold and the bubble radius on the page.
std::vector<Cell> field_cells(const Field& field, std::span<const BubbleRead> bubbles, float threshold,
                              float radius);

}  // namespace kavrin::omr::detail
