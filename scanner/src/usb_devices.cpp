// The device inventory on sysfs and the classification of its devices.
//
// sysfs in the words of the classification: every folder of the devices root
// without ':' in its name and with idVendor and idProduct is a device; its
// first hardware id is "USB\VID_vvvv&PID_pppp&REV_rrrr" from idVendor,
// idProduct and bcdDevice (upper-case hex, as Windows writes it); its
// description and manufacturer are the "product" and "manufacturer"
// descriptor strings (there is no friendly name). Its interfaces are the
// folders "<device>:<configuration>.<n>" inside it. The installed class is
// "Printer" when a kernel driver has claimed a printer interface (class 07),
// and "Image" when SANE has a backend for the device, as udev's hardware
// database records it: scanner drivers reach their devices from user space,
// whatever interface class the device shows. A device that has a
// still-image interface without a SANE backend, or interfaces of which no
// driver claims any, has no driver installed (problem 28).

#include "scanner/usb_devices.hpp"

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cwctype>
#include <fstream>
#include <locale.h>
#include <system_error>

#include "common/utf8.hpp"

namespace kavrin::scanner {

namespace fs = std::filesystem;

namespace {

// Sysfs attribute files are small; a descriptor string is at most 126 UTF-16
// units, so this bound never cuts a real one.
constexpr std::size_t kMaxAttributeBytes = 4096;
constexpr std::string_view kPrinterInterfaceClass = "07";
constexpr std::string_view kImageInterfaceClass = "06";

// Lower case, in this order.
constexpr std::string_view kMakers[] = {"brother", "canon",   "epson",  "hp",      "hewlett", "kyocera",
                                        "samsung", "xerox",   "ricoh",  "sharp",   "lexmark", "konica",
                                        "toshiba", "oki",     "panasonic", "pantum"};

// An attribute's text up to its first zero or line end, repaired to UTF-8
// and cut to kMaxDeviceTextLength characters; empty when unreadable.
std::string read_attribute(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::string bytes(kMaxAttributeBytes, '\0');
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    bytes = bytes.substr(0, bytes.find('\0'));
    bytes = bytes.substr(0, bytes.find('\n'));
    std::u32string scalars = utf8_to_scalars(bytes);
    if (scalars.size() > kMaxDeviceTextLength) scalars.resize(kMaxDeviceTextLength);
    return scalars_to_utf8(scalars);
}

bool is_hex_id(std::string_view text) {
    if (text.size() != 4) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

std::string ascii_upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool equal_ascii_no_case(std::string_view a, std::string_view b) {
    return ascii_upper(std::string(a)) == ascii_upper(std::string(b));
}

std::string hardware_id_of(const fs::path& device) {
    const std::string vendor = read_attribute(device / "idVendor");
    const std::string product = read_attribute(device / "idProduct");
    if (!is_hex_id(vendor) || !is_hex_id(product)) return {};
    std::string id = "USB\\VID_" + ascii_upper(vendor) + "&PID_" + ascii_upper(product);
    const std::string revision = read_attribute(device / "bcdDevice");
    if (is_hex_id(revision)) id += "&REV_" + ascii_upper(revision);
    return id;
}

UsbFacts facts_of(const fs::path& device, const SaneMatch& sane_match) {
    UsbFacts facts;
    facts.hardware_id = hardware_id_of(device);
    facts.description = read_attribute(device / "product");
    facts.manufacturer = read_attribute(device / "manufacturer");
    const std::string vendor = read_attribute(device / "idVendor");
    const std::string product = read_attribute(device / "idProduct");
    facts.sane_driven = is_hex_id(vendor) && is_hex_id(product) && sane_match && sane_match(vendor, product);
    const std::string prefix = device.filename().string() + ":";
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(device, error)) {
        if (!entry.path().filename().string().starts_with(prefix)) continue;
        facts.interfaces.push_back(
            {read_attribute(entry.path() / "bInterfaceClass"), fs::exists(entry.path() / "driver", error)});
    }
    return facts;
}

// Unicode letters and digits, and lower-casing, as the C library knows them
// in a UTF-8 locale; plain ASCII rules when none is available.
class UnicodeRules {
public:
    UnicodeRules() : locale_(::newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr))) {}
    ~UnicodeRules() {
        if (locale_ != static_cast<locale_t>(nullptr)) ::freelocale(locale_);
    }
    UnicodeRules(const UnicodeRules&) = delete;
    UnicodeRules& operator=(const UnicodeRules&) = delete;

    bool is_alphanumeric(char32_t c) const {
        if (locale_ == static_cast<locale_t>(nullptr)) return c < 0x80 && std::isalnum(static_cast<int>(c)) != 0;
        return ::iswalnum_l(static_cast<wint_t>(c), locale_) != 0;
    }
    char32_t lower(char32_t c) const {
        if (locale_ == static_cast<locale_t>(nullptr)) return c < 0x80 ? static_cast<char32_t>(std::tolower(static_cast<int>(c))) : c;
        return static_cast<char32_t>(::towlower_l(static_cast<wint_t>(c), locale_));
    }

private:
    locale_t locale_;
};

}  // namespace

DeviceNode node_of(const UsbFacts& facts) {
    DeviceNode node;
    node.hardware_id = facts.hardware_id;
    node.description = facts.description;
    node.manufacturer = facts.manufacturer;
    const auto any = [&facts](auto test) { return std::any_of(facts.interfaces.begin(), facts.interfaces.end(), test); };
    const bool printer = any([](const UsbInterface& i) { return i.claimed && i.class_code == kPrinterInterfaceClass; });
    const bool image = any([](const UsbInterface& i) { return i.class_code == kImageInterfaceClass; });
    const bool claimed = any([](const UsbInterface& i) { return i.claimed; });
    if (printer) {
        node.setup_class = "Printer";
    } else if (facts.sane_driven) {
        node.setup_class = "Image";
    } else if (image || (!facts.interfaces.empty() && !claimed)) {
        node.problem = kProblemFailedInstall;
    }
    return node;
}

std::vector<DeviceNode> usb_inventory(const fs::path& root, const SaneMatch& sane_match) {
    std::vector<fs::path> devices;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        const std::string name = entry.path().filename().string();
        if (name.find(':') != std::string::npos) continue;
        if (!fs::exists(entry.path() / "idVendor", error) || !fs::exists(entry.path() / "idProduct", error)) continue;
        devices.push_back(entry.path());
    }
    std::sort(devices.begin(), devices.end());
    std::vector<DeviceNode> nodes;
    for (const fs::path& device : devices) nodes.push_back(node_of(facts_of(device, sane_match)));
    return nodes;
}

bool names_a_maker(std::string_view text) {
    static const UnicodeRules rules;
    std::u32string word;
    const auto is_maker = [](const std::u32string& w) {
        for (std::string_view maker : kMakers)
            if (w == std::u32string(maker.begin(), maker.end())) return true;
        return false;
    };
    for (const char32_t c : utf8_to_scalars(text)) {
        if (rules.is_alphanumeric(c)) {
            word += rules.lower(c);
            continue;
        }
        if (is_maker(word)) return true;
        word.clear();
    }
    return is_maker(word);
}

std::vector<UsbDevice> classify_usb_devices(const std::vector<DeviceNode>& nodes) {
    std::vector<UsbDevice> devices;
    for (const DeviceNode& node : nodes) {
        const std::string upper = ascii_upper(node.hardware_id);
        if (!upper.starts_with("USB\\") && !upper.starts_with("USBPRINT\\")) continue;
        const std::string& name = node.friendly_name.empty() ? node.description : node.friendly_name;
        std::string kind;
        if (node.problem == kProblemFailedInstall) {
            const bool marked = upper.find("CLASS_06") != std::string::npos || upper.find("CLASS_07") != std::string::npos;
            if (marked || names_a_maker(name + " " + node.manufacturer)) kind = "no_driver";
        } else if (equal_ascii_no_case(node.setup_class, "printer")) {
            kind = "printer";
        } else if (equal_ascii_no_case(node.setup_class, "image")) {
            kind = "scanner";
        } else if (upper.starts_with("USBPRINT\\")) {
            kind = "printer";
        }
        if (kind.empty()) continue;
        const bool listed = std::any_of(devices.begin(), devices.end(),
                                        [&](const UsbDevice& d) { return d.name == name && d.kind == kind; });
        if (!listed) devices.push_back({name, node.manufacturer, kind, node.hardware_id});
    }
    return devices;
}

}  // namespace kavrin::scanner
