#pragma once
// One folder's content for the page's own file dialog: the folder's real
// path, its parent, and its entries (folders first, then by name; names that
// begin with a dot are left out, as file choosers do).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.hpp"

namespace kavrin::shell {

struct FolderEntry {
    std::string name;
    bool dir = false;
    bool operator==(const FolderEntry&) const = default;
};

struct FolderListing {
    std::string path;                   // the folder's real path
    std::optional<std::string> parent;  // none at the root
    std::vector<FolderEntry> entries;
    bool operator==(const FolderListing&) const = default;
};

// Fails with "Klasör açılamadı: {folder}" when `folder` is no folder that can be read.
Result<FolderListing> list_folder(const std::filesystem::path& folder);

}  // namespace kavrin::shell
