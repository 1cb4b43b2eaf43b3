/*
 * Collects files that a job writes together so that they become durable together. Each file's
 * bytes first go to a temporary file beside its target. A PendingFile written ahead is moved in by
 * adopt, which leaves the PendingFile empty so that it cleans up nothing. The calls run in this
 * order: add or adopt, then flush, then commit for each kept index, then flush_folders. Every File
 * in files_ keeps the first errno of its steps, and each later step checks it before acting.
 */
#include "jobs/durable_writes.hpp"

#include <algorithm>
#include <functional>

namespace kavrin::jobs {

namespace fs = std::filesystem;

// A group dropped before flush still holds open descriptors. Its temporaries that were never
// committed are removed; a committed one now carries its target's name and is left alone.
DurableWrites::~DurableWrites() {
    for (File& file : files_) {
        if (file.fd >= 0) ops_.close(file.fd);
        if (!file.committed && !file.temporary.empty()) ops_.remove(file.temporary);
    }
}

// The temporary goes in the target's folder, so commit only renames within that folder. When the
// exclusive create fails, nothing exists to close or remove. When the write fails, the descriptor
// and file are kept with the error, and the destructor of whoever owns them cleans up.
PendingFile::PendingFile(FileOps& ops, const fs::path& path, std::string_view bytes) : ops_(&ops) {
    temporary_ = path.parent_path() / temporary_file_name(path);
    error_ = ops.create_exclusive(temporary_, fd_);
    if (error_ != 0) {
        fd_ = -1;
        temporary_.clear();  // nothing of it to remove
    } else {
        error_ = ops.write_all(fd_, bytes);
    }
}

// The source is left with no path and fd -1, so its destructor neither closes nor removes
// anything.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : ops_(other.ops_), temporary_(std::move(other.temporary_)), fd_(other.fd_), error_(other.error_) {
    other.temporary_.clear();
    other.fd_ = -1;
}

PendingFile::~PendingFile() {
    if (fd_ >= 0) ops_->close(fd_);
    if (!temporary_.empty()) ops_->remove(temporary_);
}

std::size_t DurableWrites::add(const fs::path& path, std::string_view bytes, AfterFlush after) {
    return adopt(PendingFile(ops_, path, bytes), path, after);
}

// The write's error travels with the file, so failure(index) reports it and commit refuses the
// rename.
std::size_t DurableWrites::adopt(PendingFile&& written, const fs::path& path, AfterFlush after) {
    // The group's entry first: should it not be had, the file stays the caller's to remove.
    File& file = files_.emplace_back();
    file.path = path;
    file.temporary = std::move(written.temporary_);
    file.fd = written.fd_;
    file.error = written.error_;
    file.after = after;
    written.temporary_.clear();
    written.fd_ = -1;
    return files_.size() - 1;
}

// The syncs run in parallel on the flusher threads, and the closes follow one by one after all
// syncs return. A close error is kept only when no earlier step failed, so the first failure wins.
void DurableWrites::flush() {
    // These pointers into files_ stay valid because nothing is added during flush.
    std::vector<File*> open;
    for (File& file : files_)
        if (file.fd >= 0) open.push_back(&file);
    std::vector<std::function<void()>> flushes;
    flushes.reserve(open.size());
    for (File* file : open)
        flushes.emplace_back([this, file] {
            if (file->error == 0) file->error = ops_.sync(file->fd);
            // Only a file on disk: the cache of one that failed is all there is of it.
            if (file->error == 0 && file->after == AfterFlush::ForgetCached) ops_.forget_cached(file->fd);
        });
    flushers_.run(flushes);
    for (File* file : open) {
        const int closed = ops_.close(file->fd);
        file->fd = -1;
        if (file->error == 0) file->error = closed;
    }
}

// A file whose write, sync or close failed is never renamed, and its first error is returned
// again.
int DurableWrites::commit(std::size_t index) {
    File& file = files_[index];
    if (file.error != 0) return file.error;
    file.error = ops_.rename(file.temporary, file.path);
    file.committed = file.error == 0;
    return file.error;
}

// Folders are deduplicated by a linear search. For example, files a/x, a/y and b/z sync a once and
// b once. Only committed files count.
void DurableWrites::flush_folders() {
    std::vector<fs::path> folders;
    for (const File& file : files_)
        if (file.committed && std::find(folders.begin(), folders.end(), file.path.parent_path()) == folders.end())
            folders.push_back(file.path.parent_path());
    // The files are in place already; a folder that cannot be flushed is not reported.
    for (const fs::path& folder : folders) ops_.sync_directory(folder);
}

}  // namespace kavrin::jobs
