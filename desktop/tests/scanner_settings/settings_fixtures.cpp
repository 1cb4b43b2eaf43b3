#include "settings_fixtures.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <utility>

namespace kavrin::scanner_settings::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kavrin-settings-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
}

TempDir::~TempDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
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
}

std::vector<std::string> file_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

scanner::ScannerInfo escl_scanner(std::string id, std::string host) {
    scanner::ScannerInfo info;
    info.id = std::move(id);
    info.name = "Ofis Tarayıcısı \"A4\"";
    info.host = std::move(host);
    info.port = 8080;
    info.root = "eSCL";
    info.has_adf = true;
    info.duplex = true;
    info.feeder_capacity = 50;
    info.resolutions = {150, 300, 600};
    info.serial = "SN-0042";
    info.backend = "escl";
    return info;
}

scanner::ScannerInfo plain_scanner(std::string id, std::string host, std::string backend) {
    scanner::ScannerInfo info;
    info.id = std::move(id);
    info.name = "Tarayıcı";
    info.host = std::move(host);
    info.port = 80;
    info.root = "";
    info.backend = std::move(backend);
    return info;
}

int CountingOps::create_exclusive(const fs::path& path, int& fd) {
    const int now = ++under_way;
    int most = most_under_way.load();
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
