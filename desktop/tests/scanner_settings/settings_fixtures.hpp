#pragma once
// Fixtures of the settings tests: temporary folders, whole-file helpers,
// scanner records made in code and file operations that count or refuse the
// writes of the settings file.

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "scanner/records.hpp"
#include "test_files.hpp"
#include "test_records.hpp"

namespace kavrin::scanner_settings::test {

using kavrin::test::file_names;
using kavrin::test::read_file;
using kavrin::test::TempDir;
using kavrin::test::escl_scanner;
using kavrin::test::plain_scanner;
using kavrin::test::write_file;

// Counts the files that were put in place and the most writes that were
// under way at one time; while `fail` is set, refuses to put any in place
// (the rename fails, the old file stays whole). Skips flushing to disk, which
// only slows the tests down.
struct CountingOps : FileOps {
    int create_exclusive(const std::filesystem::path& path, int& fd) override;
    int sync(int fd) override;
    int rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
    std::atomic<bool> fail{false};
    std::atomic<int> saves{0};
    std::atomic<int> under_way{0};
    std::atomic<int> most_under_way{0};
};

}  // namespace kavrin::scanner_settings::test
