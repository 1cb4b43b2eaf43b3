#include "tool/template_build.hpp"

#include <utility>

#include "common/json_write.hpp"

namespace kavrin::tool {

namespace {

constexpr std::string_view kNoBlankForm = "Önce boş formu açın ya da taratın.";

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

Result<std::string> build_template(ToolSlot& slot, const omr::FormSpec& definition) {
    omr::FieldsBuild built;
    std::optional<omr::Template> replaced;
    {
        const std::lock_guard guard(slot.lock);
        ToolState& state = slot.state;
        if (!state.image || !state.blank) return Error(kNoBlankForm);
        built = omr::build_fields(definition, *state.blank, state.image->view());
        replaced = std::exchange(state.template_, built.template_);
    }
    return write_build_result(built);
}

}  // namespace kavrin::tool
