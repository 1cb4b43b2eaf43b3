/*
 * Resolves the data folder from the two environment values. XDG_DATA_HOME wins, then
 * HOME/.local/share, and it fails when neither is an absolute path.
 */
#include "platform/data_dir.hpp"

namespace kavrin::platform {

Result<std::filesystem::path> default_data_dir(const char* xdg_data_home, const char* home,
                                               std::string_view identifier) {
    namespace fs = std::filesystem;
    // A null or relative value is skipped like an unset one.
    if (xdg_data_home != nullptr && fs::path(xdg_data_home).is_absolute())
        return fs::path(xdg_data_home) / identifier;
    if (home != nullptr && fs::path(home).is_absolute()) return fs::path(home) / ".local" / "share" / identifier;
    return Error("the local application-data folder cannot be resolved: neither XDG_DATA_HOME nor HOME is an absolute path");
}

}  // namespace kavrin::platform
