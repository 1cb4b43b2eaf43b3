#pragma once
// Where everything sits on the program's own three answer sheets, in the
// drawing's pixel space (A4 at 300 dpi, 2480 x 3508, the reference page of
// the matching built-in templates). One source serves both the printable
// drawing and the templates that read a filled-in print: a ring centre here
// is a bubble centre there.

#include <cstdint>
#include <span>
#include <string_view>

namespace kavrin::forms {

// Size of the drawing and of the matching templates' reference page, pixels.
inline constexpr std::uint32_t kSheetWidth = 2480;
inline constexpr std::uint32_t kSheetHeight = 3508;

// Timing marks: black bars down the left margin, one per bubble row.
inline constexpr double kMarkLeft = 95.0;
inline constexpr double kMarkTop = 322.0;  // top edge of the first mark
inline constexpr double kMarkWidth = 52.0;
inline constexpr double kMarkHeight = 16.0;

struct SheetPoint {
    double x = 0.0;
    double y = 0.0;
};

struct SheetRect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
};

// Rings laid out in `cols` columns and `rows` rows from the first centre.
struct RingGrid {
    std::uint32_t cols = 0;
    std::uint32_t rows = 0;
    SheetPoint first;
    double col_step = 0.0;
    double row_step = 0.0;

    SheetPoint centre(std::uint32_t col, std::uint32_t row) const {
        return {first.x + col_step * col, first.y + row_step * row};
    }
};

enum class BlockKind {
    Name,     // letters per column, write-in boxes above
    Number,   // digits per column, write-in boxes above
    Booklet,  // one row of options
    Class,    // one column of options with their texts beside them
    Section,  // one column of options with empty texts beside them
    Info,     // framed lines of text, no title band
    Answers,  // one question per row
    Notes,    // an empty titled frame
};

struct SheetBlock {
    BlockKind kind = BlockKind::Notes;
    std::string_view field;  // the template field read from the rings; empty without rings
    std::string_view title;  // empty for the information box
    SheetRect frame;
    RingGrid grid;                               // empty without rings
    std::span<const std::string_view> values;    // ring labels: the field's values
};

struct SheetLayout {
    std::string_view id;        // form id of the sheet and of its built-in package
    std::string_view code;      // printed in the form-code box
    std::string_view subtitle;
    std::string_view exam_label;  // the exam line's text before its dots
    std::uint32_t exam_dots = 0;
    double pitch = 0.0;         // P: distance between timing marks
    double ring_radius = 0.0;   // R
    std::uint32_t mark_count = 0;
    std::span<const SheetBlock> blocks;     // in drawing order
    std::span<const std::string_view> info_lines;
    bool footer = false;
};

// The three sheets, in the order in which they are offered for printing.
std::span<const SheetLayout> sheet_layouts();

// The sheet with exactly this id, or null.
const SheetLayout* find_sheet_layout(std::string_view id);

// Centre of timing mark k (0 at the top).
SheetPoint mark_centre(const SheetLayout& sheet, std::uint32_t k);

}  // namespace kavrin::forms
