#include "scanner_settings/scanner_commands.hpp"

#include <span>

#include "common/utf8.hpp"
#include "scanner/discovery.hpp"
#include "scanner/host_probe.hpp"
#include "scanner/protocol.hpp"
#include "scanner/usb_devices.hpp"

namespace kavrin::scanner_settings {

Result<std::string> list_scanners(SettingsStore& store, bool sweep) {
    const std::vector<scanner::ScannerInfo> found = scanner::discover(store.known_hosts(), sweep);
    store.note_scanners(found);
    std::string out = "[";
    for (const scanner::ScannerInfo& scanner : found) {
        if (out.size() > 1) out += ',';
        scanner::write_scanner_info(out, scanner);
    }
    return out + "]";
}

Result<std::string> scanner_status(const scanner::ScannerInfo& scanner) {
    auto status = scanner::fetch_status(scanner);
    if (!status) return std::move(status).error();
    std::string out;
    scanner::write_scanner_status(out, *status);
    return out;
}

Result<std::string> add_scanner(SettingsStore& store, const std::string& typed_host) {
    auto found = scanner::probe_host(trim_unicode_white_space(typed_host));
    if (!found) return Error(scanner::add_scanner_failure(typed_host, found.error()));
    store.note_scanners(std::span(&*found, 1));
    return scanner::scanner_to_json(*found);
}

Result<std::string> usb_devices() {
    return scanner::usb_devices_json(scanner::classify_usb_devices(scanner::usb_inventory(scanner::kUsbDevicesRoot, scanner::sane_hardware_database())));
}

}  // namespace kavrin::scanner_settings
