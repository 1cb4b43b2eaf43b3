/*
 * Reads a user-chosen file whole into a string, refusing folders, other non-regular files and
 * files over kMaxInputFileBytes. The type and size come from fstat on the already opened
 * descriptor, so they describe the very file that is read. The buffer starts one byte past the
 * reported size and grows if the file proves longer. The size cap is checked before reading and
 * again while growing.
 */
#include "sessions/input_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "common/files.hpp"

namespace kavrin::sessions {

namespace {

constexpr std::string_view kIsFolder = "bir klasör";
constexpr std::string_view kNotRegular = "düzenli bir dosya değil";
constexpr std::string_view kTooLarge = "dosya çok büyük";
// Room added when a file turns out longer than its size said.
constexpr std::size_t kChunkBytes = 1 << 20;

// Owns one descriptor and closes it when destroyed, if it is not negative. Copying is deleted, so
// it is closed only once.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

Result<std::string> read_input_file(const std::filesystem::path& path) {
    // Non-blocking, so that opening a named pipe returns at once.
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) return Error(system_error_text(errno));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return Error(system_error_text(errno));
    if (S_ISDIR(info.st_mode)) return Error(std::string(kIsFolder));
    if (!S_ISREG(info.st_mode)) return Error(std::string(kNotRegular));
    if (static_cast<std::uint64_t>(info.st_size) > kMaxInputFileBytes) return Error(std::string(kTooLarge));

    // Read straight into the result; one byte more than the size shows a file that grew.
    std::string bytes(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == bytes.size()) {
            if (used > kMaxInputFileBytes) return Error(std::string(kTooLarge));
            // Growth stops at cap+1 bytes, so a file longer than the cap fills the buffer and is
            // refused at the next pass. Example: a reported size of 0 gives 1 byte, which then
            // grows to 2 + 1 MiB.
            bytes.resize(std::min<std::size_t>(used * 2 + kChunkBytes, kMaxInputFileBytes + 1));
        }
        const ssize_t n = ::read(file.get(), bytes.data() + used, bytes.size() - used);
        if (n < 0) {
            // A read cut short by a signal is retried, not reported.
            if (errno == EINTR) continue;
            return Error(system_error_text(errno));
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    if (used > kMaxInputFileBytes) return Error(std::string(kTooLarge));
    bytes.resize(used);
    return bytes;
}

}  // namespace kavrin::sessions
