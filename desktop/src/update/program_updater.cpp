/*
 * Gathers what the updater needs for this program: the build's update key, an identifier for the
 * installation kept in the data folder, and the program's own command, so that the installer can
 * start it again. program_updater_settings calls these in turn. It fails only when the identifier
 * can be neither read nor made and saved; a missing key just leaves public_key empty.
 * end_program_for_installer exits at once after the installer has started.
 */
#include "update/program_updater.hpp"

#include <openssl/rand.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "common/atomic_file.hpp"
#include "common/files.hpp"

#ifndef KAVRIN_UPDATE_PUBLIC_KEY
#error "KAVRIN_UPDATE_PUBLIC_KEY must be set by the build (empty for a test build)"
#endif
#ifndef KAVRIN_UPDATE_KEY_FILE
#error "KAVRIN_UPDATE_KEY_FILE must be set by the build (empty for a release build)"
#endif

namespace kavrin::update {

namespace {

// 16 random bytes, written as 32 hex digits.
constexpr std::size_t kInstallIdBytes = 16;
// Small files read back are read only up to this size.
constexpr std::size_t kSmallFileLimit = 4096;

bool is_install_id(std::string_view text) {
    // Only lowercase hex is accepted. A file holding anything else, uppercase digits included, is
    // replaced by a new identifier.
    return text.size() == 2 * kInstallIdBytes &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

// Empty when it cannot be read, is not a regular file or is larger.
std::string read_small_file(const std::filesystem::path& path) {
    return read_whole_file(path, kSmallFileLimit).bytes;
}

}  // namespace

Result<std::string> installation_id(const std::filesystem::path& data_dir) {
    const std::filesystem::path path = data_dir / kInstallIdFile;
    std::string text = read_small_file(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (is_install_id(text)) return text;
    unsigned char bytes[kInstallIdBytes];
    // OpenSSL's RAND_bytes returns 1 on success.
    if (RAND_bytes(bytes, sizeof bytes) != 1) return Error("kurulum kimliği oluşturulamadı");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (const unsigned char byte : bytes) {
        // High nibble first. For example, the byte 0xA7 gives "a7".
        id += kHex[byte >> 4];
        id += kHex[byte & 0x0F];
    }
    // If the new identifier cannot be saved, it is not returned, so the settings fail instead of
    // using an identifier that would change at the next start.
    if (Status written = write_file_atomic(path, id + "\n"); !written)
        return std::move(written).error().context("kurulum kimliği kaydedilemedi");
    return id;
}

Result<std::string> build_update_key() {
    // Both names are set by the build. A non-empty key file path (a test build) takes precedence
    // over the fixed key.
    const std::string_view file = KAVRIN_UPDATE_KEY_FILE;
    if (file.empty()) {
        if (std::string_view(KAVRIN_UPDATE_PUBLIC_KEY).empty()) return Error("bu sürümde güncelleme anahtarı yok");
        return std::string(KAVRIN_UPDATE_PUBLIC_KEY);
    }
    std::string text = read_small_file(std::filesystem::path(file));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (text.empty()) return Error(std::string(file) + " okunamadı").context("güncelleme anahtarı yok");
    return text;
}

std::vector<std::string> program_command() {
    std::vector<std::string> words;
    std::error_code failed;
    // The resolved executable replaces argv[0], so a restart does not depend on PATH or the
    // working directory. If the link cannot be read, the argv[0] the program was started with is
    // kept.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", failed);
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream parts(line);
    // The kernel separates the arguments in this file with NUL bytes.
    for (std::string word; std::getline(parts, word, '\0');) words.push_back(word);
    if (!failed && !words.empty()) words.front() = program.string();
    return words;
}

void end_program_for_installer() {
    // std::_Exit skips stdio flushing, atexit handlers and destructors, so open output streams are
    // flushed by hand first.
    std::fflush(nullptr);
    std::_Exit(0);
}

Result<UpdaterSettings> program_updater_settings(const std::filesystem::path& data_dir, std::string_view version) {
    UpdaterSettings settings;
    settings.vendor = net::vendor_config();
    settings.current_version = std::string(version);
    // Without a key a check still works; the installation then refuses.
    if (Result<std::string> key = build_update_key()) settings.public_key = std::move(key).value();
    Result<std::string> id = installation_id(data_dir);
    if (!id) return std::move(id).error();
    settings.install_id = std::move(id).value();
    // The folder under which a fresh private work folder is made for each download.
    settings.work_parent = data_dir;
    settings.program_command = program_command();
    return settings;
}

}  // namespace kavrin::update
