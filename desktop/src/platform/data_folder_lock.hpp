#pragma once
// One program per data folder. Two processes on one folder would write the
// same job files, so a start takes an exclusive lock on the folder itself
// (flock on the folder's own descriptor: no lock file is left behind) and
// holds it for the life of the process. The kernel drops the lock with the
// process, whatever ends it, so a stale lock never blocks a later start; the
// descriptor is closed on exec, so a restart of the program takes it anew.

#include <filesystem>
#include <string>
#include <variant>

#include "shell/platform.hpp"

namespace kavrin::platform {

// "Kavrin bu veri klasöründe zaten çalışıyor: {folder}"
std::string already_running_text(const std::filesystem::path& folder);

class DataFolderLock {
public:
    DataFolderLock() = default;
    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    ~DataFolderLock();

    // Creates the folder when it is missing and locks it. Refused as in use
    // with already_running_text when another process holds it, as unusable
    // with the system's reason when the folder cannot be made, opened or locked.
    static std::variant<DataFolderLock, shell::RefusedDataFolder> take(const std::filesystem::path& folder);

private:
    explicit DataFolderLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace kavrin::platform
