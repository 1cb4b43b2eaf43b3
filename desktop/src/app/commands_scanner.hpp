#pragma once
// The JSON of the scanner dialog's replies, written compact with every member
// in field order. A scanner record is also what the page sends back in the
// `scanner` argument of a scan, a status or a default.

#include <string>
#include <vector>

#include "scanner/records.hpp"
#include "scanner/usb_devices.hpp"

namespace kavrin::app {

void write_scanner(std::string& out, const scanner::ScannerInfo& scanner);
// The compact JSON of one record.
std::string scanner_json(const scanner::ScannerInfo& scanner);
// [scanner, …]
void write_scanners(std::string& out, const std::vector<scanner::ScannerInfo>& scanners);
// The default scanner, or null.
void write_default_scanner(std::string& out, const std::optional<scanner::ScannerInfo>& scanner);
// {"state":…,"adf_state":… or null}
void write_scanner_status(std::string& out, const scanner::ScannerStatusInfo& status);
// [{"name","manufacturer","kind","hardware_id"}, …]
void write_usb_devices(std::string& out, const std::vector<scanner::UsbDevice>& devices);

}  // namespace kavrin::app
