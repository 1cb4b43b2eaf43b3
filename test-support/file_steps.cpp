/*
 * A FileOps layer that notes each step in order and forwards it to the real FileOps. Steps from
 * the kill index on are refused: throwing ones raise Killed, while close and remove go on quietly.
 * An fd-to-path map lets write, sync and close note the file they act on.
 */
#include "file_steps.hpp"

#include <utility>

namespace kavrin::test {

// The kill index counts entries already in steps_, including those added by note(). With kill_at
// 2, after "create" and "write" are noted, the third step is refused. Once killed it stays killed,
// and refused steps are not noted.
bool FileSteps::take(std::string operation, std::filesystem::path path) {
    std::lock_guard guard(lock_);
    if (killed_ || (kill_at_ && steps_.size() == *kill_at_)) {
        killed_ = true;
        return false;
    }
    steps_.push_back({std::move(operation), std::move(path)});
    return true;
}

void FileSteps::take_or_die(std::string operation, std::filesystem::path path) {
    if (!take(std::move(operation), std::move(path))) throw Killed{};
}

void FileSteps::note(std::string operation, std::filesystem::path path) {
    std::lock_guard guard(lock_);
    steps_.push_back({std::move(operation), std::move(path)});
}

std::filesystem::path FileSteps::path_of(int fd) const {
    std::lock_guard guard(lock_);
    const auto found = open_.find(fd);
    return found == open_.end() ? std::filesystem::path() : found->second;
}

// The fd is mapped only when the create succeeded. An fd never mapped gives an empty path in later
// steps.
int FileSteps::create_exclusive(const std::filesystem::path& path, int& fd) {
    take_or_die("create", path);
    const int code = FileOps::create_exclusive(path, fd);
    if (code == 0) {
        std::lock_guard guard(lock_);
        open_[fd] = path;
    }
    return code;
}

int FileSteps::write_all(int fd, std::string_view bytes) {
    take_or_die("write", path_of(fd));
    return FileOps::write_all(fd, bytes);
}

int FileSteps::sync(int fd) {
    take_or_die("sync", path_of(fd));
    return FileOps::sync(fd);
}

// The fd leaves the map before the kill check, and the real close always runs, so no descriptor
// stays open after a kill.
int FileSteps::close(int fd) {
    const std::filesystem::path path = path_of(fd);
    {
        std::lock_guard guard(lock_);
        open_.erase(fd);
    }
    // A killed process's files are closed too; only the step is not noted.
    (void)take("close", path);
    return FileOps::close(fd);
}

// A rename is noted under its new name only.
int FileSteps::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    take_or_die("rename", to);
    return FileOps::rename(from, to);
}

// After the kill the removal is skipped without an exception, since cleanup paths call it.
void FileSteps::remove(const std::filesystem::path& path) {
    if (take("remove", path)) FileOps::remove(path);
}

int FileSteps::sync_directory(const std::filesystem::path& dir) {
    take_or_die("sync-folder", dir);
    return FileOps::sync_directory(dir);
}

std::vector<FileSteps::Step> FileSteps::steps() const {
    std::lock_guard guard(lock_);
    return steps_;
}

bool FileSteps::killed() const {
    std::lock_guard guard(lock_);
    return killed_;
}

}  // namespace kavrin::test
