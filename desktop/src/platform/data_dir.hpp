#pragma once
// The program's data folder on Linux: $XDG_DATA_HOME (or ~/.local/share when
// it is unset, empty or relative, as the XDG base-directory rules say)
// joined with the application identifier.

#include <filesystem>
#include <string_view>

#include "common/error.hpp"

namespace kavrin::platform {

// Arguments are the values of XDG_DATA_HOME and HOME, null when unset.
Result<std::filesystem::path> default_data_dir(const char* xdg_data_home, const char* home,
                                               std::string_view identifier);

}  // namespace kavrin::platform
