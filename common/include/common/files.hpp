#pragma once
// Whole-file reads with a size cap, in-place writes, the operating system's
// reason for a failed file step, and whether a path lies inside a folder.
// Files that must not be torn are written with write_file_atomic instead;
// in-place writes serve the user's own export files.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "common/error.hpp"

namespace kavrin {

// The largest file the program reads back of those it writes itself (job
// files, page records, answer keys, settings): far beyond the largest it
// writes (the job file of a job of 10,000 pages is about 1 MB), and small
// enough that a file grown by mistake or on purpose cannot take the memory.
inline constexpr std::size_t kMaxReadBackBytes = 16u * 1024u * 1024u;

// The failure of a read of a file that is neither a regular file nor a
// folder (a named pipe would block the reader until some writer appears, a
// device such as /dev/zero never ends). Outside the range of errno values.
inline constexpr int kNotRegularFile = -1;

struct FileBytes {
    std::string bytes;
    // errno of the failed step, 0 when read: EISDIR for a folder,
    // kNotRegularFile for another file that is not a regular one, EFBIG for
    // one beyond the bound, ELOOP for a link not followed.
    int error = 0;
};

// Whether the last component of the path may be a symbolic link. A path that
// was checked already (made canonical and found inside a folder) is read
// without following one, so that a link put in its place meanwhile is refused.
enum class LastLink { Follow, Refuse };

// Reads a whole regular file of at most `max_bytes`; a larger one is not
// read. Files are never locked, so writers may replace them meanwhile. The
// file is opened without waiting and without becoming a controlling terminal,
// and checked to be a regular file before any byte is read.
FileBytes read_whole_file(const std::filesystem::path& path, std::size_t max_bytes = kMaxReadBackBytes,
                          LastLink last_link = LastLink::Follow);

// The mode of a file the user exports for others to read (the umask applies).
constexpr mode_t kSharedFileMode = 0644;

// Creates or truncates `path` and writes `bytes`; the failure is the
// operating system's description of it. A new file gets `mode`: private
// unless it is the user's own export outside the data folder.
Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes,
                           mode_t mode = kPrivateFileMode);

// The one place where an errno value becomes the reason the user reads, in
// Turkish ("disk dolu", "izin yok", …); "dosya çok büyük" for EFBIG, the
// refusal of a file beyond read_whole_file's bound, and "düzenli bir dosya
// değil" for kNotRegularFile. A value without a text of its own gives its
// number and the system's words.
std::string system_error_text(int code);

// "{path}: {reason}", the error of a failed file operation.
Error file_error(const std::filesystem::path& path, int code);

// A file the program could not write: "dosya yazılamadı: {path}: {reason}"
// around the reason alone, so that both the outermost message and the
// innermost cause name what went wrong (the path is the file's own name,
// never that of its temporary file).
Error write_failure(const std::filesystem::path& path, int code);

// The folders of the data folder are walked from the data folder itself
// (`base`, which may be reached through links the user made) down to
// `folder`, one component at a time, never through a symbolic link: a link
// planted in place of a folder of the program's would send its reads and
// writes outside. Each returns 0, or the errno of the refused step (ELOOP
// for a link, ENOTDIR for a file in a folder's place). `folder` must be
// `base` or lie below it as written.
//
// Checks the folders that exist; missing ones are no refusal.
int check_folders_beneath(const std::filesystem::path& base, const std::filesystem::path& folder);
// Makes the missing ones, each private, as create_private_folders does.
int create_private_folders_beneath(const std::filesystem::path& base, const std::filesystem::path& folder);

// A descriptor of an open folder, closed when it goes.
class OpenFolder {
public:
    OpenFolder() = default;
    explicit OpenFolder(int fd) : fd_(fd) {}
    ~OpenFolder();
    OpenFolder(OpenFolder&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    int fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// A folder opened beneath the data folder, or the errno of the refused step
// (as check_folders_beneath gives it; ENOENT for a missing one).
struct FolderOpened {
    OpenFolder folder;
    int error = 0;
};

// Opens `folder` as check_folders_beneath walks it, never through a link.
FolderOpened open_folder_beneath(const std::filesystem::path& base, const std::filesystem::path& folder);

// Removes the entry `name` of the open folder and, when it is a folder,
// everything in it, one entry at a time through descriptors: a link is
// removed itself, never followed, so nothing outside the folder is touched
// whatever was planted in it. A missing entry is no failure. Returns 0 or the
// errno of the first step that failed (the removal goes on past it).
int remove_tree_at(int folder_fd, const std::string& name);

// The names of the entries of an open folder ("." and ".." left out); empty
// when it cannot be listed.
std::vector<std::string> folder_entry_names(int folder_fd);

// Whether a path that came from outside lies inside `folder`. Both paths are
// made canonical first (symbolic links, "." and ".." resolved as far as the
// paths exist; the rest normalised as written), then compared by whole
// components, so neither "../" nor a sibling whose name merely begins with
// the folder's name ("123" and "1234") gets through. True when `path` is
// `folder` or lies below it; false for an empty path or one that cannot be
// made canonical.
bool path_inside(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace kavrin
