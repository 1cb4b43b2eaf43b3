/*
 * Thin POSIX wrappers for reading and writing files. read_whole_file reads in 64 KiB chunks until
 * end of file. write_file_in_place creates or truncates the target without any sync. Both report
 * errno values, which system_error_text turns into readable text.
 */
#include "jobs/file_io.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/atomic_file.hpp"

namespace kavrin::jobs {

std::string system_error_text(int code) { return std::generic_category().message(code); }

Error file_error(const std::filesystem::path& path, int code) {
    return Error(path.string() + ": " + system_error_text(code));
}

// Interrupted reads are retried. On any other error the bytes are dropped, so the caller gets all
// of the file or only an error.
FileBytes read_whole_file(const std::filesystem::path& path) {
    FileBytes file;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        file.error = errno;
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
        file.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (file.error != 0) file.bytes.clear();
    return file;
}

// A failed write closes the descriptor and reports the write's error. A failed close also counts
// as a failure.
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

}  // namespace kavrin::jobs
