#pragma once
// The read result of one page: one FieldRead per template field with its
// cells, plus the sheet's threshold, timing-mark counts, reading time and page
// size. Travels as JSON inside page records, events and replies.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/json.hpp"
#include "omr/form_package.hpp"

namespace kavrin::omr {

enum class CellStatus { Ok, Blank, Multi, Doubtful };
std::string_view cell_status_name(CellStatus status);
// The status in a list without measures: the first letter of its name, which
// no other status's name begins with.
char cell_status_letter(CellStatus status);

struct Cell {
    std::uint64_t index = 0;
    std::optional<std::string> value;
    CellStatus status = CellStatus::Blank;
    std::vector<float> scores;
    std::optional<std::array<float, 4>> region;  // left, top, right, bottom, page pixels
    bool operator==(const Cell&) const = default;
};

// One measured bubble, kept in memory for the review image; never written.
struct BubbleRead {
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    float x = 0.0f;
    float y = 0.0f;
    float score = 0.0f;
    bool operator==(const BubbleRead&) const = default;
};

struct FieldRead {
    std::string name;
    FieldKind kind = FieldKind::Columns;
    std::vector<Cell> cells;
    std::vector<BubbleRead> bubbles;
    bool operator==(const FieldRead&) const = default;
};

// Whether a read result's cells keep their measures (scores and region). A
// list of pages shows only the cells' values and statuses; it checks the
// measures as strictly but does not keep them.
enum class CellMeasures { Kept, Left };

struct SheetRead {
    float threshold = 0.0f;
    std::uint64_t marks_found = 0;
    std::uint64_t marks_expected = 0;
    std::uint64_t marks_matched = 0;
    std::vector<FieldRead> fields;
    std::uint64_t millis = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    // Reads a record from a parsed value; the error is the reader's message,
    // for the caller to put behind its own context.
    static Result<SheetRead> from_value(const json::Value& value);
    // As from_value, refusing what it refuses with the same message; with
    // CellMeasures::Left no cell keeps its scores or region.
    static Result<SheetRead> read_value(const json::Value& value, CellMeasures measures);
    static Result<SheetRead> from_json(std::string_view text);
    // With CellMeasures::Left each field's cells are written as columns of
    // their indices, values and statuses alone, without scores or region:
    // {"name", "kind", "first" (or "indices" when the indices do not run one
    // by one from the first), "values", "statuses" (one letter a cell, see
    // cell_status_letter)}. Not a record from_value reads back.
    void write_json(std::string& out, CellMeasures measures = CellMeasures::Kept) const;
    std::string to_json() const;

    bool operator==(const SheetRead&) const = default;
};

}  // namespace kavrin::omr
