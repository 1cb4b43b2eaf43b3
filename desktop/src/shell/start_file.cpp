#include "shell/start_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "shell/request_rules.hpp"

namespace kavrin::shell {
namespace {

// A name already taken (a file left by a killed launch, or something planted)
// is passed over; this many tries find a free one among random names.
constexpr int kNameTries = 16;

// The address is made by the program of digits, letters and ":/."; it is
// escaped all the same, so that no text can leave its attribute.
std::string html_attribute(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string random_name() {
    std::random_device source;
    std::uniform_int_distribution<unsigned> digit(0, 15);
    std::string name = "kavrin-" + std::to_string(::getpid()) + "-";
    constexpr int kRandomDigits = 12;
    for (int i = 0; i < kRandomDigits; ++i) name += "0123456789abcdef"[digit(source)];
    return name + "-ac.html";
}

}  // namespace

std::string start_page_html(std::string_view boot_address) {
    const std::string address = html_attribute(boot_address);
    return "<!doctype html><meta charset=\"utf-8\"><meta name=\"referrer\" content=\"no-referrer\">"
           "<meta http-equiv=\"refresh\" content=\"0;url=" + address + "\"><title>Kavrin</title>"
           "<p>Kavrin açılıyor… Açılmazsa <a href=\"" + address + "\">buraya tıklayın</a>.</p>\n";
}

std::string file_url(const std::filesystem::path& path) {
    // The path's "/" stay; every other byte is encoded as an address's path has it.
    std::string url = "file://";
    std::string_view rest = path.native();
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        url += percent_encode(rest.substr(0, slash));
        if (slash == std::string_view::npos) break;
        url += '/';
        rest.remove_prefix(slash + 1);
    }
    return url;
}

std::filesystem::path start_file_folder(const char* runtime_dir, const std::filesystem::path& data_dir) {
    if (runtime_dir != nullptr) {
        const std::filesystem::path folder(runtime_dir);
        if (folder.is_absolute()) return folder;
    }
    return data_dir;
}

Result<StartFile> StartFile::create(const std::filesystem::path& folder, std::string_view boot_address) {
    const std::string page = start_page_html(boot_address);
    int error = EEXIST;
    for (int attempt = 0; attempt < kNameTries && error == EEXIST; ++attempt) {
        std::filesystem::path path = folder / random_name();
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kPrivateFileMode);
        if (fd < 0) {
            error = errno;
            continue;
        }
        // The umask may have taken bits away, never added them; made sure all the same.
        error = ::fchmod(fd, kPrivateFileMode) != 0 ? errno : system_file_ops().write_all(fd, page);
        if (::close(fd) != 0 && error == 0) error = errno;
        if (error == 0) return StartFile(std::move(path));
        ::unlink(path.c_str());
    }
    return file_error(folder, error).context("tarayıcı için açılış dosyası yazılamadı");
}

StartFile::~StartFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
}

}  // namespace kavrin::shell
