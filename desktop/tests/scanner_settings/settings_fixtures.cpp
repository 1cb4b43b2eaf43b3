/*
 * CountingOps wraps the real file operations: create_exclusive counts a write as begun and raises
 * the highest count seen, and rename ends it and counts a save when it succeeds.
 */
#include "settings_fixtures.hpp"

#include <cerrno>

namespace kavrin::scanner_settings::test {

namespace fs = std::filesystem;

int CountingOps::create_exclusive(const fs::path& path, int& fd) {
    const int now = ++under_way;
    int most = most_under_way.load();
    // Loops until the highest count is at least now; each failed exchange reloads most.
    while (now > most && !most_under_way.compare_exchange_weak(most, now)) {
    }
    return FileOps::create_exclusive(path, fd);
}

int CountingOps::sync(int) { return 0; }

int CountingOps::rename(const fs::path& from, const fs::path& to) {
    --under_way;
    if (fail) return EIO;
    const int code = FileOps::rename(from, to);
    if (code == 0) ++saves;
    return code;
}

}  // namespace kavrin::scanner_settings::test
