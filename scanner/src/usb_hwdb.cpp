// udev's hardware database, looked up by the device's ids as udev's own
// rules do ("usb:vVVVVpPPPP", upper-case hex); SANE's entries carry
// libsane_matched=yes. The database is read from its compiled file and
// needs no udev daemon.

#include <libudev.h>

#include <memory>
#include <mutex>
#include <string>

#include "scanner/usb_devices.hpp"

namespace kavrin::scanner {

namespace {

constexpr std::string_view kSaneProperty = "libsane_matched";

struct UdevDeleter {
    void operator()(udev* handle) const { udev_unref(handle); }
};
struct HwdbDeleter {
    void operator()(udev_hwdb* handle) const { udev_hwdb_unref(handle); }
};

std::string upper_hex(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

class HardwareDatabase {
public:
    HardwareDatabase() : udev_(udev_new()), hwdb_(udev_ ? udev_hwdb_new(udev_.get()) : nullptr) {}

    bool sane_drives(const std::string& vendor, const std::string& product) {
        if (!hwdb_) return false;
        const std::string modalias = "usb:v" + upper_hex(vendor) + "p" + upper_hex(product);
        // The database's iteration keeps state in the handle: one lookup at a time.
        std::lock_guard guard(lock_);
        udev_list_entry* entry = udev_hwdb_get_properties_list_entry(hwdb_.get(), modalias.c_str(), 0);
        for (; entry != nullptr; entry = udev_list_entry_get_next(entry)) {
            const char* name = udev_list_entry_get_name(entry);
            const char* value = udev_list_entry_get_value(entry);
            if (name && name == kSaneProperty && value && std::string_view(value) == "yes") return true;
        }
        return false;
    }

private:
    std::unique_ptr<udev, UdevDeleter> udev_;
    std::unique_ptr<udev_hwdb, HwdbDeleter> hwdb_;
    std::mutex lock_;
};

}  // namespace

SaneMatch sane_hardware_database() {
    auto database = std::make_shared<HardwareDatabase>();
    return [database](const std::string& vendor, const std::string& product) {
        return database->sane_drives(vendor, product);
    };
}

}  // namespace kavrin::scanner
