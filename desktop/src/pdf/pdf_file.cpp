/*
 * Gives a PDF file's name for messages and checks, before any PDF library reads it, that the path
 * opens and names a regular file.
 */
#include "pdf/pdf_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/files.hpp"
#include "common/utf8.hpp"

namespace kavrin::pdf {

namespace {

std::string system_text(int code) { return system_error_text(code); }

}  // namespace

std::string display_file_name(const std::filesystem::path& path) {
    return scalars_to_utf8(utf8_to_scalars(path.filename().native()));
}

Status check_regular_file(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Error(system_text(errno));
    struct stat info {};
    const int stat_result = ::fstat(fd, &info);
    // errno is saved before close, which may overwrite it.
    const int stat_error = errno;
    ::close(fd);
    if (stat_result != 0) return Error(system_text(stat_error));
    // A directory is reported with the system's own EISDIR text rather than the generic refusal.
    if (S_ISDIR(info.st_mode)) return Error(system_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return Error("sıradan bir dosya değil");
    return ok_status();
}

}  // namespace kavrin::pdf
