#include "platform/link_opener.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <thread>

#include "common/files.hpp"

// Passed to posix_spawnp so the opener inherits the program's environment.
extern char** environ;

namespace kavrin::platform {
namespace {

// Schemes with what must follow the colon.
constexpr std::array<std::string_view, 4> kAllowedPrefixes{"http://", "https://", "mailto:", "tel:"};

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        // Only the text is lowered, so the prefixes must already be in lower case, as all of
        // kAllowedPrefixes are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

// Frees a spawn's file actions on every way out.
struct FileActions {
    posix_spawn_file_actions_t actions{};
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

bool url_allowed_characters(std::string_view url) {
    return std::all_of(url.begin(), url.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // Rejects the space, every byte below it and DEL; bytes above 0x7f, as in UTF-8 text,
        // pass.
        return byte > 0x20 && byte != 0x7f;
    });
}

}  // namespace

bool url_allowed(std::string_view url) {
    if (!url_allowed_characters(url)) return false;
    return std::any_of(kAllowedPrefixes.begin(), kAllowedPrefixes.end(), [&](std::string_view prefix) {
        return starts_with_ignoring_case(url, prefix) && url.size() > prefix.size();
    });
}

std::vector<std::string> default_opener() { return {"xdg-open"}; }

namespace {

Status start_opener(std::string_view url, const std::vector<std::string>& opener) {
    if (opener.empty()) return Error("no program to open addresses with");

    // Copied because argv needs mutable char pointers into strings that live until the spawn.
    std::vector<std::string> words = opener;
    words.emplace_back(url);
    std::vector<char*> argv;
    // words is not resized after this point, so these pointers stay valid.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    FileActions files;
    for (int fd : {0, 1, 2})
        posix_spawn_file_actions_addopen(&files.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t child = 0;
    // posix_spawnp searches PATH for argv[0], for example "xdg-open"; it returns an error number
    // instead of setting errno.
    const int failed = posix_spawnp(&child, argv[0], &files.actions, nullptr, argv.data(), environ);
    if (failed != 0) return Error("Adres açılamadı: " + system_error_text(failed));
    // Collects the child's exit so that it does not linger as a zombie.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return ok_status();
}

}  // namespace

Status open_url(std::string_view url, const std::vector<std::string>& opener) {
    if (!url_allowed(url)) return Error("Bu adres açılamaz: " + std::string(url));
    return start_opener(url, opener);
}

Status open_file_url(std::string_view url, const std::vector<std::string>& opener) {
    // Unlike url_allowed, this scheme check is case-sensitive.
    if (!url.starts_with("file:///") || !url_allowed_characters(url)) return Error("Bu adres açılamaz: " + std::string(url));
    return start_opener(url, opener);
}

}  // namespace kavrin::platform
