/*
 * The template is copied into the return value before the guard releases the mutex.
 */
#include "tool/tool_state.hpp"

namespace kavrin::tool {

std::optional<omr::Template> built_template(ToolSlot& slot) {
    const std::lock_guard guard(slot.lock);
    return slot.state.template_;
}

}  // namespace kavrin::tool
