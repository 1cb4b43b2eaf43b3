#include "tool/template_build.hpp"

#include <utility>

#include "common/json_read.hpp"
#include "common/json_write.hpp"

namespace kavrin::tool {

namespace {

constexpr std::string_view kNoBlankForm = "Önce boş formu açın ya da taratın.";

Result<omr::FieldSpec> read_field_spec(const json::Value& value) {
    static constexpr json::FieldSpec kFields[] = {{"name"}, {"kind"},   {"rect"},
                                                  {"rows"}, {"cols"},   {"values"},
                                                  {"first_question", true}};
    omr::FieldSpec field;
    auto status = json::read_record(value, "FieldSpec", kFields, [&](std::size_t i, const json::Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(field.name, json::read_string(v)); break;
            case 1: KAVRIN_ASSIGN(field.kind, omr::read_field_kind(v)); break;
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

std::string write_build_result(const omr::FieldsBuild& built) {
    std::string out;
    {
        json::ObjectWriter object(out);
        json::write_list(object.key("fields"), built.template_.fields, [](std::string& o, const omr::Field& field) {
            json::ObjectWriter preview(o);
            json::write_string(preview.key("name"), field.name);
            json::write_list(preview.key("bubbles"), field.bubbles, [](std::string& p, const omr::Bubble& bubble) {
                const float centre[] = {bubble.x, bubble.y};
                json::write_list(p, centre, json::write_f32);
            });
        });
        json::write_list(object.key("errors"), built.errors, [](std::string& o, const omr::FieldError& error) {
            json::ObjectWriter entry(o);
            json::write_string(entry.key("name"), error.name);
            json::write_string(entry.key("error"), error.error);
        });
        json::write_f32(object.key("radius"), built.template_.radius);
    }
    return out;
}

}  // namespace

Result<omr::FormSpec> read_form_spec(const json::Value& value) {
    static constexpr json::FieldSpec kFields[] = {{"id"}, {"name"}, {"fields"}};
    omr::FormSpec spec;
    auto status = json::read_record(value, "FormSpec", kFields, [&](std::size_t i, const json::Value& v) -> Status {
        switch (i) {
            case 0: KAVRIN_ASSIGN(spec.id, json::read_string(v)); break;
            case 1: KAVRIN_ASSIGN(spec.name, json::read_string(v)); break;
            default: KAVRIN_ASSIGN(spec.fields, json::read_list<omr::FieldSpec>(v, read_field_spec)); break;
        }
        return ok_status();
    });
    if (!status) return status.error();
    return spec;
}

Result<std::string> build_template(ToolSlot& slot, const omr::FormSpec& spec) {
    omr::FieldsBuild built;
    std::optional<omr::Template> replaced;
    {
        const std::lock_guard guard(slot.lock);
        ToolState& state = slot.state;
        if (!state.image || !state.blank) return Error(std::string(kNoBlankForm));
        built = omr::build_fields(spec, *state.blank, state.image->view());
        replaced = std::exchange(state.template_, built.template_);
    }
    return write_build_result(built);
}

}  // namespace kavrin::tool
