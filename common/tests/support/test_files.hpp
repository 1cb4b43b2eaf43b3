#pragma once
// What tests that work on real files share: a temporary folder removed with
// its content, and whole-file reads and writes.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::test {

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "kavrin-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);
// File names in a folder, sorted.
std::vector<std::string> file_names(const std::filesystem::path& folder);

}  // namespace kavrin::test
