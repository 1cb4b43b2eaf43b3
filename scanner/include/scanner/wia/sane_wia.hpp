#pragma once
// The WIA-shaped layer on SANE: local devices (never the network ones, see
// sane_local.hpp) as a device manager, SANE itself running in helper
// processes (one for a listing, one for each open device) that the layer can
// kill; each device as a root item with a
// feeder and a flatbed child when its "source" option offers them; item
// properties written to SANE options as a WIA driver validates them; and a
// transfer that reads SANE frames, hands each page to the callback as a BMP
// stream and maps SANE's statuses to WIA's HRESULTs.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "helper/helper_process.hpp"

#include "scanner/wia/wia_device.hpp"

namespace kavrin::scanner::wia {

// How long a listing of the local scanners may take before it is given up:
// SANE's local backends probe their USB, SCSI and parallel buses when SANE
// starts, which takes seconds on a machine with many backends and slow hubs;
// a listing still silent after this has hung, and the scanner dialog says
// so while the user still waits for it (the network discovery beside it
// takes about two seconds).
inline constexpr std::chrono::milliseconds kLocalListingLimit{15'000};

struct SaneLayerOptions {
    // A backend that neither sends data nor ends its frame for this long is
    // cancelled: the scan ends with a device error instead of hanging. A page
    // at 600 dpi comes well within it on the slowest USB scanners.
    std::chrono::milliseconds stall_limit{60'000};
    // An opening or an option write that takes longer ends in a device
    // failure: backends probe their buses when SANE starts, which takes
    // seconds on slow USB devices.
    std::chrono::milliseconds device_call_limit{60'000};
    // A listing that takes longer, its wait for another listing or opening
    // included, fails with E_TIMEOUT and "tarayıcı yardımcısı {n} saniyede
    // yanıt vermedi".
    std::chrono::milliseconds listing_limit = kLocalListingLimit;
    // The helper program that runs SANE: the one beside the program.
    std::filesystem::path helper_program = helper::helper_program();
    // SANE's configuration folder for the helpers; none: SANE's own search.
    std::optional<std::string> sane_config_dir;
};

// CoCreateInstance of the device manager, on SANE. A missing or failing
// libsane is the failure of the listing or the opening, with a Turkish
// description.
HrResult<std::shared_ptr<WiaDevMgr2>> sane_device_manager(SaneLayerOptions options = {});

// The device manager the program uses.
WiaConnect local_devices(SaneLayerOptions options = {});

// SANE_Status as the HRESULT a WIA driver gives for the same situation.
HRESULT hresult_of_sane_status(int status);

// The STI device type of a SANE device type text ("flatbed scanner", "still camera", …).
std::uint32_t sti_type_of(std::string_view sane_type);

// What a value of the "source" option selects.
enum class SourceKind { Flatbed, Feeder, FeederDuplex, Other };
SourceKind classify_source(std::string_view value);

}  // namespace kavrin::scanner::wia
