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

// The largest file the program reads back of those it writes itself (job
// files, page records, answer keys, settings): far beyond the largest it
// writes (the job file of a job of 10,000 pages is about 1 MB), and small
// enough that a file grown by mistake or on purpose cannot take the memory.
inline constexpr std::size_t kMaxReadBackBytes = 16u * 1024u * 1024u;

struct FileBytes {
    std::string bytes;
    int error = 0;  // errno of the failed step; 0 when read
};

// Reads a whole file of at most `max_bytes`; a larger one is not read and
// fails with EFBIG. Files are never locked, so writers may replace them meanwhile.
FileBytes read_whole_file(const std::filesystem::path& path, std::size_t max_bytes = kMaxReadBackBytes);

// The mode of a file the user exports for others to read (the umask applies).
constexpr mode_t kSharedFileMode = 0644;

// Creates or truncates `path` and writes `bytes`; the failure is the
// operating system's description of it. A new file gets `mode`: private
// unless it is the user's own export outside the data folder.
Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes,
                           mode_t mode = kPrivateFileMode);

// The operating system's description of an errno value; "dosya çok büyük"
// for EFBIG, the refusal of a file beyond read_whole_file's bound.
std::string system_error_text(int code);

// "{path}: {reason}", the error of a failed file operation.
Error file_error(const std::filesystem::path& path, int code);

}  // namespace kavrin::jobs
