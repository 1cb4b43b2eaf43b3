#include "common/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace kavrin {

namespace fs = std::filesystem;

std::string system_error_text(int code) {
    // The reason read_whole_file gives for a file beyond its bound.
    if (code == EFBIG) return "dosya çok büyük";
    return std::generic_category().message(code);
}

Error file_error(const std::filesystem::path& path, int code) {
    return Error(path.string() + ": " + system_error_text(code));
}

FileBytes read_whole_file(const std::filesystem::path& path, std::size_t max_bytes) {
    FileBytes file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file.error = errno;
        return file;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0 && static_cast<std::uintmax_t>(info.st_size) > max_bytes) {
        ::close(fd);
        file.error = EFBIG;
        return file;
    }
    // Bytes asked for per read call.
    constexpr std::size_t kChunk = 64 * 1024;
    char buffer[kChunk];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            file.error = errno;
            break;
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same bound.
        if (file.bytes.size() + static_cast<std::size_t>(n) > max_bytes) {
            file.error = EFBIG;
            break;
        }
        file.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (file.error != 0) file.bytes.clear();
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

bool canonical_form(const fs::path& path, fs::path& out) {
    if (path.empty()) return false;
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec) return false;
    out = fs::weakly_canonical(absolute, ec);
    return !ec;
}

}  // namespace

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
