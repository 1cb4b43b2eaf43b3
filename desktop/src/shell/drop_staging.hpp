#pragma once
// Files dropped on the page in a browser reach the program as contents, not
// paths (the window's drags carry paths and need none of this). The page
// sends each file in pieces to "plugin:drop|stage"; they are written under
// the staging folder of the data folder, one folder per drop, by base name
// only, up to a size cap, and the import reads them from there. The staging
// folder lives as long as one run of the program: it is emptied when the
// folder is set at start (what a crash left) and removed at the end.
//
//   stage {batch: null | text, name, offset, data: base64}
//     -> {batch, path}: `batch` null opens a new drop; offset 0 starts the
//        file, a later piece must continue exactly where the file ends.

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "shell/call_router.hpp"

namespace kavrin::shell {

// The staging folder's name inside the data folder (beside `taramalar`).
constexpr std::string_view kDropFolderName = "birakilan";
// A dropped file larger than this is refused: an import of scanned pages
// stays far below it, and the data folder's disk is not filled by a drop.
constexpr std::size_t kMaxDroppedFileBytes = std::size_t{512} << 20;

// The base name of a dropped file as the page gives it, or an empty text
// when it names no usable file (empty, ".", "..", control characters).
std::string dropped_base_name(std::string_view name);

class DropStaging : public Service {
public:
    // Sets the staging folder and removes what an earlier run left in it.
    void set_folder(std::filesystem::path folder);
    // Removes the staging folder with everything dropped in this run.
    void remove_all();

    bool handle(std::string_view operation, const json::Value& args, const Responder& responder) override;

private:
    Result<std::string> stage(const json::Value& args);

    std::mutex lock_;
    std::filesystem::path folder_;
    std::set<std::string> batches_;
    unsigned next_batch_ = 1;
};

}  // namespace kavrin::shell
