#include "tool/tool_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "common/atomic_file.hpp"
#include "common/files.hpp"

namespace kavrin::tool {

namespace fs = std::filesystem;

namespace {

// Later milliseconds tried when the name of this one is taken: far more than
// analyses that could ever finish together, yet a bound on the loop.
constexpr int kNameAttempts = 1000;
// The data folder is private to the user: students' names lie in it.
constexpr mode_t kFileMode = 0600;

}  // namespace

Result<fs::path> tool_dir(const fs::path& data_dir) {
    const fs::path dir = data_dir / kToolFolder;
    if (const int code = create_private_folders_beneath(data_dir, dir)) return Error(system_error_text(code));
    return dir;
}

std::string stamped_name(std::string_view prefix, std::uint64_t millis) {
    return std::string(prefix) + std::to_string(millis) + ".jpg";
}

std::uint64_t now_millis() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

Result<fs::path> write_stamped_file(const fs::path& dir, std::string_view prefix, std::string_view bytes) {
    const std::uint64_t first = now_millis();
    int code = EEXIST;
    for (int attempt = 0; attempt < kNameAttempts && code == EEXIST; ++attempt) {
        const fs::path path = dir / stamped_name(prefix, first + static_cast<std::uint64_t>(attempt));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (fd < 0) {
            code = errno;
            continue;
        }
        code = system_file_ops().write_all(fd, bytes);
        if (::close(fd) != 0 && code == 0) code = errno;
        if (code == 0) return path;
        ::unlink(path.c_str());
    }
    return Error(system_error_text(code));
}

}  // namespace kavrin::tool
