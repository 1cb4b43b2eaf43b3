/*
 * Replaces the running process with a fresh run of its own executable. Stdio is flushed first, and
 * every descriptor above 2 is marked close-on-exec, so the new image keeps only the standard
 * streams.
 */
#include "platform/restart.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace kavrin::platform {

void restart_process(const std::vector<std::string>& arguments) {
    std::fflush(nullptr);
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        const int own = ::dirfd(fds);
        while (const dirent* entry = ::readdir(fds)) {
            const int fd = std::atoi(entry->d_name);
            // The directory's own descriptor is skipped because closedir closes it; "." and ".."
            // parse as 0 and are skipped too.
            if (fd > 2 && fd != own) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        ::closedir(fds);
    }
    // execv returns only when it fails, and then this function simply returns.
    std::vector<std::string> words = arguments;
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv("/proc/self/exe", argv.data());
}

}  // namespace kavrin::platform
