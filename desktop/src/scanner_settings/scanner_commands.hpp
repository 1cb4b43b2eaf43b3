#pragma once
// The blocking bodies of the scanner dialog's commands. Each runs on a worker
// of the blocking pool and gives the records of the reply, or the error text
// the page shows. The network scanners found are remembered through
// the settings store (WIA devices never are).

#include <string>
#include <vector>

#include "common/error.hpp"
#include "scanner/records.hpp"
#include "scanner/usb_devices.hpp"
#include "scanner_settings/settings_store.hpp"

namespace kavrin::scanner_settings {

// Discovery with the remembered hosts (a copy taken under the settings
// mutex) and the sweep when asked; the network scanners found are
// remembered, and the list is replied (empty when nothing was found).
Result<std::vector<scanner::ScannerInfo>> list_scanners(SettingsStore& store, bool sweep);

// The scanner's status. Nothing is stored.
Result<scanner::ScannerStatusInfo> scanner_status(const scanner::ScannerInfo& scanner);

// Probes the host as typed without the white space around it; the record
// found is remembered and replied; when nothing answers, the message names
// the host exactly as typed.
Result<scanner::ScannerInfo> add_scanner(SettingsStore& store, const std::string& typed_host);

// The USB imaging and printing devices, classified.
std::vector<scanner::UsbDevice> usb_devices();

}  // namespace kavrin::scanner_settings
