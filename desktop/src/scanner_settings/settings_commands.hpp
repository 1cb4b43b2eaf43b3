#pragma once
// The bodies of the commands `get_default_scanner` and `set_default_scanner`.
// The `scanner` argument is read by the dispatcher before the body runs.

#include <optional>

#include "scanner/records.hpp"
#include "scanner_settings/settings_store.hpp"

namespace kavrin::scanner_settings {

// The default scanner as saved (its device is not asked), if any.
std::optional<scanner::ScannerInfo> get_default_scanner(const SettingsStore& store);

// Notes the scanner's host, then, in a second hold of the mutex, makes it the
// default and the last scanner.
void set_default_scanner(SettingsStore& store, const scanner::ScannerInfo& scanner);

}  // namespace kavrin::scanner_settings
