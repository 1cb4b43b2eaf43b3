#include "tool/template_build.hpp"

#include <utility>

namespace kavrin::tool {

namespace {

constexpr std::string_view kNoBlankForm = "Önce boş formu açın ya da taratın.";

}  // namespace

// Builds the fields on the analysed page under the slot lock, stores a copy of the result's
// template and returns the whole build.
Result<omr::FieldsBuild> build_template(ToolSlot& slot, const omr::FormSpec& definition) {
    omr::FieldsBuild built;
    std::optional<omr::Template> replaced;
    {
        const std::lock_guard guard(slot.lock);
        ToolState& state = slot.state;
        if (!state.image || !state.blank) return Error(kNoBlankForm);
        built = omr::build_fields(definition, *state.blank, state.image->view());
        // The old template leaves in replaced and is destroyed only after the lock is released.
        replaced = std::exchange(state.template_, built.template_);
    }
    return built;
}

}  // namespace kavrin::tool
