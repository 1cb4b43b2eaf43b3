#pragma once
// The blocking bodies of the scanner dialog's commands. Each runs on a worker
// of the blocking pool and gives the records of the reply, or the error text
// the page shows. The network scanners found are remembered through
// the settings store (WIA devices never are).

#include <iostream>
#include <string>
#include <vector>

#include "common/error.hpp"
#include "scanner/discovery.hpp"
#include "scanner/records.hpp"
#include "scanner/usb_devices.hpp"
#include "scanner_settings/settings_store.hpp"

namespace kavrin::scanner_settings {

// Discovery with the remembered hosts (a copy taken under the settings
// mutex) and the sweep when asked; the network scanners found are
// remembered, and the reply is made by listing_reply. `log` takes what the
// reply leaves out.
Result<std::vector<scanner::ScannerInfo>> list_scanners(SettingsStore& store, bool sweep, std::ostream& log = std::cerr);

// The list found (empty when nothing was found and nothing failed). A local
// listing that did not answer fails the command with its text when nothing
// else was found; beside other scanners it is written to `log`.
Result<std::vector<scanner::ScannerInfo>> listing_reply(scanner::Discovery discovery, std::ostream& log);

// The scanner's status. Nothing is stored.
Result<scanner::ScannerStatusInfo> scanner_status(const scanner::ScannerInfo& scanner);

// Probes the host as typed without the white space around it; the record
// found is remembered and replied; when nothing answers, the message names
// the host exactly as typed.
Result<scanner::ScannerInfo> add_scanner(SettingsStore& store, const std::string& typed_host);

// The USB imaging and printing devices, classified.
std::vector<scanner::UsbDevice> usb_devices();

}  // namespace kavrin::scanner_settings
