#pragma once
// `tpl_test`: a filled-in sheet read with the template under construction,
// before any package exists. Only that template is used (no installed form,
// no identification, no turn of an upside-down page); nothing is stored but
// the review image deneme-<ms>.jpg in the tool folder.

#include <filesystem>
#include <string>

#include "common/error.hpp"
#include "omr/sheet_read.hpp"
#include "tool/tool_state.hpp"

namespace kavrin::tool {

struct TrialRead {
    omr::SheetRead sheet;
    std::filesystem::path control;  // the review image
};

// Reads the sheet at `path` with a copy of the template built last and draws
// the review image. Fails with "Önce alanları tanımlayıp şablonu
// oluşturun." before any build; every later failure keeps its whole chain of
// causes.
Result<TrialRead> trial_read(ToolSlot& slot, const std::filesystem::path& data_dir,
                               const std::filesystem::path& path);

}  // namespace kavrin::tool
