/*
 * Thin bodies of the default-scanner commands over SettingsStore; setting a default first notes
 * the scanner's host, then makes it the default and the last scanner.
 */
#include "scanner_settings/settings_commands.hpp"

namespace kavrin::scanner_settings {

std::optional<scanner::ScannerInfo> get_default_scanner(const SettingsStore& store) { return store.default_scanner(); }

void set_default_scanner(SettingsStore& store, const scanner::ScannerInfo& scanner) {
    store.note_scanners(std::span(&scanner, 1));
    store.choose_default(scanner);
}

}  // namespace kavrin::scanner_settings
