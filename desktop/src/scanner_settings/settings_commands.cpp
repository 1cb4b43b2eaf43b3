#include "scanner_settings/settings_commands.hpp"

namespace kavrin::scanner_settings {

std::string get_default_scanner(const SettingsStore& store) {
    const auto scanner = store.default_scanner();
    return scanner ? scanner::scanner_to_json(*scanner) : std::string("null");
}

std::string set_default_scanner(SettingsStore& store, const scanner::ScannerInfo& scanner) {
    store.note_scanners(std::span(&scanner, 1));
    store.choose_default(scanner);
    return "null";
}

}  // namespace kavrin::scanner_settings
