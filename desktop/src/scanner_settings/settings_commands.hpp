#pragma once
// The bodies of the commands `get_default_scanner` and `set_default_scanner`:
// each gives the reply as compact JSON text. The `scanner` argument is read by
// the dispatcher before the body runs.

#include <string>

#include "scanner/records.hpp"
#include "scanner_settings/settings_store.hpp"

namespace kavrin::scanner_settings {

// The default scanner as saved (its device is not asked), or "null".
std::string get_default_scanner(const SettingsStore& store);

// Notes the scanner's host, then, in a second hold of the mutex, makes it the
// default and the last scanner. Replies "null".
std::string set_default_scanner(SettingsStore& store, const scanner::ScannerInfo& scanner);

}  // namespace kavrin::scanner_settings
