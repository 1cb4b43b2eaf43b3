#include "common/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <system_error>

namespace kavrin {

namespace fs = std::filesystem;

namespace {

// Whether the entry `name` of the open folder is a symbolic link.
bool is_link_at(int folder_fd, const fs::path& name) {
    struct stat info {};
    return ::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// Room added when a file turns out longer than its size said.
constexpr std::size_t kGrowthBytes = 1 << 20;

}  // namespace

std::string system_error_text(int code) {
    // The reason read_whole_file gives for a file beyond its bound.
    if (code == EFBIG) return "dosya çok büyük";
    if (code == kNotRegularFile) return "düzenli bir dosya değil";
    return std::generic_category().message(code);
}

Error file_error(const std::filesystem::path& path, int code) {
    return Error(path.string() + ": " + system_error_text(code));
}

FileBytes read_whole_file(const std::filesystem::path& path, std::size_t max_bytes, LastLink last_link) {
    FileBytes file;
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (last_link == LastLink::Refuse ? O_NOFOLLOW : 0);
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    struct stat info {};
    int refusal = ::fstat(fd, &info) != 0 ? errno : 0;
    if (refusal == 0 && S_ISDIR(info.st_mode)) refusal = EISDIR;
    else if (refusal == 0 && !S_ISREG(info.st_mode)) refusal = kNotRegularFile;
    else if (refusal == 0 && static_cast<std::uintmax_t>(info.st_size) > max_bytes) refusal = EFBIG;
    if (refusal != 0) {
        ::close(fd);
        file.error = refusal;
        return file;
    }
    // Read straight into the result; one byte more than the size shows a file
    // that grew, and a file that grows while it is read is held to the same bound.
    std::string& bytes = file.bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t used = 0;
    while (file.error == 0) {
        if (used == bytes.size()) {
            if (used > max_bytes) {
                file.error = EFBIG;
                break;
            }
            bytes.resize(std::min(used * 2 + kGrowthBytes, max_bytes + 1));
        }
        const ssize_t n = ::read(fd, bytes.data() + used, bytes.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) file.error = errno;
        if (n <= 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (file.error == 0 && used > max_bytes) file.error = EFBIG;
    if (file.error != 0) used = 0;
    bytes.resize(used);
    return file;
}

Status write_file_in_place(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) return Error(system_error_text(errno));
    if (const int code = system_file_ops().write_all(fd, bytes)) {
        ::close(fd);
        return Error(system_error_text(code));
    }
    if (::close(fd) != 0) return Error(system_error_text(errno));
    return ok_status();
}

namespace {

// Closes a descriptor on every way out.
struct FolderHandle {
    int fd = -1;
    ~FolderHandle() {
        if (fd >= 0) ::close(fd);
    }
};

enum class Missing { Pass, Create };

int walk_folders_beneath(const fs::path& base, const fs::path& folder, Missing missing) {
    const fs::path relative = folder.lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..") return EINVAL;
    FolderHandle current{::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (current.fd < 0) return errno;
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(current.fd, part.c_str(), kFolderFlags);
        if (next < 0 && errno == ENOENT) {
            if (missing == Missing::Pass) return 0;
            // mkdirat does not follow a link in the last place: a link there is EEXIST, then ELOOP below.
            if (::mkdirat(current.fd, part.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return errno;
            next = ::openat(current.fd, part.c_str(), kFolderFlags);
        }
        if (next < 0) return errno == ENOTDIR && is_link_at(current.fd, part) ? ELOOP : errno;
        ::close(current.fd);
        current.fd = next;
    }
    return 0;
}

bool canonical_form(const fs::path& path, fs::path& out) {
    if (path.empty()) return false;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return false;
    out = fs::weakly_canonical(absolute, ec);
    return !ec;
}

}  // namespace

int check_folders_beneath(const fs::path& base, const fs::path& folder) {
    if (base == folder) return 0;
    return walk_folders_beneath(base, folder, Missing::Pass);
}

int create_private_folders_beneath(const fs::path& base, const fs::path& folder) {
    if (const int code = create_private_folders(base)) return code;
    if (base == folder) return 0;
    return walk_folders_beneath(base, folder, Missing::Create);
}

bool path_inside(const fs::path& folder, const fs::path& path) {
    fs::path canonical_folder;
    fs::path canonical_path;
    if (!canonical_form(folder, canonical_folder) || !canonical_form(path, canonical_path)) return false;
    auto inner = canonical_path.begin();
    for (const auto& component : canonical_folder) {
        // A trailing separator leaves an empty last component; it names nothing.
        if (component.empty()) continue;
        if (inner == canonical_path.end() || *inner != component) return false;
        ++inner;
    }
    return true;
}

}  // namespace kavrin
