/*
 * Writes files so that readers see either the old content or the new one. The bytes go to a
 * uniquely named hidden sibling, which is then renamed over the target. FileOps wraps each POSIX
 * call as a step returning its errno, or 0 on success. write_file_atomic and write_file_whole take
 * FileOps as a parameter, so these steps can be replaced; replace_user_file always uses
 * system_file_ops(). Temporaries left behind by an interrupted write are recognised by their name
 * and swept by remove_interrupted_writes.
 */
#include "common/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <system_error>

#include "common/files.hpp"

namespace kavrin {

namespace fs = std::filesystem;

// O_EXCL fails with EEXIST rather than open a file that is already there, so no two writers share
// a temporary.
int FileOps::create_exclusive(const fs::path& path, int& fd) {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kPrivateFileMode);
    return fd < 0 ? errno : 0;
}

// Creates each ancestor in turn and leaves existing ones alone. It returns ENOTDIR when the end of
// the path is not a folder, for example a file that mkdir reported as EEXIST.
int create_private_folders(const fs::path& folder) {
    fs::path prefix;
    for (const fs::path& part : folder) {
        prefix /= part;
        if (part.empty()) continue;  // a trailing separator
        if (::mkdir(prefix.c_str(), kPrivateFolderMode) == 0 || errno == EEXIST) continue;
        return errno;
    }
    std::error_code ec;
    return fs::is_directory(folder, ec) ? 0 : ENOTDIR;
}

// Loops because write may take fewer bytes than asked. An interrupted call is retried; any other
// failure returns its errno with the rest unwritten.
int FileOps::write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

int FileOps::sync(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }
int FileOps::close(int fd) { return ::close(fd) == 0 ? 0 : errno; }

int FileOps::rename(const fs::path& from, const fs::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void FileOps::remove(const fs::path& path) { ::unlink(path.c_str()); }

// An fsync of the folder itself persists its entries, such as a name just renamed into it.
int FileOps::sync_directory(const fs::path& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

void FileOps::forget_cached(int fd) { (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED); }

FileOps& system_file_ops() {
    static FileOps ops;
    return ops;
}

namespace {

// What follows the target's name in a temporary file's name.
constexpr std::string_view kTemporaryMark = ".tmp-";

// Several threads may write siblings of one folder at once: the temporary name
// carries the process id, a counter and random bits so that they never collide.
std::string temporary_name(const fs::path& target) {
    // The counter separates names within one process; the per-thread generator adds 24 random
    // bits.
    static std::atomic<unsigned long> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    return "." + target.filename().string() + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + "-" + std::to_string(random() & 0xffffff);
}

Error io_error(const fs::path& target, int code) { return write_failure(target, code); }

}  // namespace

Status write_file_atomic(const fs::path& path, std::string_view bytes, FileOps& ops) {
    // The temporary sits in the target's own folder so that the rename stays on one file system
    // and replaces the target in one step.
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const fs::path temp = dir / temporary_name(path);

    int fd = -1;
    if (int code = ops.create_exclusive(temp, fd)) return io_error(path, code);

    // `open` tells whether fd still needs closing; after close itself has failed, it is not closed
    // again. The temporary is removed on every failure.
    auto fail = [&](int code, bool open) -> Status {
        if (open) ops.close(fd);
        ops.remove(temp);
        return io_error(path, code);
    };
    if (int code = ops.write_all(fd, bytes)) return fail(code, true);
    // The file is synced before the rename; otherwise a crash could leave the new name on data
    // that never reached the disk.
    if (int code = ops.sync(fd)) return fail(code, true);
    if (int code = ops.close(fd)) return fail(code, false);
    if (int code = ops.rename(temp, path)) return fail(code, false);
    // The rename is durable only once the folder entry is on disk; the new
    // content is already in place, so a failure here is not reported.
    ops.sync_directory(dir);
    return ok_status();
}

// Works like write_file_atomic, but without fsync of the file or its folder, so the content is
// replaced in one step but may not survive a crash. The first failing step's errno is reported.
Status write_file_whole(const fs::path& path, std::string_view bytes, FileOps& ops) {
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const fs::path temp = dir / temporary_name(path);
    // Under the file's name: the temporary name means nothing to a reader.
    const auto failed = [&path](int code) { return write_failure(path, code); };
    int fd = -1;
    if (int code = ops.create_exclusive(temp, fd)) return failed(code);
    int code = ops.write_all(fd, bytes);
    const int closed = ops.close(fd);
    if (code == 0) code = closed;
    if (code == 0) code = ops.rename(temp, path);
    if (code != 0) {
        ops.remove(temp);
        return failed(code);
    }
    return ok_status();
}

Status replace_user_file(const fs::path& path, std::string_view bytes, mode_t new_file_mode) {
    std::error_code ec;
    // Links are resolved first, so the rename replaces the file a link points to rather than the
    // link itself.
    const fs::path target = fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (ec) return Error(system_error_text(ec.value()));
    struct stat existing {};
    // A missing file is created anew, while a folder or other non-regular file is refused before
    // anything is written.
    const bool exists = ::lstat(target.c_str(), &existing) == 0;
    if (!exists && errno != ENOENT) return Error(system_error_text(errno));
    if (exists && S_ISDIR(existing.st_mode)) return Error(system_error_text(EISDIR));
    if (exists && !S_ISREG(existing.st_mode)) return Error(system_error_text(kNotRegularFile));

    const fs::path temp = target.parent_path() / temporary_name(target);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, new_file_mode);
    if (fd < 0) return Error(system_error_text(errno));
    FileOps& ops = system_file_ops();
    int code = exists && ::fchmod(fd, existing.st_mode & 07777) != 0 ? errno : 0;
    if (code == 0) code = ops.write_all(fd, bytes);
    if (code == 0) code = ops.sync(fd);
    const int closed = ops.close(fd);
    if (code == 0) code = closed;
    if (code == 0) code = ops.rename(temp, target);
    if (code != 0) {
        ops.remove(temp);
        return Error(system_error_text(code));
    }
    ops.sync_directory(target.parent_path());
    return ok_status();
}

std::string temporary_file_name(const fs::path& target) { return temporary_name(target); }

bool is_atomic_write_temporary(std::string_view file_name) {
    // ".{name}.tmp-{pid}-{counter}-{random}": three decimal numbers after the mark.
    if (!file_name.starts_with('.')) return false;
    const std::size_t mark = file_name.rfind(kTemporaryMark);
    // mark < 2 leaves no room for a name after the dot, so ".tmp-1-2-3" is refused. rfind uses the
    // last mark, so a name that itself contains ".tmp-" still matches.
    if (mark == std::string_view::npos || mark < 2) return false;
    std::string_view numbers = file_name.substr(mark + kTemporaryMark.size());
    // "1-22-333" passes: three digit runs, each of the first two followed by a hyphen. "1-22" and
    // "1-22-333-4" fail.
    for (int part = 0; part < 3; ++part) {
        const std::size_t digits = numbers.find_first_not_of("0123456789");
        const std::size_t length = digits == std::string_view::npos ? numbers.size() : digits;
        if (length == 0) return false;
        numbers.remove_prefix(length);
        if (part < 2) {
            if (!numbers.starts_with('-')) return false;
            numbers.remove_prefix(1);
        }
    }
    return numbers.empty();
}

// Returns how many temporaries were removed. An error in the walk ends it early, and a file that
// cannot be removed is passed over.
std::size_t remove_interrupted_writes(const fs::path& root, int depth) {
    std::size_t removed = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        // Entries `depth` levels down are not entered. With depth 1, files in root and in its
        // direct subfolders are checked.
        if (it.depth() >= depth) it.disable_recursion_pending();
        std::error_code type_error;
        // is_regular_file follows links, so a link to a file is excluded by is_symlink.
        if (!it->is_regular_file(type_error) || it->is_symlink(type_error)) continue;
        if (!is_atomic_write_temporary(it->path().filename().native())) continue;
        std::error_code remove_error;
        if (fs::remove(it->path(), remove_error)) ++removed;
    }
    return removed;
}

}  // namespace kavrin
