#include "omr/sheet_read.hpp"

#include "common/json_read.hpp"
#include "common/json_write.hpp"

namespace kavrin::omr {

using json::FieldSpec;
using json::Value;

std::string_view cell_status_name(CellStatus status) {
    switch (status) {
        case CellStatus::Ok: return "ok";
        case CellStatus::Blank: return "blank";
        case CellStatus::Multi: return "multi";
        case CellStatus::Doubtful: return "doubtful";
    }
    return "blank";
}

namespace {

Result<CellStatus> read_cell_status(const Value& value) {
    static constexpr std::string_view kNames[] = {"ok", "blank", "multi", "doubtful"};
    auto index = json::read_variant(value, kNames, /*allow_empty_object=*/false);
    if (!index) return index.error();
    return static_cast<CellStatus>(*index);
}

Result<Cell> read_cell(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"index"}, {"value", true}, {"status"}, {"scores"}, {"region", true}};
    Cell cell;
    auto status = json::read_record(value, "Cell", kFields, [&](std::size_t i, const Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(cell.index, json::read_u64(v)); break;
            case 1:
                if (v.kind == json::Kind::Null) cell.value.reset();
                else KAVRIN_ASSIGN(cell.value, json::read_string(v));
                break;
            case 2: KAVRIN_ASSIGN(cell.status, read_cell_status(v)); break;
            case 3: KAVRIN_ASSIGN(cell.scores, json::read_list<float>(v, json::read_f32)); break;
            default:
                if (v.kind == json::Kind::Null) cell.region.reset();
                else KAVRIN_ASSIGN(cell.region, json::read_f32x4(v));
                break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return cell;
}

Result<FieldRead> read_field_read(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"name"}, {"kind"}, {"cells"}};
    FieldRead field;
    auto status = json::read_record(value, "FieldRead", kFields, [&](std::size_t i, const Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(field.name, json::read_string(v)); break;
            case 1: KAVRIN_ASSIGN(field.kind, read_field_kind(v)); break;
            default: KAVRIN_ASSIGN(field.cells, json::read_list<Cell>(v, read_cell)); break;
        }
        return ok_status();
    });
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

void write_field_read(std::string& out, const FieldRead& field) {
    json::ObjectWriter object(out);
    json::write_string(object.key("name"), field.name);
    json::write_string(object.key("kind"), field_kind_name(field.kind));
    json::write_list(object.key("cells"), field.cells, write_cell);
}

}  // namespace

Result<SheetRead> SheetRead::from_value(const Value& value) {
    static constexpr FieldSpec kFields[] = {{"threshold"}, {"marks_found"}, {"marks_expected", true},
                                            {"marks_matched", true}, {"fields"}, {"millis"},
                                            {"width", true}, {"height", true}};
    SheetRead sheet;
    auto status = json::read_record(value, "SheetRead", kFields, [&](std::size_t i, const Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(sheet.threshold, json::read_f32(v)); break;
            case 1: KAVRIN_ASSIGN(sheet.marks_found, json::read_u64(v)); break;
            case 2: KAVRIN_ASSIGN(sheet.marks_expected, json::read_u64(v)); break;
            case 3: KAVRIN_ASSIGN(sheet.marks_matched, json::read_u64(v)); break;
            case 4: KAVRIN_ASSIGN(sheet.fields, json::read_list<FieldRead>(v, read_field_read)); break;
            case 5: KAVRIN_ASSIGN(sheet.millis, json::read_u64(v)); break;
            case 6: KAVRIN_ASSIGN(sheet.width, json::read_u32(v)); break;
            default: KAVRIN_ASSIGN(sheet.height, json::read_u32(v)); break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return sheet;
}

Result<SheetRead> SheetRead::from_json(std::string_view text) {
    auto value = json::parse(text);
    if (!value) return value.error();
    return from_value(*value);
}

void SheetRead::write_json(std::string& out) const {
    json::ObjectWriter object(out);
    json::write_f32(object.key("threshold"), threshold);
    json::write_u64(object.key("marks_found"), marks_found);
    json::write_u64(object.key("marks_expected"), marks_expected);
    json::write_u64(object.key("marks_matched"), marks_matched);
    json::write_list(object.key("fields"), fields, write_field_read);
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
