#pragma once
// `tpl_build`: the frames the user drew on the analysed blank form become a
// template, built from scratch on every call and kept in the tool state in
// place of the one before, whatever fields failed. The reply shows the page
// where each built field's bubbles lie and why the others failed.

#include "common/error.hpp"
#include "omr/template_fields.hpp"
#include "tool/tool_state.hpp"

namespace kavrin::tool {

// Builds the template of `definition` on the analysed blank form, stores it and
// returns it with the errors of the fields that failed. Fails with "Önce boş
// formu açın ya da taratın." when no blank form is analysed; the stored
// template stays then.
Result<omr::FieldsBuild> build_template(ToolSlot& slot, const omr::FormSpec& definition);

}  // namespace kavrin::tool
