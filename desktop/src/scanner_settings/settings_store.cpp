/*
 * Keeps the scanner settings in memory behind a mutex and rewrites the settings file after each
 * change. open reads the file once and falls back to default Settings on any read or parse
 * failure. The accessors return copies taken under the lock. Each mutating method changes
 * settings_ and calls save_settings while it still holds the lock.
 */
#include "scanner_settings/settings_store.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include "common/files.hpp"

namespace kavrin::scanner_settings {

namespace fs = std::filesystem;

namespace {

Settings read_settings_file(const fs::path& path) {
    const FileBytes file = read_whole_file(path);
    // Any read error, including a missing file, gives the defaults.
    if (file.error != 0) return {};
    auto settings = settings_from_json(file.bytes);
    // Text that does not read as settings also gives the whole default record, not a partial one.
    return settings ? std::move(settings).value() : Settings{};
}

}  // namespace

std::shared_ptr<SettingsStore> SettingsStore::open(fs::path path, FileOps& ops) {
    Settings settings = read_settings_file(path);
    return std::make_shared<SettingsStore>(std::move(path), std::move(settings), ops);
}

SettingsStore::SettingsStore(fs::path path, Settings settings, FileOps& ops)
    : path_(std::move(path)), ops_(ops), settings_(std::move(settings)) {}

Settings SettingsStore::settings() const {
    std::lock_guard guard(mutex_);
    return settings_;
}

std::vector<std::string> SettingsStore::known_hosts() const {
    std::lock_guard guard(mutex_);
    return settings_.known_hosts;
}

std::optional<scanner::ScannerInfo> SettingsStore::default_scanner() const {
    std::lock_guard guard(mutex_);
    return settings_.default_scanner;
}

void SettingsStore::note_scanners(std::span<const scanner::ScannerInfo> scanners) {
    std::lock_guard guard(mutex_);
    auto& hosts = settings_.known_hosts;
    for (const scanner::ScannerInfo& scanner : scanners) {
        // Local devices are reached through the system, never by host.
        if (scanner.backend == scanner::Backend::Wia) continue;
        // Comparison is by exact string, so two scanners with the same host add that host once,
        // with one save.
        if (std::find(hosts.begin(), hosts.end(), scanner.host) != hosts.end()) continue;
        hosts.push_back(scanner.host);
        // Saves once for each host added; a list with no new host causes no save.
        save_settings();
    }
}

void SettingsStore::set_last_scanner(std::string id) {
    std::lock_guard guard(mutex_);
    settings_.last_scanner = std::move(id);
    save_settings();
}

void SettingsStore::choose_default(const scanner::ScannerInfo& scanner) {
    std::lock_guard guard(mutex_);
    settings_.last_scanner = scanner.id;
    settings_.default_scanner = scanner;
    save_settings();
}

void SettingsStore::save_settings() const {
    // The parent folder is created before every save, and a failure here is ignored; the write
    // then fails too and the change stays in memory.
    if (path_.has_parent_path()) (void)create_private_folders(path_.parent_path());
    // A failed write leaves the previous file whole; the change waits in memory.
    (void)write_file_atomic(path_, settings_to_pretty_json(settings_), ops_);
}

SettingsStoreHandle load_settings(const fs::path& data_dir, FileOps& ops) {
    return SettingsStore::open(data_dir / kSettingsFileName, ops);
}

}  // namespace kavrin::scanner_settings
