/*
 * Implements path_inside by making both paths absolute and weakly canonical, then walking the
 * folder's components against the start of the path's; the path passes only when every non-empty
 * folder component matches in order.
 */
#include "jobs/path_check.hpp"

#include <system_error>

namespace kavrin::jobs {

namespace fs = std::filesystem;

namespace {

// False for an empty path or any error the filesystem reports while making the path absolute or
// canonical.
bool canonical_form(const fs::path& path, fs::path& out) {
    if (path.empty()) return false;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return false;
    out = fs::weakly_canonical(absolute, ec);
    return !ec;
}

}  // namespace

bool path_inside(const fs::path& folder, const fs::path& path) {
    fs::path canonical_folder;
    fs::path canonical_path;
    if (!canonical_form(folder, canonical_folder) || !canonical_form(path, canonical_path)) return false;
    auto inner = canonical_path.begin();
    for (const auto& component : canonical_folder) {
        // A trailing separator leaves an empty last component; it names nothing.
        if (component.empty()) continue;
        if (inner == canonical_path.end() || *inner != component) return false;
        ++inner;
    }
    // The folder's components are used up: the path is the folder itself or has more components
    // below it.
    return true;
}

}  // namespace kavrin::jobs
