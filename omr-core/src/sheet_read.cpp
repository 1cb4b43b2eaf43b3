/*
 * Converts a sheet's reading results (threshold, mark counts, fields with their cells, time taken,
 * page size) between JSON and in-memory records. Reading builds a table of record fields per
 * object and hands it to json::read_record; a CellMeasures value passed down from SheetRead to
 * each field and cell decides whether cell scores and regions are stored or only checked. Writing
 * goes through ObjectWriter; with CellMeasures::Left each field's cells are written as compact
 * columns instead of one object per cell. from_json parses the text and then reads with measures
 * kept, while to_json writes with write_json's default measures.
 */
#include "omr/sheet_read.hpp"

#include <limits>

#include "common/json_read.hpp"
#include "common/json_write.hpp"

namespace kavrin::omr {

using json::Value;

std::string_view cell_status_name(CellStatus status) {
    switch (status) {
        case CellStatus::Ok: return "ok";
        case CellStatus::Blank: return "blank";
        case CellStatus::Multi: return "multi";
        case CellStatus::Doubtful: return "doubtful";
    }
    // Reached only when status holds a value outside the four enumerators; such a value is named
    // as blank.
    return "blank";
}

// The four names begin with distinct letters (o, b, m, d), so one letter is enough to tell the
// statuses apart in the columns form.
char cell_status_letter(CellStatus status) { return cell_status_name(status).front(); }

namespace {

Result<CellStatus> read_cell_status(const Value& value) {
    static constexpr std::string_view kNames[] = {"ok", "blank", "multi", "doubtful"};
    // read_variant yields an index into kNames and the cast turns index i into the enumerator of
    // value i, so kNames must stay in the numeric order of CellStatus.
    auto index = json::read_variant(value, kNames, /*allow_empty_object=*/false);
    if (!index) return index.error();
    return static_cast<CellStatus>(*index);
}

Result<Cell> read_cell(const Value& value, CellMeasures measures) {
    Cell cell;
    std::optional<std::array<float, 4>> region;
    // With Kept the scores are stored; otherwise they are still checked to be a list of floats and
    // then dropped, so malformed scores fail the read either way.
    const json::RecordField scores = measures == CellMeasures::Kept
                                         ? json::field("scores", cell.scores, json::list_of<float>(json::read_f32))
                                         : json::checked_field("scores", json::check_list_of(json::read_f32));
    const json::RecordField fields[] = {
        json::field("index", cell.index, json::read_u64),
        json::field_or_default("value", cell.value, json::read_optional_string),
        json::field("status", cell.status, read_cell_status),
        scores,
        json::field_or_default("region", region, json::optional_of<std::array<float, 4>>(json::read_f32x4)),
    };
    auto status = json::read_record(value, "Cell", fields);
    if (!status) return status.error();
    // The region is read into a local first, so with Left a valid region is accepted but the cell
    // keeps its default.
    if (measures == CellMeasures::Kept) cell.region = region;
    return cell;
}

Result<FieldRead> read_field_read(const Value& value, CellMeasures measures) {
    FieldRead field;
    const auto read_one_cell = [measures](const Value& item) { return read_cell(item, measures); };
    const json::RecordField fields[] = {
        json::field("name", field.name, json::read_string),
        json::field("kind", field.kind, read_field_kind),
        json::field("cells", field.cells, json::list_of<Cell>(read_one_cell)),
    };
    auto status = json::read_record(value, "FieldRead", fields);
    if (!status) return status.error();
    return field;
}

void write_cell(std::string& out, const Cell& cell) {
    json::ObjectWriter object(out);
    json::write_u64(object.key("index"), cell.index);
    json::write_optional_string(object.key("value"), cell.value);
    json::write_string(object.key("status"), cell_status_name(cell.status));
    json::write_list(object.key("scores"), cell.scores, json::write_f32);
    std::string& region = object.key("region");
    if (cell.region) json::write_list(region, *cell.region, json::write_f32);
    else region += "null";
}

// Whether the cells' indices run one by one from the first cell's.
bool indices_in_a_run(const std::vector<Cell>& cells) {
    // The max test stops index + 1 from wrapping: cells indexed max and then 0 would otherwise
    // pass as a run.
    for (std::size_t i = 1; i < cells.size(); ++i)
        if (cells[i - 1].index == std::numeric_limits<std::uint64_t>::max() ||
            cells[i].index != cells[i - 1].index + 1)
            return false;
    // No cells, or a single cell, also count as a run.
    return true;
}

// The cells as columns: their indices (the first alone when they run one by
// one), their values, and their statuses as one letter each. A large job's
// page list holds tens of thousands of cells; as objects, their member names
// were most of its bytes.
void write_cell_columns(json::ObjectWriter& object, const std::vector<Cell>& cells) {
    if (indices_in_a_run(cells)) {
        // Indices 5, 6, 7 give "first": 5, while 5, 7 fall to the branch below and give "indices":
        // [5, 7]; with no cells, first is written as 0.
        json::write_u64(object.key("first"), cells.empty() ? 0 : cells.front().index);
    } else {
        json::write_list(object.key("indices"), cells,
                         [](std::string& o, const Cell& cell) { json::write_u64(o, cell.index); });
    }
    json::write_list(object.key("values"), cells,
                     [](std::string& o, const Cell& cell) { json::write_optional_string(o, cell.value); });
    // All statuses form one JSON string of single letters, so Ok, Multi, Blank give "omb". The
    // letters are plain ASCII and need no escaping.
    std::string& statuses = object.key("statuses");
    statuses += '"';
    for (const Cell& cell : cells) statuses += cell_status_letter(cell.status);
    statuses += '"';
}

void write_field_read(std::string& out, const FieldRead& field, CellMeasures measures) {
    json::ObjectWriter object(out);
    json::write_string(object.key("name"), field.name);
    json::write_string(object.key("kind"), field_kind_name(field.kind));
    // The columns form leaves out each cell's scores and region.
    if (measures == CellMeasures::Left) return write_cell_columns(object, field.cells);
    json::write_list(object.key("cells"), field.cells, write_cell);
}

}  // namespace

// Reading from a value always keeps the measures, which from_json relies on.
Result<SheetRead> SheetRead::from_value(const Value& value) { return read_value(value, CellMeasures::Kept); }

Result<SheetRead> SheetRead::read_value(const Value& value, CellMeasures measures) {
    SheetRead sheet;
    const auto read_one_field = [measures](const Value& item) { return read_field_read(item, measures); };
    const json::RecordField fields[] = {
        json::field("threshold", sheet.threshold, json::read_f32),
        json::field("marks_found", sheet.marks_found, json::read_u64),
        json::field_or_default("marks_expected", sheet.marks_expected, json::read_u64),
        json::field_or_default("marks_matched", sheet.marks_matched, json::read_u64),
        json::field("fields", sheet.fields, json::list_of<FieldRead>(read_one_field)),
        json::field("millis", sheet.millis, json::read_u64),
        json::field_or_default("width", sheet.width, json::read_u32),
        json::field_or_default("height", sheet.height, json::read_u32),
    };
    auto status = json::read_record(value, "SheetRead", fields);
    if (!status) return status.error();
    return sheet;
}

Result<SheetRead> SheetRead::from_json(std::string_view text) {
    auto value = json::parse(text);
    if (!value) return value.error();
    return from_value(*value);
}

void SheetRead::write_json(std::string& out, CellMeasures measures) const {
    json::ObjectWriter object(out);
    json::write_f32(object.key("threshold"), threshold);
    json::write_u64(object.key("marks_found"), marks_found);
    json::write_u64(object.key("marks_expected"), marks_expected);
    json::write_u64(object.key("marks_matched"), marks_matched);
    // measures reaches each field, which picks between cell objects and columns.
    json::write_list(object.key("fields"), fields,
                     [measures](std::string& o, const FieldRead& field) { write_field_read(o, field, measures); });
    json::write_u64(object.key("millis"), millis);
    json::write_u64(object.key("width"), width);
    json::write_u64(object.key("height"), height);
}

std::string SheetRead::to_json() const {
    std::string out;
    write_json(out);
    return out;
}

}  // namespace kavrin::omr
