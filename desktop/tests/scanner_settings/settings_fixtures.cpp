#include "settings_fixtures.hpp"

#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <utility>

namespace kavrin::scanner_settings::test {

namespace fs = std::filesystem;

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
    info.backend = scanner::Backend::Escl;
    return info;
}

scanner::ScannerInfo plain_scanner(std::string id, std::string host, std::string backend) {
    scanner::ScannerInfo info;
    info.id = std::move(id);
    info.name = "Tarayıcı";
    info.host = std::move(host);
    info.port = 80;
    info.root = "";
    info.backend = scanner::backend_from_text(backend);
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
