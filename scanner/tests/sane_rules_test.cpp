// The pure parts of the SANE layer: which backends and devices are local,
// the search path and the narrowed dll.conf, sources and device types, and
// the checks and conversion of frames.

#include <gtest/gtest.h>

#include <sane/sane.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/image_codec.hpp"
#include "scanner/wia/sane_frame.hpp"
#include "helper/sane_local.hpp"
#include "scanner/wia/sane_wia.hpp"

namespace kavrin::scanner::wia {
namespace {

// A name is matched by its backend prefix or a network marker inside it. "network:0" shows that a
// backend name which only starts like "net" is still local.
TEST(SaneLocal, TellsNetworkDevicesFromLocalOnes) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"net:192.0.2.1:test:0", true},     {"escl:http://192.0.2.4:80", true},
        {"airscan:e0:Kyocera", true},       {"dell1600n_net:192.0.2.9", true},
        {"epson2:net:192.0.2.5", true},     {"hpaio:/net/HP_LaserJet?ip=192.0.2.6", true},
        {"epson2:libusb:001:004", false},   {"hpaio:/usb/HP_LaserJet?serial=X", false},
        {"test:0", false},                  {"genesys:libusb:002:003", false},
        {"network:0", false},  // a backend name that merely begins like one
    };
    for (const auto& [name, network] : cases) EXPECT_EQ(is_network_device(name), network) << name;
}

// Whole-line and trailing comments, padding and blank lines are dropped from dll.conf.
// local_dll_conf keeps only the local backends, here test and epson2, under a header line.
TEST(SaneLocal, NarrowsTheBackendListAndPutsItFirstOnTheSearchPath) {
    EXPECT_EQ(dll_conf_backends("# comment\nnet\n  test  \n\nepson2 # trailing\n#airscan\n"),
              (std::vector<std::string>{"net", "test", "epson2"}));
    EXPECT_EQ(local_dll_conf({"net", "test", "escl", "airscan", "epson2"}),
              "# Local backends only; written by kavrin before sane_init.\ntest\nepson2\n");

    // With no variable set, the search path is the current directory and then /etc/sane.d.
    EXPECT_EQ(sane_config_paths(nullptr), (std::vector<std::string>{".", "/etc/sane.d"}));
    EXPECT_EQ(sane_config_paths("/a:/b"), (std::vector<std::string>{"/a", "/b"}));
    // Empty elements in "/a::" append the defaults only once, after the listed directories.
    EXPECT_EQ(sane_config_paths("/a::"), (std::vector<std::string>{"/a", ".", "/etc/sane.d"}));

    // The narrowed directory goes first. When the variable is unset, a trailing colon is added, so
    // the default search path still follows it.
    EXPECT_EQ(narrowed_config_dir("/tmp/k", nullptr), "/tmp/k:");
    EXPECT_EQ(narrowed_config_dir("/tmp/k", "/a"), "/tmp/k:/a");
    EXPECT_EQ(narrowed_config_dir("/tmp/k", "/a:"), "/tmp/k:/a:");
}

// Source names are classified by their text: "ADF Back" is Other, "Normal" counts as a flatbed,
// and only "ADF Duplex" is FeederDuplex.
TEST(SaneLocal, ClassifiesSourcesDeviceTypesAndStatuses) {
    const std::vector<std::pair<std::string, SourceKind>> sources = {
        {"Flatbed", SourceKind::Flatbed},
        {"Automatic Document Feeder", SourceKind::Feeder},
        {"ADF", SourceKind::Feeder},
        {"ADF Front", SourceKind::Feeder},
        {"ADF Duplex", SourceKind::FeederDuplex},
        {"ADF Back", SourceKind::Other},
        {"Transparency Adapter", SourceKind::Other},
        {"Normal", SourceKind::Flatbed},
    };
    for (const auto& [value, kind] : sources) EXPECT_EQ(classify_source(value), kind) << value;

    // Any type text that names neither a still nor a video camera is treated as a scanner.
    EXPECT_EQ(sti_type_of("flatbed scanner"), StiDeviceTypeScanner);
    EXPECT_EQ(sti_type_of("virtual device"), StiDeviceTypeScanner);
    EXPECT_EQ(sti_type_of("still camera"), StiDeviceTypeDigitalCamera);
    EXPECT_EQ(sti_type_of("video camera"), StiDeviceTypeStreamingVideo);

    EXPECT_EQ(hresult_of_sane_status(SANE_STATUS_JAMMED), WIA_ERROR_PAPER_JAM);
    EXPECT_EQ(hresult_of_sane_status(SANE_STATUS_NO_DOCS), WIA_ERROR_PAPER_EMPTY);
    EXPECT_EQ(hresult_of_sane_status(SANE_STATUS_COVER_OPEN), WIA_ERROR_COVER_OPEN);
    EXPECT_EQ(hresult_of_sane_status(SANE_STATUS_DEVICE_BUSY), WIA_ERROR_BUSY);
    EXPECT_EQ(hresult_of_sane_status(SANE_STATUS_IO_ERROR), WIA_ERROR_DEVICE_COMMUNICATION);
}

// Builds parameters in the field order format, a flag that is always true, bytes per line, pixels
// per line, lines and depth.
FrameParameters frame(int format, std::int32_t bytes_per_line, std::int32_t width, std::int32_t lines,
                      std::int32_t depth) {
    return {format, true, bytes_per_line, width, lines, depth};
}

// Each refused case is stopped by frame_layout, before any buffer for the frame exists. 60000 by
// 60000 colour pixels would be 10.8 billion bytes, and a width of 70000 is beyond a JPEG's 65535
// limit.
TEST(SaneFrame, RefusesImpossibleSizesBeforeAnythingIsAllocated) {
    const std::vector<std::pair<const char*, FrameParameters>> refused = {
        {"no pixels", frame(SANE_FRAME_GRAY, 0, 0, 10, 8)},
        {"negative width", frame(SANE_FRAME_GRAY, 10, -5, 10, 8)},
        {"wider than a JPEG", frame(SANE_FRAME_GRAY, 70000, 70000, 10, 8)},
        {"no lines", frame(SANE_FRAME_GRAY, 10, 10, 0, 8)},
        {"too many pixels", frame(SANE_FRAME_RGB, 3 * 60000, 60000, 60000, 8)},
        {"lines shorter than their pixels", frame(SANE_FRAME_RGB, 10, 10, 10, 8)},
        {"huge line padding", frame(SANE_FRAME_GRAY, 10 + 70000, 10, 10, 8)},
        {"negative line bytes", frame(SANE_FRAME_GRAY, -1, 10, 10, 8)},
        {"three-pass", frame(SANE_FRAME_RED, 10, 10, 10, 8)},
        {"odd depth", frame(SANE_FRAME_GRAY, 40, 10, 10, 32)},
        {"one-bit colour", frame(SANE_FRAME_RGB, 10, 10, 10, 1)},
    };
    for (const auto& [name, parameters] : refused) EXPECT_FALSE(frame_layout(parameters)) << name;

    // A line count of -1 means the height is unknown. The layout then holds no line count, and its
    // byte limit allows at most 65535 lines, here 65535 times 100 bytes, which is 6553500.
    auto unknown = frame_layout(frame(SANE_FRAME_GRAY, 100, 100, -1, 8));
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->lines);
    EXPECT_EQ(frame_byte_limit(*unknown), std::size_t{65535} * 100);
}

TEST(SaneFrame, ConvertsEveryDepthToABmpThatDecodes) {
    struct Case {
        const char* name;
        FrameParameters parameters;
        std::vector<std::uint8_t> data;
        std::vector<std::uint8_t> first_pixel;  // RGB
        std::uint32_t lines;
    };
    // The 16-bit case has 2 lines of 3 samples at 2 bytes each, which is 12 bytes. Each sample is
    // copied in host byte order, and the expected grey of 0xAB shows that the high byte of the
    // sample is kept.
    std::vector<std::uint8_t> sixteen(2 * 3 * 2);
    const std::uint16_t high = 0xAB12;
    for (std::size_t i = 0; i < 6; ++i) std::memcpy(&sixteen[2 * i], &high, 2);
    // In the grey case, 4 bytes per line hold 3 pixels and a padding byte that is skipped. In the
    // line-art case, 0x80 sets the first bit, and that first pixel comes out black. Nine bytes at
    // 4 bytes per line make two whole lines, and the single byte left over is dropped.
    const std::vector<Case> cases = {
        {"grey", frame(SANE_FRAME_GRAY, 4, 3, 2, 8), {10, 20, 30, 0, 40, 50, 60, 0}, {10, 10, 10}, 2},
        {"colour", frame(SANE_FRAME_RGB, 6, 2, 1, 8), {1, 2, 3, 4, 5, 6}, {1, 2, 3}, 1},
        {"16-bit grey", frame(SANE_FRAME_GRAY, 6, 3, 2, 16), sixteen, {0xAB, 0xAB, 0xAB}, 2},
        {"line art", frame(SANE_FRAME_GRAY, 1, 8, 2, 1), {0x80, 0x7F}, {0, 0, 0}, 2},
        {"partial last line dropped", frame(SANE_FRAME_GRAY, 4, 3, 3, 8), {1, 2, 3, 0, 4, 5, 6, 0, 7}, {1, 1, 1}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto layout = frame_layout(c.parameters);
        ASSERT_TRUE(layout);
        auto bmp = frame_to_bmp(*layout, c.data, 300);
        ASSERT_TRUE(bmp);
        auto image = decode_image(*bmp);
        ASSERT_TRUE(image) << image.error().full();
        // The decoded width must equal pixels_per_line, not bytes_per_line, which shows line
        // padding never becomes image columns.
        EXPECT_EQ(image->width, static_cast<std::uint32_t>(c.parameters.pixels_per_line));
        EXPECT_EQ(image->height, c.lines);
        EXPECT_EQ(std::vector<std::uint8_t>(image->pixels.begin(), image->pixels.begin() + 3), c.first_pixel);
    }
    auto layout = frame_layout(frame(SANE_FRAME_GRAY, 4, 3, 2, 8));
    // Two bytes do not complete even one 4-byte line, so no image is produced.
    EXPECT_FALSE(frame_to_bmp(*layout, std::vector<std::uint8_t>{1, 2}, 300));  // not one line complete
}

}  // namespace
}  // namespace kavrin::scanner::wia
