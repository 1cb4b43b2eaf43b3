// Reading the template tool's field definitions: each record takes its
// members in any order or as an array, skips unknown members and refuses
// repeated ones, like every record the program reads.

#include "common/json_read.hpp"
#include "omr/template_fields.hpp"

namespace kavrin::omr {

namespace {

Result<FieldSpec> read_field_spec(const json::Value& value) {
    static constexpr json::FieldSpec kFields[] = {{"name"}, {"kind"},   {"rect"},
                                                  {"rows"}, {"cols"},   {"values"},
                                                  {"first_question", true}};
    FieldSpec field;
    auto status = json::read_record(value, "FieldSpec", kFields, [&](std::size_t i, const json::Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(field.name, json::read_string(v)); break;
            case 1: KAVRIN_ASSIGN(field.kind, read_field_kind(v)); break;
            case 2: KAVRIN_ASSIGN(field.rect, json::read_f32x4(v)); break;
            case 3: KAVRIN_ASSIGN(field.rows, json::read_u64(v)); break;
            case 4: KAVRIN_ASSIGN(field.cols, json::read_u64(v)); break;
            case 5: KAVRIN_ASSIGN(field.values, json::read_list<std::string>(v, json::read_string)); break;
            default: KAVRIN_ASSIGN(field.first_question, json::read_u64(v)); break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return field;
}

}  // namespace

Result<FormSpec> form_spec_from_value(const json::Value& value) {
    static constexpr json::FieldSpec kFields[] = {{"id"}, {"name"}, {"fields"}};
    FormSpec spec;
    auto status = json::read_record(value, "FormSpec", kFields, [&](std::size_t i, const json::Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(spec.id, json::read_string(v)); break;
            case 1: KAVRIN_ASSIGN(spec.name, json::read_string(v)); break;
            default: KAVRIN_ASSIGN(spec.fields, json::read_list<FieldSpec>(v, read_field_spec)); break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return spec;
}

}  // namespace kavrin::omr
