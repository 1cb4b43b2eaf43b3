/*
 * Takes an exclusive non-blocking flock on the data folder's own descriptor and keeps that
 * descriptor in a move-only DataFolderLock. Closing the descriptor, on destruction or when a lock
 * is moved over it, releases the flock. take reports every failure as RefusedDataFolder, whose
 * flag is true only when the lock is already held.
 */
#include "platform/data_folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/atomic_file.hpp"
#include "common/files.hpp"

namespace kavrin::platform {

namespace fs = std::filesystem;

std::string already_running_text(const fs::path& folder) {
    return "Kavrin bu veri klasöründe zaten çalışıyor: " + folder.string();
}

DataFolderLock::DataFolderLock(DataFolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

DataFolderLock& DataFolderLock::operator=(DataFolderLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // The source is left at -1, so its destructor closes nothing and the moved lock stays
        // held.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

DataFolderLock::~DataFolderLock() {
    if (fd_ >= 0) ::close(fd_);
}

std::variant<DataFolderLock, shell::RefusedDataFolder> DataFolderLock::take(const fs::path& folder) {
    const auto unusable = [&folder](int code, std::string_view what) {
        return shell::RefusedDataFolder{
            false, Error(folder.string() + ": " + system_error_text(code)).context(what)};
    };
    if (const int code = create_private_folders(folder)) return unusable(code, "veri klasörü oluşturulamadı");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return unusable(errno, "veri klasörü açılamadı");
    // Wrapped at once so every return below closes the descriptor, except the one that returns the
    // lock.
    DataFolderLock lock(fd);
    // LOCK_NB turns a held lock into EWOULDBLOCK instead of a wait; a signal (EINTR) just retries.
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return shell::RefusedDataFolder{true, Error(already_running_text(folder))};
        return unusable(errno, "veri klasörü kilitlenemedi");
    }
    return lock;
}

}  // namespace kavrin::platform
