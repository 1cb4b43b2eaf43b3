/*
 * Runs the scanner dialog's commands: network discovery, status queries, adding a host by hand and
 * listing USB devices. Discovery and adding a host both pass what they find to the SettingsStore,
 * which remembers the hosts of those scanners.
 */
#include "scanner_settings/scanner_commands.hpp"

#include <span>

#include "common/utf8.hpp"
#include "scanner/discovery.hpp"
#include "scanner/host_probe.hpp"
#include "scanner/protocol.hpp"
#include "scanner/usb_devices.hpp"

namespace kavrin::scanner_settings {

Result<std::vector<scanner::ScannerInfo>> list_scanners(SettingsStore& store, bool sweep, std::ostream& log) {
    scanner::Discovery found = scanner::discover(store.known_hosts(), sweep);
    // Scanners are noted before the reply is built, so a found host is remembered even if the
    // reply fails.
    store.note_scanners(found.scanners);
    return listing_reply(std::move(found), log);
}

Result<std::vector<scanner::ScannerInfo>> listing_reply(scanner::Discovery discovery, std::ostream& log) {
    // If the local listing failed and nothing was found, the command fails; if two scanners were
    // found beside the failure, the failure is logged and both are returned.
    if (!discovery.local_failure) return std::move(discovery.scanners);
    if (discovery.scanners.empty()) return Error(*discovery.local_failure);
    log << (*discovery.local_failure + "\n") << std::flush;
    return std::move(discovery.scanners);
}

Result<scanner::ScannerStatusInfo> scanner_status(const scanner::ScannerInfo& scanner) {
    return scanner::fetch_status(scanner);
}

Result<scanner::ScannerInfo> add_scanner(SettingsStore& store, const std::string& typed_host) {
    auto found = scanner::probe_host(trim_unicode_white_space(typed_host));
    // The error names typed_host untrimmed, exactly as the user typed it.
    if (!found) return Error(scanner::add_scanner_failure(typed_host, found.error()));
    // A one-element span over the found record.
    store.note_scanners(std::span(&*found, 1));
    return found;
}

std::vector<scanner::UsbDevice> usb_devices() {
    return scanner::classify_usb_devices(
        scanner::usb_inventory(scanner::kUsbDevicesRoot, scanner::sane_hardware_database()));
}

}  // namespace kavrin::scanner_settings
