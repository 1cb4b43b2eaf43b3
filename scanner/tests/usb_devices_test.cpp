#include "scanner/usb_devices.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_files.hpp"

namespace kavrin::scanner {
namespace {

namespace fs = std::filesystem;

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
    const std::optional<std::uint32_t> failed = kProblemFailedInstall;
    const std::optional<std::uint32_t> disabled = 22;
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
    EXPECT_EQ(classify_usb_devices({n}).at(0).name, "Dostça");
}

TEST(UsbDevicesJson, MembersInOrder) {
    EXPECT_EQ(usb_devices_json({}), "[]");
    EXPECT_EQ(usb_devices_json({{"A \"1\"", "M", "printer", "USB\\X"}}),
              R"([{"name":"A \"1\"","manufacturer":"M","kind":"printer","hardware_id":"USB\\X"}])");
}

void put(const fs::path& path, std::string_view text) {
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
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        const fs::path interface = dir / (name + ":1." + std::to_string(i));
        put(interface / "bInterfaceClass", interfaces[i].first + "\n");
        if (interfaces[i].second) fs::create_directories(interface / "driver");
    }
}

TEST(UsbInventory, ReadsDevicesInterfacesAndDrivers) {
    test::TempDir dir;
    const fs::path root = dir.path() / "devices";
    device(root, "1-1", "04a9", "176d", "Yazıcı", {{"07", true}});
    device(root, "1-2", "04b8", "0142", "Scanner", {{"06", false}, {"ff", true}});
    device(root, "1-3", "03f0", "2b17", "Sürücüsüz", {{"07", false}});
    device(root, "1-4", "0781", "5567", "Bellek", {{"08", true}});
    device(root, "1-5", "zz", "0001", "bozuk", {});
    put(root / "1-6" / "product", "kimliksiz\n");  // no idVendor: not a device
    put(root / "1-1:1.0" / "bInterfaceClass", "07\n");  // an interface beside the devices
    const std::string long_name(2000, 'x');
    device(root, "2-1", "1234", "5678", long_name + "\xFF", {{"06", false}});

    const auto nodes = usb_inventory(root);
    ASSERT_EQ(nodes.size(), 6u);
    EXPECT_EQ(nodes[0], (DeviceNode{"USB\\VID_04A9&PID_176D&REV_0100", "Printer", "", "Yazıcı", "Maker", std::nullopt}));
    EXPECT_EQ(nodes[1].setup_class, "Image");
    EXPECT_EQ(nodes[2].problem, kProblemFailedInstall);
    EXPECT_EQ(nodes[3].setup_class, "");
    EXPECT_EQ(nodes[3].problem, std::nullopt);
    EXPECT_EQ(nodes[4].hardware_id, "");
    EXPECT_EQ(nodes[5].description, std::string(kMaxDeviceTextLength, 'x'));

    EXPECT_EQ(describe(classify_usb_devices(nodes)),
              "printer Yazıcı | USB\\VID_04A9&PID_176D&REV_0100\n"
              "scanner Scanner | USB\\VID_04B8&PID_0142&REV_0100\n"
              "scanner " + std::string(kMaxDeviceTextLength, 'x') + " | USB\\VID_1234&PID_5678&REV_0100\n");
    EXPECT_TRUE(usb_inventory(dir.path() / "yok").empty());
}

TEST(UsbInventory, BadDescriptorBytesAreRepaired) {
    test::TempDir dir;
    device(dir.path(), "1-1", "04a9", "176d", "Ofis\xC3", {{"07", true}});
    EXPECT_EQ(usb_inventory(dir.path()).at(0).description, "Ofis\xEF\xBF\xBD");
}

}  // namespace
}  // namespace kavrin::scanner
