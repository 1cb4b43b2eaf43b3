// The scanner dialog's commands through the real program: `kavrin --headless`
// started inside a network namespace of the test's, with fake eSCL and
// WS-Scan devices and WS-Discovery responders on loopback addresses, called
// over its page socket as the page calls it. Nothing leaves the namespace;
// where none can be made the cases are skipped.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/commands_scanner.hpp"
#include "escl_documents.hpp"
#include "fake_escl_device.hpp"
#include "fake_wia.hpp"
#include "private_network.hpp"
#include "program_job_test.hpp"
#include "scanner/wia/sane_wia.hpp"

namespace kavrin::sessions {
namespace {

namespace fake = scanner::testing;
using kavrin::test::RunningProgram;

const std::string kWiaScanner =
    R"({"id":"wia:1","name":"Yerel","host":"USB","port":0,"root":"x","has_adf":true,"duplex":false,)"
    R"("resolutions":[200,300],"backend":"wia"})";

const std::string kAdded =
    R"({"id":"4509a320-00a0-008f-00b6-002507510eca","name":"Office Jet 9000","host":"127.0.0.2","port":80,)"
    R"("root":"eSCL","has_adf":true,"duplex":true,"feeder_capacity":50,"resolutions":[150,300,600],)"
    R"("serial":"CN12345","backend":"escl"})";

const std::string kSwept =
    R"({"id":"127.0.0.70","name":"eSCL tarayıcı","host":"127.0.0.70","port":80,"root":"eSCL","has_adf":false,)"
    R"("duplex":false,"feeder_capacity":null,"resolutions":[75,600],"serial":null,"backend":"escl"})";

const std::string kOtherPort =
    R"({"id":"4509a320-0032-00bd-00c2-0017c8bd0bd8","name":"TASKalfa 2553ci","host":"127.0.0.80","port":9095,)"
    R"("root":"eSCL","has_adf":true,"duplex":true,"feeder_capacity":null,"resolutions":[150,600],"serial":null,)"
    R"("backend":"escl"})";

// Local devices are listed but never remembered as hosts.
const std::string kLocal = app::scanner_json(scanner::wia::testing::sane_test_device("test:0")) + "," +
                           app::scanner_json(scanner::wia::testing::sane_test_device("test:1"));

class ProgramScannerCommands : public kavrin::test::ProgramJobTest {
protected:
    void SetUp() override {
        for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"})
            unsetenv(name);
    }

    // "command: ok <value>" or "command: err <text>" for each call, one a line.
    static std::string line(const std::string& command, const kavrin::test::CallReply& reply) {
        return command + ": " + (reply.ok ? "ok " : "err ") + reply.value + "\n";
    }

    std::string known_hosts() const {
        return kavrin::test::member_of(kavrin::test::read_file(data() / "ayarlar.json"), "known_hosts");
    }
};

TEST_F(ProgramScannerCommands, TheScannerDialogsCommands) {
    RUN_IN_PRIVATE_NETWORK(outcome, [this] {
        // The program's local devices are SANE's two virtual test devices only.
        ::setenv("SANE_CONFIG_DIR", KAVRIN_SANE_CONFIG, 1);
        fake::FakeEsclDevice device("127.0.0.2", "eSCL", 80);
        device.set_capabilities(fake::capabilities_reply(fake::kCapabilitiesWithFeeder));
        device.set_status({fake::status_reply("Idle", "ScannerAdfEmpty")});
        RunningProgram program(home(), data());
        if (!program.started()) return std::string("the program did not start");
        std::string out;
        const kavrin::test::CallReply added = program.call("add_scanner", R"({"host":"  127.0.0.2\t"})");
        out += line("add", added);
        out += "known " + known_hosts() + "\n";
        if (added.ok) out += line("status", program.call("scanner_status", R"({"scanner":)" + added.value + "}"));
        out += line("status wia", program.call("scanner_status", R"({"scanner":)" + kWiaScanner + "}"));
        out += line("add nothing", program.call("add_scanner", R"({"host":" 127.0.0.9"})"));
        out += line("add missing", program.call("add_scanner", "{}"));
        out += "known " + known_hosts() + "\n";
        // The remembered host is found again; a device found by the sweep becomes known.
        fake::FakeEsclDevice swept("127.0.0.70", "eSCL", 80);
        swept.set_capabilities(fake::capabilities_reply(fake::kCapabilitiesFlatbed));
        out += line("list", program.call("list_scanners", R"({"sweep":false})"));
        out += line("list swept", program.call("list_scanners", R"({"sweep":true})"));
        out += line("list missing", program.call("list_scanners", "{}"));
        out += "known " + known_hosts() + "\n";
        // A device serving eSCL on another port, added by its host alone and by its eSCL address.
        fake::FakeEsclDevice other_port("127.0.0.80", "eSCL", 9095);
        other_port.set_capabilities(fake::capabilities_reply(fake::kCapabilitiesOtherPort));
        out += line("add other port", program.call("add_scanner", R"({"host":"127.0.0.80"})"));
        out += line("add by address", program.call("add_scanner", R"({"host":"http://127.0.0.80:9095/eSCL"})"));
        out += "known " + known_hosts() + "\n";
        out += line("list again", program.call("list_scanners", R"({"sweep":false})"));
        // The machine's own USB devices, whatever they are: the test's sysfs trees are the unit tests'.
        const kavrin::test::CallReply usb = program.call("usb_devices", "{}");
        out += std::string("usb: ") + (usb.ok && usb.value.starts_with("[") && usb.value.ends_with("]") ? "array" : usb.value);
        return out;
    });
    EXPECT_EQ(outcome.text,
              "add: ok " + kAdded + "\n"
              "known [\"127.0.0.2\"]\n"
              "status: ok {\"state\":\"Idle\",\"adf_state\":\"ScannerAdfEmpty\"}\n"
              "status wia: ok {\"state\":\"Idle\",\"adf_state\":null}\n"
              "add nothing: err  127.0.0.9 adresinde tarayıcı bulunamadı (eSCL: "
              "http://127.0.0.9:80/eSCL/ScannerCapabilities, http://127.0.0.9:443/eSCL/ScannerCapabilities (Kavrin "
              "tarayıcıya düz http ile bağlanır; cihaz yalnız https konuşuyorsa panelinden eSCL için http'yi açın), "
              "http://127.0.0.9:9095/eSCL/ScannerCapabilities; WSD: 127.0.0.9: WSD yanıtı yok). Cihaz eSCL (AirScan) "
              "ya da WSD Tarama konuşmalı (Kyocera'da Command Center RX → Ağ Ayarları → Protokol → WSD Tarama açık "
              "olmalı). İkisi de yoksa üreticinin Linux (SANE) tarayıcı sürücüsünü kurup cihazı tanıtın "
              "(\"scanimage -L\" listesinde görünmeli); sonra \"Yeniden ara\" ile listede görünür.\n"
              "add missing: err invalid args `host` for command `add_scanner`: command add_scanner missing required key host\n"
              "known [\"127.0.0.2\"]\n"
              "list: ok [" + kAdded + "," + kLocal + "]\n"
              "list swept: ok [" + kAdded + "," + kSwept + "," + kLocal + "]\n"
              "list missing: err invalid args `sweep` for command `list_scanners`: command list_scanners missing "
              "required key sweep\n"
              "known [\"127.0.0.2\",\"127.0.0.70\"]\n"
              "add other port: ok " + kOtherPort + "\n"
              "add by address: ok " + kOtherPort + "\n"
              "known [\"127.0.0.2\",\"127.0.0.70\",\"127.0.0.80\"]\n"
              "list again: ok [" + kAdded + "," + kSwept + "," + kOtherPort + "," + kLocal + "]\n"
              "usb: array");
}

// Far below the listing's 62 s wait before, above a loaded machine's way
// from the local listing's limit to the reply.
constexpr auto kListedPromptly = scanner::wia::kLocalListingLimit + std::chrono::seconds(10);

// A SANE backend that hangs while SANE starts (its configuration file a
// named pipe that nothing writes): the listing ends at its limit and says so
// when nothing else was found; beside a scanner found it is left out.
TEST_F(ProgramScannerCommands, AListingWhoseLocalLayerHangsSaysSo) {
    RUN_IN_PRIVATE_NETWORK(outcome, [this] {
        const std::filesystem::path config = home() / "sane";
        std::filesystem::create_directories(home());
        std::filesystem::copy(KAVRIN_SANE_CONFIG, config);
        std::filesystem::remove(config / "test.conf");
        if (::mkfifo((config / "test.conf").c_str(), 0600) != 0) return std::string("no named pipe");
        ::setenv("SANE_CONFIG_DIR", config.c_str(), 1);
        RunningProgram program(home(), data());
        if (!program.started()) return std::string("the program did not start");
        std::string out;
        const auto asked = std::chrono::steady_clock::now();
        out += line("list", program.call("list_scanners", R"({"sweep":false})"));
        const auto took = std::chrono::steady_clock::now() - asked;
        out += std::string("within bound: ") + (took < kListedPromptly ? "yes" : "no") + "\n";
        std::cerr << "list_scanners failed after "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(took).count() << " ms\n";
        fake::FakeEsclDevice device("127.0.0.2", "eSCL", 80);
        device.set_capabilities(fake::capabilities_reply(fake::kCapabilitiesWithFeeder));
        out += line("add", program.call("add_scanner", R"({"host":"127.0.0.2"})"));
        out += line("list beside", program.call("list_scanners", R"({"sweep":false})"));
        return out;
    });
    ::unsetenv("SANE_CONFIG_DIR");
    EXPECT_EQ(outcome.text,
              "list: err Yerel tarayıcılar listelenemedi: tarayıcı yardımcısı " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(scanner::wia::kLocalListingLimit).count()) +
                  " saniyede yanıt vermedi.\n"
                  "within bound: yes\n"
                  "add: ok " + kAdded + "\n"
                  "list beside: ok [" + kAdded + "]\n");
}

}  // namespace
}  // namespace kavrin::sessions
