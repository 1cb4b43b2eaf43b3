#pragma once
// Whether a path that came from the page lies inside a folder of the data
// folder. Both paths are made canonical first (symbolic links, "." and ".."
// resolved as far as the paths exist; the rest normalised as written), then
// compared by whole components, so neither "../" nor a sibling whose name
// merely begins with the folder's name ("123" and "1234") gets through.

#include <filesystem>

namespace kavrin::jobs {

// True when `path` is `folder` or lies below it; false for an empty path or
// one that cannot be made canonical.
bool path_inside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace kavrin::jobs
