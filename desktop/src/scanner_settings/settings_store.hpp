#pragma once
// The one SettingsStore of the program: the path of `ayarlar.json` and the
// current settings behind one mutex. Every change is made under the mutex and
// followed, still under it, by a save of the whole record, so two writes of
// the file never overlap. A save that fails keeps the change in memory only;
// the next successful save writes it too. Nothing is reported either way.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/atomic_file.hpp"
#include "scanner/records.hpp"
#include "scanner_settings/settings.hpp"

namespace kavrin::scanner_settings {

inline constexpr std::string_view kSettingsFileName = "ayarlar.json";

class SettingsStore {
public:
    // Reads the settings at `path`. A missing or unreadable file, text that is
    // not UTF-8 or that does not read as settings gives the defaults as a
    // whole, silently; the file is left as it is until the next save.
    static std::shared_ptr<SettingsStore> open(std::filesystem::path path, FileOps& ops = system_file_ops());

    SettingsStore(std::filesystem::path path, Settings settings, FileOps& ops);
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Copies taken under the mutex.
    Settings settings() const;
    std::vector<std::string> known_hosts() const;
    std::optional<scanner::ScannerInfo> default_scanner() const;

    // Remembers the host of every scanner that is not a WIA device and is not
    // known yet, in list order; one save per added host. One hold of the mutex.
    void note_scanners(std::span<const scanner::ScannerInfo> scanners);
    // Makes `id` the last scanner and saves.
    void set_last_scanner(std::string id);
    // Makes the scanner the default and its id the last scanner, and saves;
    // its host is not noted here (see set_default_scanner).
    void choose_default(const scanner::ScannerInfo& scanner);

private:
    // Writes the whole record; the caller holds mutex_.
    void save_settings() const;

    std::filesystem::path path_;
    FileOps& ops_;
    mutable std::mutex mutex_;
    Settings settings_;
};

using SettingsStoreHandle = std::shared_ptr<SettingsStore>;

// The store of `ayarlar.json` directly in the data folder.
SettingsStoreHandle load_settings(const std::filesystem::path& data_dir, FileOps& ops = system_file_ops());

}  // namespace kavrin::scanner_settings
