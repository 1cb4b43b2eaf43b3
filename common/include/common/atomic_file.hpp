#pragma once
// Files that must never be torn are written through here: a temporary file in
// the same folder, flushed to disk, then renamed over the old one. A failure at
// any step leaves the old file whole and removes the temporary file.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace kavrin {

// The file operations the atomic write uses, replaceable in tests so that a
// failure can be injected at each step (tests run as root, where permissions
// cannot make a write fail).
struct FileOps {
    virtual ~FileOps() = default;
    // Each returns 0 on success or an errno value.
    virtual int create_exclusive(const std::filesystem::path& path, int& fd);
    virtual int write_all(int fd, std::string_view bytes);
    virtual int sync(int fd);
    virtual int close(int fd);
    virtual int rename(const std::filesystem::path& from, const std::filesystem::path& to);
    virtual void remove(const std::filesystem::path& path);
    virtual int sync_directory(const std::filesystem::path& dir);
    // Lets the system drop the cached pages of a file already on disk: a
    // hint that frees memory, so nothing to report.
    virtual void forget_cached(int fd);
};

FileOps& system_file_ops();

// The data folder holds students' names and identity numbers: what the
// program creates there is its owner's alone, whatever the umask lets through.
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

// Creates `folder` and its missing parents, each new one private; folders
// already there keep their modes. Returns 0 or the errno of the failed step.
int create_private_folders(const std::filesystem::path& folder);

// Replaces `path` with `bytes` atomically; a new file is private.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes,
                         FileOps& ops = system_file_ops());

// Writes `bytes` to a temporary file in the same folder and renames it to
// `path`, without flushing: a process killed at any point leaves either no
// file or the whole one (a power loss may still lose it). For files that are
// written once and cost too much to flush one by one, like page images.
Status write_file_whole(const std::filesystem::path& path, std::string_view bytes, FileOps& ops = system_file_ops());

// Replaces the user's own file `path` (an export) with `bytes`, never in
// place: a temporary file beside it is written, flushed and renamed over it,
// so that a kill at any point leaves the old file or the new one whole. The
// last link of the path is followed to the file it names, which keeps its
// mode; a new file gets `new_file_mode` under the umask. Only a regular file
// is replaced (anything else is refused with kNotRegularFile, a folder with
// EISDIR) and nothing is opened that could wait. The failure is the reason
// alone (system_error_text).
Status replace_user_file(const std::filesystem::path& path, std::string_view bytes, mode_t new_file_mode);

// A new name for a temporary file of `target`, in its folder, as the writes
// here use: the start-up removes such files that a killed write left.
std::string temporary_file_name(const std::filesystem::path& target);

// Whether `file_name` is the name of a temporary file of write_file_atomic
// or write_file_whole.
bool is_atomic_write_temporary(std::string_view file_name);

// Removes the temporary files that writes interrupted by the end of their
// process left in `root` and its folders down to `depth` levels below it
// (links are not followed). Only for a folder no running process writes to.
// Returns how many were removed.
std::size_t remove_interrupted_writes(const std::filesystem::path& root, int depth);

}  // namespace kavrin
