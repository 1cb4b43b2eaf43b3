/*
 * Tests the USB device listing in three parts. classify_usb_devices turns DeviceNode records into
 * the printer, scanner and no_driver entries a dialog shows. usb_inventory builds such records
 * from a directory laid out like the kernel's device tree. The SANE hardware database supplies the
 * predicate. Helpers build nodes and fake device folders, and describe flattens the result into
 * 'kind name | id' lines so each case compares one string.
 */
#include "scanner/usb_devices.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_files.hpp"

namespace kavrin::scanner {
namespace {

namespace fs = std::filesystem;

// Builds a node with only the fields the cases vary; the friendly name stays empty.
DeviceNode node(std::string id, std::string setup_class, std::string name, std::string manufacturer = "",
                std::optional<std::uint32_t> problem = std::nullopt) {
    DeviceNode n;
    n.hardware_id = std::move(id);
    n.setup_class = std::move(setup_class);
    n.description = std::move(name);
    n.manufacturer = std::move(manufacturer);
    n.problem = problem;
    return n;
}

std::string describe(const std::vector<UsbDevice>& devices) {
    std::string out;
    for (const UsbDevice& d : devices) out += d.kind + " " + d.name + " | " + d.hardware_id + "\n";
    return out;
}

TEST(ClassifyUsbDevices, KindsByClassProblemAndHardwareId) {
    // Only kProblemFailedInstall opens the no-driver path; 22 serves as some other problem code.
    const std::optional<std::uint32_t> failed = kProblemFailedInstall;
    const std::optional<std::uint32_t> disabled = 22;
    // A class of Printer or Image, in any letter case, or a USBPRINT id decides the kind. A failed
    // install is listed as no_driver only when a known maker appears as a word in its text or its
    // id carries a still-image class marker. Ids need a USB-style prefix and backslash, in any
    // case, and are returned as written. A later entry with the same name and kind is dropped; the
    // same name under another kind stays.
    const struct {
        const char* name;
        std::vector<DeviceNode> nodes;
        std::string expected;
    } cases[] = {
        {"printer class", {node("USB\\VID_04A9&PID_1", "Printer", "Yazıcı")}, "printer Yazıcı | USB\\VID_04A9&PID_1\n"},
        {"image class, any letter case", {node("USB\\VID_1&PID_2", "IMAGE", "Tarayıcı")},
         "scanner Tarayıcı | USB\\VID_1&PID_2\n"},
        {"USBPRINT of another class", {node("USBPRINT\\Canon_MG", "Other", "Baskı")}, "printer Baskı | USBPRINT\\Canon_MG\n"},
        {"a lower-case id still counts and is returned as written", {node("usb\\vid_1&pid_2", "Image", "t")},
         "scanner t | usb\\vid_1&pid_2\n"},
        {"no driver, the word HP in any case", {node("USB\\VID_3F0&PID_1", "", "Laser", "hP Inc.", failed)},
         "no_driver Laser | USB\\VID_3F0&PID_1\n"},
        {"no driver, hp inside other words is no maker", {node("USB\\VID_1&PID_1", "", "php hpz", "", failed)}, ""},
        {"no driver, a still-image class marker", {node("USB\\Class_06&SubClass_01", "", "Bilinmeyen", "", failed)},
         "no_driver Bilinmeyen | USB\\Class_06&SubClass_01\n"},
        {"no driver, a maker after punctuation", {node("USB\\VID_1&PID_1", "", "Aygıt", "(Epson)", failed)},
         "no_driver Aygıt | USB\\VID_1&PID_1\n"},
        {"another problem: the class decides", {node("USB\\VID_1&PID_1", "Printer", "P", "", disabled)},
         "printer P | USB\\VID_1&PID_1\n"},
        {"mass storage and keyboards are not listed",
         {node("USB\\VID_1&PID_1", "DiskDrive", "Bellek"), node("USB\\VID_2&PID_2", "HIDClass", "Klavye")}, ""},
        {"not USB", {node("PCI\\VEN_1", "Image", "Kart"), node("USB", "Image", "kısa")}, ""},
        {"equal names and kinds once, other kinds apart",
         {node("USB\\VID_1&PID_1", "Printer", "MF"), node("USBPRINT\\MF", "", "MF"), node("USB\\VID_1&PID_2", "Image", "MF")},
         "printer MF | USB\\VID_1&PID_1\nscanner MF | USB\\VID_1&PID_2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(describe(classify_usb_devices(c.nodes)), c.expected);
    }
}

TEST(ClassifyUsbDevices, TheFriendlyNameComesFirst) {
    DeviceNode n = node("USB\\VID_1&PID_1", "Printer", "açıklama");
    n.friendly_name = "Dostça";
    // The friendly name, when set, replaces the description as the listed name.
    EXPECT_EQ(classify_usb_devices({n}).at(0).name, "Dostça");
}

void put(const fs::path& path, std::string_view text) {
    // Parent folders are created first so the fake tree can be written in any order.
    fs::create_directories(path.parent_path());
    test::write_file(path, text);
}

// A device folder as the kernel shows it, with its interfaces (class, driver bound).
void device(const fs::path& root, const std::string& name, const std::string& vendor, const std::string& product,
            const std::string& text, const std::vector<std::pair<std::string, bool>>& interfaces) {
    const fs::path dir = root / name;
    put(dir / "idVendor", vendor + "\n");
    put(dir / "idProduct", product + "\n");
    put(dir / "bcdDevice", "0100\n");
    put(dir / "product", text + "\n");
    put(dir / "manufacturer", "Maker\n");
    // Interface folders are named '<device>:1.<index>' and hold bInterfaceClass; an empty driver
    // folder marks a bound driver.
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        const fs::path interface = dir / (name + ":1." + std::to_string(i));
        put(interface / "bInterfaceClass", interfaces[i].first + "\n");
        if (interfaces[i].second) fs::create_directories(interface / "driver");
    }
}

TEST(UsbInventory, ReadsDevicesInterfacesAndDrivers) {
    test::TempDir dir;
    const fs::path root = dir.path() / "devices";
    // Six device folders follow. There is a printer with its driver, and a SANE-matched device
    // with an unbound still-image interface and a bound vendor interface. There is a printer
    // interface without a driver, and mass storage. One device has a non-hex vendor id and no
    // interfaces. The last is a still-image device on another bus whose overlong name ends in an
    // invalid byte.
    device(root, "1-1", "04a9", "176d", "Yazıcı", {{"07", true}});
    device(root, "1-2", "04b8", "0142", "Scanner", {{"06", false}, {"ff", true}});
    device(root, "1-3", "03f0", "2b17", "Sürücüsüz", {{"07", false}});
    device(root, "1-4", "0781", "5567", "Bellek", {{"08", true}});
    device(root, "1-5", "zz", "0001", "bozuk", {});
    put(root / "1-6" / "product", "kimliksiz\n");  // no idVendor: not a device
    put(root / "1-1:1.0" / "bInterfaceClass", "07\n");  // an interface beside the devices
    const std::string long_name(2000, 'x');
    device(root, "2-1", "1234", "5678", long_name + "\xFF", {{"06", false}});

    // SANE drives the scanner of 1-2; the still-image device 2-1 has no backend.
    const SaneMatch sane = [](const std::string& vendor, const std::string& product) {
        return vendor == "04b8" && product == "0142";
    };
    // Nodes come in folder order, 1-1 to 1-5 then 2-1. The folder without idVendor and the
    // interface folder at the top level are skipped.
    const auto nodes = usb_inventory(root, sane);
    ASSERT_EQ(nodes.size(), 6u);
    // The hardware id joins the upper-cased vendor and product with the bcdDevice value as REV. A
    // driver-bound interface of class 07 makes the class Printer.
    EXPECT_EQ(nodes[0], (DeviceNode{"USB\\VID_04A9&PID_176D&REV_0100", "Printer", "", "Yazıcı", "Maker", std::nullopt}));
    EXPECT_EQ(nodes[1].setup_class, "Image");
    EXPECT_EQ(nodes[2].problem, kProblemFailedInstall);
    // A mass-storage interface gives no class and no problem.
    EXPECT_EQ(nodes[3].setup_class, "");
    EXPECT_EQ(nodes[3].problem, std::nullopt);
    // The non-hex vendor 'zz' leaves the hardware id empty.
    EXPECT_EQ(nodes[4].hardware_id, "");
    // The description is cut to kMaxDeviceTextLength, so the invalid trailing byte never reaches
    // it. The still-image interface SANE does not match counts as a failed install.
    EXPECT_EQ(nodes[5].description, std::string(kMaxDeviceTextLength, 'x'));
    EXPECT_EQ(nodes[5].problem, kProblemFailedInstall);

    // Of the six nodes, only the printer and the SANE-matched scanner are listed.
    EXPECT_EQ(describe(classify_usb_devices(nodes)),
              "printer Yazıcı | USB\\VID_04A9&PID_176D&REV_0100\n"
              "scanner Scanner | USB\\VID_04B8&PID_0142&REV_0100\n");
    // A missing root directory yields no nodes rather than an error.
    EXPECT_TRUE(usb_inventory(dir.path() / "yok", sane).empty());
}

TEST(UsbInventory, BadDescriptorBytesAreRepaired) {
    test::TempDir dir;
    device(dir.path(), "1-1", "04a9", "176d", "Ofis\xC3", {{"07", true}});
    // A lone lead byte at the end of the product text becomes one replacement character.
    EXPECT_EQ(usb_inventory(dir.path(), {}).at(0).description, "Ofis\xEF\xBF\xBD");
}

// The kinds the dialog shows, from what sysfs and the hardware database tell.
TEST(UsbKinds, FromInterfacesDriversAndTheHardwareDatabase) {
    // Each case goes through node_of, so these rows test the interface and SANE rules together
    // with classification.
    const auto facts = [](std::string name, std::string maker, std::vector<UsbInterface> interfaces, bool sane) {
        return UsbFacts{"USB\\VID_1&PID_1", std::move(name), std::move(maker), std::move(interfaces), sane};
    };
    // A printer interface with its driver wins over a SANE match. A still-image or printer
    // interface without a driver is listed only with a known maker. Bound interfaces of other
    // classes, or no interfaces at all, give nothing.
    const struct {
        const char* name;
        UsbFacts facts;
        std::string kind;  // empty: not listed
    } cases[] = {
        {"a scanner SANE drives through a vendor-specific interface", facts("Tarayıcı", "", {{"ff", false}}, true),
         "scanner"},
        {"a scanner SANE drives through a still-image interface", facts("Tarayıcı", "", {{"06", false}}, true),
         "scanner"},
        {"a still-image device without a SANE backend, by a maker", facts("Aygıt", "Canon", {{"06", false}}, false),
         "no_driver"},
        {"a still-image device without a SANE backend, by no known maker", facts("Kamera", "X", {{"06", false}}, false),
         ""},
        {"a printer with its kernel driver", facts("Yazıcı", "", {{"07", true}}, false), "printer"},
        {"a multifunction printer whose scanner SANE drives: the printer wins",
         facts("MF", "", {{"07", true}, {"ff", false}}, true), "printer"},
        {"a printer interface without a driver, by a maker", facts("P", "Brother", {{"07", false}}, false),
         "no_driver"},
        {"an unclaimed vendor-specific device of no maker", facts("Bilinmeyen", "", {{"ff", false}}, false), ""},
        {"a claimed keyboard", facts("Klavye", "HP", {{"03", true}}, false), ""},
        {"no interfaces at all", facts("Hub", "HP", {}, false), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto devices = classify_usb_devices({node_of(c.facts)});
        EXPECT_EQ(devices.empty() ? "" : devices.front().kind, c.kind);
    }
}

// libsane1's entries in the installed hardware database: a scanner it lists
// and a device it does not (the root hub of the kernel's USB 2.0 controller).
TEST(UsbKinds, TheHardwareDatabaseKnowsSanesScanners) {
    // This reads the database installed on the machine running the test, so libsane1's entries
    // must be present.
    const SaneMatch sane = sane_hardware_database();
    EXPECT_TRUE(sane("03f0", "0101"));
    EXPECT_FALSE(sane("1d6b", "0002"));
}

}  // namespace
}  // namespace kavrin::scanner
