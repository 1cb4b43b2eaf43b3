#pragma once
// The USB imaging and printing devices of this computer, for the scanner
// dialog's hint on installing a full driver package: each present USB device
// classified as "scanner", "printer" or "no_driver" (no driver installed and
// it looks like an imaging or printing device). The listing reads a device
// inventory (sysfs) and changes nothing; the classification is a pure
// function of what the inventory tells.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::scanner {

struct UsbDevice {
    std::string name;
    std::string manufacturer;
    std::string kind;  // "scanner", "printer" or "no_driver"
    std::string hardware_id;
    bool operator==(const UsbDevice&) const = default;
};

// What the inventory tells of one present device.
struct DeviceNode {
    std::string hardware_id;    // the first hardware id, as written
    std::string setup_class;    // the installed class: "Printer", "Image", … or empty
    std::string friendly_name;  // empty when none
    std::string description;
    std::string manufacturer;
    std::optional<std::uint32_t> problem;  // none: no problem, or the status could not be read
    bool operator==(const DeviceNode&) const = default;
};

// The problem of a device whose driver is not installed.
inline constexpr std::uint32_t kProblemFailedInstall = 28;

// Where the kernel lists USB devices.
inline constexpr std::string_view kUsbDevicesRoot = "/sys/bus/usb/devices";

// A descriptor string keeps at most this many characters (those of a
// 1024-byte buffer of UTF-16 units).
inline constexpr std::size_t kMaxDeviceTextLength = 512;

// Whether SANE has a backend for the USB device with these ids (4 hex digits each).
using SaneMatch = std::function<bool(const std::string& vendor, const std::string& product)>;

// What sysfs and udev's hardware database tell of one device.
struct UsbInterface {
    std::string class_code;  // bInterfaceClass: "06" still image, "07" printer, …
    bool claimed = false;    // a kernel driver is bound to it
};
struct UsbFacts {
    std::string hardware_id;
    std::string description;
    std::string manufacturer;
    std::vector<UsbInterface> interfaces;
    bool sane_driven = false;  // the hardware database has "libsane_matched" for it
};

// The device as the classification sees it: "Printer" when a driver claimed
// a printer interface, else "Image" when SANE drives it, else no driver
// (problem 28) when it shows a still-image interface or no driver claimed
// any of its interfaces.
DeviceNode node_of(const UsbFacts& facts);

// The USB devices under `root` (a sysfs devices folder), in name order. A
// device whose identity cannot be read has an empty hardware id. Never fails:
// a missing folder lists nothing.
std::vector<DeviceNode> usb_inventory(const std::filesystem::path& root, const SaneMatch& sane_match);

// SANE's entries in udev's hardware database (libsane1 installs them); a
// database that cannot be opened matches nothing.
SaneMatch sane_hardware_database();

// The devices worth listing, classified, each (name, kind) once.
std::vector<UsbDevice> classify_usb_devices(const std::vector<DeviceNode>& nodes);

// Whether `text`, lower-cased and cut into words at every character that is
// neither a letter nor a digit, holds a maker's name as a whole word.
bool names_a_maker(std::string_view text);

}  // namespace kavrin::scanner
