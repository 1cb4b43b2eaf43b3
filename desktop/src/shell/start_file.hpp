#pragma once
// How the browser finds the page without the boot address ever standing on a
// command line or in an environment, where every user of the machine can read
// it (/proc/*/cmdline): the address goes into a small page file that only the
// user can read, and the browser is opened on that file, which sends it on.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/error.hpp"

namespace kavrin::shell {

// The page that sends the browser on to `boot_address` at once.
std::string start_page_html(std::string_view boot_address);

// "file://" and the absolute path, each byte but letters, digits, "/" and
// "-._~" percent-encoded.
std::string file_url(const std::filesystem::path& path);

// Where the start file goes: the user's private runtime folder
// ($XDG_RUNTIME_DIR, when it is an absolute path), else the data folder,
// which is private too.
std::filesystem::path start_file_folder(const char* runtime_dir, const std::filesystem::path& data_dir);

// The start file of this launch, removed when it goes.
class StartFile {
public:
    // Created new (never over anything already there, links included), the
    // user's alone whatever the umask.
    static Result<StartFile> create(const std::filesystem::path& folder, std::string_view boot_address);
    StartFile(StartFile&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    StartFile& operator=(StartFile&& other) noexcept {
        std::swap(path_, other.path_);
        return *this;
    }
    StartFile(const StartFile&) = delete;
    ~StartFile();

    const std::filesystem::path& path() const { return path_; }

private:
    explicit StartFile(std::filesystem::path path) : path_(std::move(path)) {}
    std::filesystem::path path_;
};

}  // namespace kavrin::shell
