#include "common/files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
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

namespace {

// The reasons a user meets on a file step, in the user's language. EFBIG is
// also read_whole_file's refusal of a file beyond its bound, ELOOP the
// refusal of a link that is not followed.
struct ErrnoText {
    int code;
    std::string_view text;
};
constexpr ErrnoText kErrnoTexts[] = {
    {ENOSPC, "disk dolu"},
    {EDQUOT, "disk kotası doldu"},
    {EACCES, "izin yok"},
    {EPERM, "izin yok"},
    {EROFS, "disk yalnızca okunabilir"},
    {ENOENT, "dosya ya da klasör yok"},
    {EEXIST, "zaten var"},
    {EISDIR, "bir klasör"},
    {ENOTDIR, "yolun bir parçası klasör değil"},
    {ENOTEMPTY, "klasör boş değil"},
    {ELOOP, "sembolik bağlantı izlenmez"},
    {ENAMETOOLONG, "dosya adı çok uzun"},
    {EMFILE, "çok fazla açık dosya"},
    {ENFILE, "çok fazla açık dosya"},
    {EFBIG, "dosya çok büyük"},
    {EIO, "giriş/çıkış hatası"},
    {ENOMEM, "bellek yetmedi"},
    {EBUSY, "dosya kullanımda"},
    {ETXTBSY, "dosya kullanımda"},
    {EXDEV, "başka bir diske taşınamaz"},
    {ENXIO, "aygıt yok"},
    {ENODEV, "aygıt yok"},
    {EINVAL, "geçersiz değer"},
    {EAGAIN, "kaynak geçici olarak kullanılamıyor"},
    {ETIMEDOUT, "zaman aşımı"},
    {kNotRegularFile, "düzenli bir dosya değil"},
};

}  // namespace

std::string system_error_text(int code) {
    for (const ErrnoText& known : kErrnoTexts)
        if (known.code == code) return std::string(known.text);
    // A rare one keeps the system's own words, behind its number.
    return "sistem hatası " + std::to_string(code) + " (" + std::generic_category().message(code) + ")";
}

Error file_error(const std::filesystem::path& path, int code) {
    return Error(path.string() + ": " + system_error_text(code));
}

Error write_failure(const std::filesystem::path& path, int code) {
    const std::string reason = system_error_text(code);
    return Error(reason).context("dosya yazılamadı: " + path.string() + ": " + reason);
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

enum class Missing { Pass, Create, Refuse };

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Walks from `base` down to `folder`; gives the last folder opened in
// `opened` when asked for it.
int walk_folders_beneath(const fs::path& base, const fs::path& folder, Missing missing, OpenFolder* opened = nullptr) {
    const fs::path relative = folder.lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..") return EINVAL;
    FolderHandle current{::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    if (current.fd < 0) return errno;
    for (const fs::path& part : relative) {
        if (part.empty() || part == ".") continue;
        int next = ::openat(current.fd, part.c_str(), kFolderFlags);
        if (next < 0 && errno == ENOENT) {
            if (missing == Missing::Pass) return 0;
            if (missing == Missing::Refuse) return ENOENT;
            // mkdirat does not follow a link in the last place: a link there is EEXIST, then ELOOP below.
            if (::mkdirat(current.fd, part.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST) return errno;
            next = ::openat(current.fd, part.c_str(), kFolderFlags);
        }
        if (next < 0) return errno == ENOTDIR && is_link_at(current.fd, part) ? ELOOP : errno;
        ::close(current.fd);
        current.fd = next;
    }
    if (opened != nullptr) {
        *opened = OpenFolder(current.fd);
        current.fd = -1;
    }
    return 0;
}

// Folders nested deeper than this are not the program's; a removal stops
// there rather than let a planted tree exhaust the stack.
constexpr int kMaxRemovalDepth = 64;

int remove_tree_at(int folder_fd, const std::string& name, int depth) {
    struct stat info {};
    if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : errno;
    if (!S_ISDIR(info.st_mode)) return ::unlinkat(folder_fd, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
    if (depth >= kMaxRemovalDepth) return ELOOP;
    int first = 0;
    {
        // Refuses a link put in the folder's place since it was looked at.
        FolderHandle inner{::openat(folder_fd, name.c_str(), kFolderFlags)};
        if (inner.fd < 0) return errno;
        for (const std::string& entry : folder_entry_names(inner.fd)) {
            const int code = remove_tree_at(inner.fd, entry, depth + 1);
            if (first == 0) first = code;
        }
    }
    if (::unlinkat(folder_fd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT && first == 0) first = errno;
    return first;
}

}  // namespace

OpenFolder::~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FolderOpened open_folder_beneath(const fs::path& base, const fs::path& folder) {
    FolderOpened opened;
    if (base == folder) {
        opened.folder = OpenFolder(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!opened.folder) opened.error = errno;
        return opened;
    }
    opened.error = walk_folders_beneath(base, folder, Missing::Refuse, &opened.folder);
    return opened;
}

int remove_tree_at(int folder_fd, const std::string& name) { return remove_tree_at(folder_fd, name, 0); }

std::vector<std::string> folder_entry_names(int folder_fd) {
    std::vector<std::string> names;
    // A descriptor of its own: closedir closes what fdopendir was given.
    const int own = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (own < 0) return names;
    DIR* listing = ::fdopendir(own);
    if (listing == nullptr) {
        ::close(own);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(listing);
    return names;
}

namespace {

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
