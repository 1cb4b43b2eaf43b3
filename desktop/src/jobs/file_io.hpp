#pragma once
// Whole-file reads and in-place writes with the operating system's reason on
// failure. Files that must not be torn are written with write_file_atomic
// instead; these serve reads and the user's own export files.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/atomic_file.hpp"
#include "common/error.hpp"

namespace kavrin::jobs {

struct FileBytes {
    std::string bytes;
    int error = 0;  // errno of the failed step; 0 when read
};

// Reads a whole file. Files are never locked, so writers may replace them meanwhile.
FileBytes read_whole_file(const std::filesystem::path& path);

// The mode of a file the user exports for others to read (the umask applies).
constexpr mode_t kSharedFileMode = 0644;

// Creates or truncates `path` and writes `bytes`; the failure is the
// operating system's description of it. A new file gets `mode`: private
// unless it is the user's own export outside the data folder.
Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes,
                           mode_t mode = kPrivateFileMode);

// The operating system's description of an errno value.
std::string system_error_text(int code);

// "{path}: {reason}", the error of a failed file operation.
Error file_error(const std::filesystem::path& path, int code);

}  // namespace kavrin::jobs
