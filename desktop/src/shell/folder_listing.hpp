#pragma once
// One folder's content for the page's own file dialog: the folder's real
// path, its parent, and its entries (folders first, then by name; names that
// begin with a dot are left out, as file choosers do).

#include <filesystem>
#include <string>

#include "common/error.hpp"

namespace kavrin::shell {

// {"path", "parent" (null at the root), "entries": [{"name", "dir"}]}.
Result<std::string> list_folder_json(const std::filesystem::path& folder);

}  // namespace kavrin::shell
