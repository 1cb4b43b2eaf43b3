#pragma once
// What tests that work on real files share: a fresh temporary folder removed
// with its content, and whole-file reads and writes.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::test {

// A fresh folder "kavrin-<name>-XXXXXX" below the system's temporary folder,
// unique to this object even when tests run side by side, removed at the end.
class TempDir {
public:
    explicit TempDir(std::string_view name = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // Writes `bytes` to `name` in the folder and returns its path.
    std::filesystem::path write(const std::string& name, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// The whole file; empty when it does not open.
std::string read_file(const std::filesystem::path& path);
// Creates or truncates the file; throws when it cannot be written.
void write_file(const std::filesystem::path& path, std::string_view bytes);
// File names in a folder, sorted.
std::vector<std::string> file_names(const std::filesystem::path& folder);

}  // namespace kavrin::test
