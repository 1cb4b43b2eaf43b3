#pragma once
// The template tool's working state: the analysed blank page, what was found
// on it, and the template built last from the user's frames. It lives in
// memory only; a restart needs the blank form opened again.
//
// One mutex guards the whole state so that every reader sees it either before
// or after an analysis, never a mixture. The analyses take it only to swap in
// their result; a build holds it for the whole build (a few milliseconds); the
// trial read and the package commands hold it only to copy the template.

#include <mutex>
#include <optional>

#include "common/image.hpp"
#include "omr/form_package.hpp"
#include "omr/template_fields.hpp"

namespace kavrin::tool {

struct ToolState {
    // The page of the last successful analysis and its blank form; set and
    // cleared together.
    std::optional<RgbImage> image;
    std::optional<omr::BlankForm> blank;
    // Absent until the first build and again after every analysis.
    std::optional<omr::Template> template_;
};

struct ToolSlot {
    std::mutex lock;
    ToolState state;
};

// A copy of the template built last, taken under the lock; none before any build.
std::optional<omr::Template> built_template(ToolSlot& slot);

}  // namespace kavrin::tool
