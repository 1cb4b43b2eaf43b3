#pragma once
// A scripted implementation of the WIA-shaped interface for the client's
// tests: devices with chosen items, refused properties and a transfer that
// hands over given page streams and then ends with a given outcome. Every
// property write attempt is logged as "id=value" in order.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "scanner/records.hpp"
#include "scanner/wia/wia_device.hpp"

namespace kavrin::scanner::wia::testing {

struct FakeWiaDevice {
    std::string id = "fake:0";
    std::string name = "Sahte Tarayıcı";
    std::int32_t dev_type = static_cast<std::int32_t>(StiDeviceTypeScanner << 16);
    std::string port_name = "fake:0";
    std::string pnp_id = "flatbed scanner";
    std::optional<HrFailure> open_failure;
    bool feeder = true;
    bool flatbed = true;
    std::int32_t capabilities = FEED | FLAT;
    bool transfer = true;
    std::set<PROPID> refused;                      // writes fail with E_INVALIDARG
    std::vector<std::vector<std::uint8_t>> pages;  // the stream of each page
    HrStatus end;                                  // what download returns after the pages
    // Runs after page N went through the callback (e.g. to set a cancel flag).
    std::function<void(std::uint32_t)> after_page;
};

struct FakeWia {
    std::vector<FakeWiaDevice> devices;
    std::optional<HrFailure> manager_failure;
    std::optional<HrFailure> listing_failure;  // of the enumeration
    std::vector<std::string> writes;
    bool opened = false;  // some device was opened

    WiaConnect connect();
};

// The record of SANE's virtual test device `name` as discovery lists it.
ScannerInfo sane_test_device(std::string name = "test:0");

// A BMP file of a grey page of the given size.
std::vector<std::uint8_t> bmp_page(std::uint32_t width, std::uint32_t height, std::uint8_t level = 200);

}  // namespace kavrin::scanner::wia::testing
