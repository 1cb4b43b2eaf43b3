// Reading the template tool's field definitions: each record takes its
// members in any order or as an array, skips unknown members and refuses
// repeated ones, like every record the program reads.

#include "common/json_read.hpp"
#include "omr/template_fields.hpp"

namespace kavrin::omr {

namespace {

Result<FieldSpec> read_field_spec(const json::Value& value) {
    FieldSpec field;
    const json::RecordField fields[] = {
        json::field("name", field.name, json::read_string),
        json::field("kind", field.kind, read_field_kind),
        json::field("rect", field.rect, json::read_f32x4),
        json::field("rows", field.rows, json::read_u64),
        json::field("cols", field.cols, json::read_u64),
        json::field("values", field.values, json::list_of<std::string>(json::read_string)),
        json::field_or_default("first_question", field.first_question, json::read_u64),
    };
    auto status = json::read_record(value, "FieldSpec", fields);
    if (!status) return status.error();
    return field;
}

}  // namespace

Result<FormSpec> form_spec_from_value(const json::Value& value) {
    FormSpec spec;
    const json::RecordField fields[] = {
        json::field("id", spec.id, json::read_string),
        json::field("name", spec.name, json::read_string),
        json::field("fields", spec.fields, json::list_of<FieldSpec>(read_field_spec)),
    };
    auto status = json::read_record(value, "FormSpec", fields);
    if (!status) return status.error();
    return spec;
}

}  // namespace kavrin::omr
