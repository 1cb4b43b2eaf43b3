#pragma once
// The scanner settings record and its file `ayarlar.json`: the hosts of the
// network scanners met so far, the scanner last used and the default scanner.
// Written pretty (two spaces per level, one member or element per line, every
// member always present); read strictly, as one object whose members may each
// be absent.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "scanner/records.hpp"

namespace kavrin::scanner_settings {

struct Settings {
    // In the order first met; no two equal (exact comparison); never shrinks.
    std::vector<std::string> known_hosts;
    // The `id` of the scanner last chosen for a scan or as default.
    std::optional<std::string> last_scanner;
    std::optional<scanner::ScannerInfo> default_scanner;

    bool operator==(const Settings&) const = default;
};

// The whole text of `ayarlar.json`, without a line break after the last brace.
std::string settings_to_pretty_json(const Settings& settings);

// Reads the whole text of `ayarlar.json`; only white space may follow the
// object. The error is the reader's message.
Result<Settings> settings_from_json(std::string_view text);

}  // namespace kavrin::scanner_settings
