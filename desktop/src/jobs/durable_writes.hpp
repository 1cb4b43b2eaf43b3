#pragma once
// Files of a job written together and made durable together: each file's
// bytes go to a temporary file beside it, then all of them are flushed side
// by side (the file system commits flushes that meet in one journal commit,
// so a group costs little more than one file), then each file the caller
// keeps is renamed into place, and each folder is flushed once. A file is on
// stable storage under its name, folder entry included, once
// flush_folders() returned; none is ever seen half written.
//
// Temporary files that are not renamed into place are removed when the
// group goes.
//
// A file's bytes may also be written ahead, on any thread (a PendingFile),
// and handed to a group later: the group then only flushes and renames it.
//
// The flushes run on threads kept between groups (side_by_side.hpp).

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "jobs/side_by_side.hpp"

namespace kavrin::jobs {

// The bytes of a file written to a new temporary file in the folder of its
// place, not yet flushed, waiting to be handed to a DurableWrites group.
// Removed when it goes without being handed over.
class PendingFile {
public:
    PendingFile(FileOps& ops, const std::filesystem::path& path, std::string_view bytes);
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

private:
    friend class DurableWrites;
    FileOps* ops_;
    std::filesystem::path temporary_;  // empty: nothing of it on disk (or handed over)
    int fd_ = -1;
    int error_ = 0;
};

// Whether a file's pages stay in the system's cache once it is on disk. A
// page's images are read again one at a time, if ever (the review image when
// its page is opened, the page image when it is read again): an import's
// hundreds of megabytes of them would only push other files out of the
// cache, and the memory they free serves the next pages' writes at once
// instead of memory the system must find anew.
enum class AfterFlush { KeepCached, ForgetCached };

class DurableWrites {
public:
    // Flushes on the threads of `flushers`.
    DurableWrites(FileOps& ops, SideBySide& flushers) : ops_(ops), flushers_(flushers) {}
    ~DurableWrites();
    DurableWrites(const DurableWrites&) = delete;
    DurableWrites& operator=(const DurableWrites&) = delete;

    // Writes `bytes` into a new temporary file beside `path`; gives the
    // file's index in the group.
    std::size_t add(const std::filesystem::path& path, std::string_view bytes,
                    AfterFlush after = AfterFlush::KeepCached);
    // Takes a file written ahead, to be renamed to `path` (in the folder it
    // was written in); gives the file's index in the group.
    std::size_t adopt(PendingFile&& written, const std::filesystem::path& path,
                      AfterFlush after = AfterFlush::KeepCached);
    // Flushes and closes every file added since the last flush.
    void flush();
    // 0, or the errno of the file's first step that failed.
    int failure(std::size_t file) const { return files_[file].error; }
    // Renames a flushed file into place; 0 or the errno of the rename (the
    // temporary file is removed then).
    int commit(std::size_t file);
    // Flushes every folder a file was renamed into, once each.
    void flush_folders();

private:
    struct File {
        std::filesystem::path path;
        std::filesystem::path temporary;
        int fd = -1;
        int error = 0;
        bool committed = false;
        AfterFlush after = AfterFlush::KeepCached;
    };

    FileOps& ops_;
    SideBySide& flushers_;
    std::vector<File> files_;
};

}  // namespace kavrin::jobs
