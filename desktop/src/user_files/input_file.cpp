/*
 * Reads a user-chosen file whole through the shared size-capped reader, gives a folder its own
 * message and turns any other errno into the system's text.
 */
#include "user_files/input_file.hpp"

#include <cerrno>
#include <utility>

#include "common/files.hpp"

namespace kavrin::user_files {

Result<std::string> read_input_file(const std::filesystem::path& path) {
    FileBytes file = read_whole_file(path, kMaxInputFileBytes);
    if (file.error == EISDIR) return Error("bir klasör");
    if (file.error != 0) return Error(system_error_text(file.error));
    return std::move(file.bytes);
}

}  // namespace kavrin::user_files
