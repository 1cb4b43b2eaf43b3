/*
 * Lists local scanners through the device manager and builds a ScannerInfo for each. The manager's
 * device storages are filtered down to scanner-type entries that have an id and a name, each
 * marked USB when its port or PnP id mentions usb. wia_listing then releases that manager and
 * opens each device again through connect to read its handling capabilities and name. It keeps the
 * defaults when a device cannot be opened.
 */
#include "scanner/wia/wia_discovery.hpp"

#include <algorithm>
#include <cctype>

#include "scanner/wia/wia_client.hpp"

namespace kavrin::scanner::wia {

namespace {

// The name of a device whose root item gives none.
constexpr std::string_view kUnnamedDevice = "Yerel tarayıcı";

// The search ignores case; text is taken by value, so lowercasing does not touch the caller's
// string.
bool mentions_usb(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("usb") != std::string::npos;
}

ScannerInfo device_record(const WiaConnect& connect, const WiaDeviceEntry& entry) {
    ScannerInfo record;
    record.id = "wia:" + entry.device_id;
    record.name = entry.name;
    record.host = entry.usb ? "USB" : "Windows";
    record.port = 0;
    record.root = entry.device_id;
    record.has_adf = true;  // when the device cannot be asked, a feeder is assumed
    record.duplex = false;
    // Default resolution list; the opened device does not change it.
    record.resolutions = {200, 300};
    record.backend = Backend::Wia;
    auto root = wia_open(connect, entry.device_id);
    if (!root) return record;
    auto storage = root.value()->property_storage();
    if (!storage || !storage.value()) return record;
    // Missing capabilities read as 0, and a feeder is then reported only if a feeder child item
    // can be found.
    const std::int32_t capabilities = wia_read_int(*storage.value(), WIA_DPS_DOCUMENT_HANDLING_CAPABILITIES).value_or(0);
    record.has_adf = (capabilities & FEED) != 0 || wia_find_item(*root.value(), true).ok();
    record.duplex = (capabilities & DUP) != 0;
    // The name read from the opened device replaces the enumerated one, with kUnnamedDevice when
    // the device gives none.
    record.name = wia_read_string(*storage.value(), WIA_DIP_DEV_NAME).value_or(std::string(kUnnamedDevice));
    return record;
}

// The scanners among the enumerated storages.
std::vector<WiaDeviceEntry> scanner_entries(const std::vector<std::shared_ptr<WiaPropertyStorage>>& storages) {
    std::vector<WiaDeviceEntry> entries;
    for (const auto& storage : storages) {
        if (!storage) break;  // the enumeration gave no storage: it ends here
        const auto type = wia_read_int(*storage, WIA_DIP_DEV_TYPE);
        // Entries with no readable type, a non-scanner type, or no id or name are skipped; they do
        // not end the list.
        if (!type || get_sti_device_type(static_cast<std::uint32_t>(*type)) != StiDeviceTypeScanner) continue;
        auto id = wia_read_string(*storage, WIA_DIP_DEV_ID);
        auto name = wia_read_string(*storage, WIA_DIP_DEV_NAME);
        if (!id || !name) continue;
        const std::string port = wia_read_string(*storage, WIA_DIP_PORT_NAME).value_or("");
        const std::string pnp = wia_read_string(*storage, WIA_DIP_PNP_ID).value_or("");
        entries.push_back({std::move(*id), std::move(*name), mentions_usb(port + " " + pnp)});
    }
    return entries;
}

}  // namespace

std::vector<WiaDeviceEntry> wia_device_entries(WiaDevMgr2& manager) {
    auto storages = manager.enum_device_info(WIA_DEVINFO_ENUM_LOCAL);
    // A failed enumeration gives an empty list with no error.
    if (!storages) return {};
    return scanner_entries(storages.value());
}

WiaListing wia_listing(const WiaConnect& connect) {
    std::vector<WiaDeviceEntry> entries;
    {
        // The manager lives only in this block, so it is released before device_record opens each
        // device through connect.
        auto manager = connect();
        // A failed or null connect gives an empty listing with no failure recorded; a failed
        // enumeration records its failure.
        if (!manager || !manager.value()) return {};
        auto storages = manager.value()->enum_device_info(WIA_DEVINFO_ENUM_LOCAL);
        if (!storages) return {{}, storages.failure()};
        entries = scanner_entries(storages.value());
    }
    WiaListing listing;
    for (const WiaDeviceEntry& entry : entries) listing.devices.push_back(device_record(connect, entry));
    return listing;
}

// Drops any failure that wia_listing records.
std::vector<ScannerInfo> wia_devices(const WiaConnect& connect) { return wia_listing(connect).devices; }

}  // namespace kavrin::scanner::wia
