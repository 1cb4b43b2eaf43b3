#pragma once
// The WIA phase of scanner discovery: the local scanners as scanner records,
// in the order the device manager lists them. A manager that cannot be
// reached lists nothing; an enumeration that fails lists nothing and gives
// its failure (the caller decides what to tell); a device that cannot be
// opened is listed with its enumerated name and a feeder assumed.

#include <optional>
#include <string>
#include <vector>

#include "scanner/records.hpp"
#include "scanner/wia/sane_wia.hpp"
#include "scanner/wia/wia_device.hpp"

namespace kavrin::scanner::wia {

struct WiaDeviceEntry {
    std::string device_id;
    std::string name;
    bool usb = false;
    bool operator==(const WiaDeviceEntry&) const = default;
};

// The scanners among the enumerated devices (cameras and video devices left out).
std::vector<WiaDeviceEntry> wia_device_entries(WiaDevMgr2& manager);

struct WiaListing {
    std::vector<ScannerInfo> devices;
    // The enumeration's failure (E_TIMEOUT: the local layer did not answer in its time).
    std::optional<HrFailure> failure;
};

WiaListing wia_listing(const WiaConnect& connect = local_devices());

// The devices of wia_listing alone.
std::vector<ScannerInfo> wia_devices(const WiaConnect& connect = local_devices());

}  // namespace kavrin::scanner::wia
