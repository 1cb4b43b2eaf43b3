/*
 * Temporary folders and whole-file helpers for tests. TempDir creates a unique folder through
 * mkdtemp and removes it with all its content when destroyed, and the free functions read, write
 * and list files.
 */
#include "test_files.hpp"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kavrin::test {

namespace fs = std::filesystem;

TempDir::TempDir(std::string_view name) {
    std::string pattern = (fs::temp_directory_path() / ("kavrin-" + std::string(name) + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX in place and creates the folder; on failure it throws before
    // path_ is set.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Errors are ignored, so the destructor never throws.
    fs::remove_all(path_, ignored);
}

fs::path TempDir::write(const std::string& name, std::string_view bytes) const {
    const fs::path file = path_ / name;
    write_file(file, bytes);
    return file;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void write_file(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> file_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing folder sets ec and yields an empty list.
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace kavrin::test
