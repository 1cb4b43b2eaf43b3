#pragma once
// The first step of the template tool: a blank copy of an answer sheet is
// loaded, its timing marks and printed bubbles are found, a copy of the
// analysed page is saved in the tool folder for the page to show, and the
// tool state is replaced by the new page and what was found on it.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "omr/template_fields.hpp"
#include "tool/tool_state.hpp"

namespace kavrin::tool {

struct Ring {
    float x = 0.0f;
    float y = 0.0f;
    float r = 0.0f;
};

// What the page receives: the saved copy and, in its pixels, what was found.
struct BlankAnalysis {
    std::string path;  // the saved copy bos-<ms>.jpg
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float radius = 0.0f;
    std::vector<omr::Mark> marks;
    std::vector<Ring> rings;  // one per printed bubble, in the blank form's order
};

// Loads the page, finds marks and bubbles, saves bos-<ms>.jpg in the tool
// folder of `data_dir` and swaps the result into `slot` (the template built
// before is dropped). Every failure comes before the swap, so a failed
// analysis leaves the state as it was. The error is one text for the page.
Result<BlankAnalysis> analyze_blank(ToolSlot& slot, const std::filesystem::path& data_dir,
                                    const std::filesystem::path& path);

// A scanned blank form: the scanner's JPEG bytes are kept unchanged as
// tarama-<ms>.jpg in the tool folder (created exclusively like every file of
// the tool), then that file is analysed. A failed analysis leaves the file.
Result<BlankAnalysis> analyze_scanned_blank(ToolSlot& slot, const std::filesystem::path& data_dir,
                                            std::span<const std::uint8_t> jpeg);

}  // namespace kavrin::tool
