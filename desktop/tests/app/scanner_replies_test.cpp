// The scanner dialog's replies as the page reads them: every member in field
// order, compact, absent values as null.

#include "app/commands_scanner.hpp"

#include <gtest/gtest.h>

#include "app/dispatcher.hpp"
#include "scanner_settings/settings_store.hpp"
#include "test_records.hpp"
#include "test_support.hpp"

namespace kavrin::app {
namespace {

using testing::AnswerBox;
using testing::FakeApp;
using testing::ManualRuntime;

// Builds a record with every optional member set. Each case below clears or changes one part of
// it, so the rest of the expected JSON stays as in the first case.
scanner::ScannerInfo full_record() {
    return {.id = "uuid-1", .name = "Model X", .host = "192.168.1.20", .port = 80, .root = "eSCL", .has_adf = true,
            .duplex = false, .feeder_capacity = 50, .resolutions = {150, 300, 600}, .serial = "SN1",
            .backend = scanner::Backend::Escl};
}

TEST(ScannerReply, WritesEveryMemberInOrder) {
    // The cleared copy shows how absent values are written: an empty optional becomes null, but an
    // empty resolution list stays an empty array and not null.
    scanner::ScannerInfo without_optionals = full_record();
    without_optionals.feeder_capacity.reset();
    without_optionals.serial.reset();
    without_optionals.resolutions.clear();
    // A name with non-ASCII letters, quotes and a newline checks that only the quote and the
    // newline are escaped. The other letters pass through unchanged.
    scanner::ScannerInfo turkish = full_record();
    turkish.name = "Tarayıcı \"Ön\"\n";
    // Copied from the cleared record, so it differs from the second case only in the backend,
    // which is written as "wia".
    scanner::ScannerInfo wia = without_optionals;
    wia.backend = scanner::Backend::Wia;
    const struct { scanner::ScannerInfo info; const char* json; } cases[] = {
        {full_record(),
         R"({"id":"uuid-1","name":"Model X","host":"192.168.1.20","port":80,"root":"eSCL","has_adf":true,)"
         R"("duplex":false,"feeder_capacity":50,"resolutions":[150,300,600],"serial":"SN1","backend":"escl"})"},
        {without_optionals,
         R"({"id":"uuid-1","name":"Model X","host":"192.168.1.20","port":80,"root":"eSCL","has_adf":true,)"
         R"("duplex":false,"feeder_capacity":null,"resolutions":[],"serial":null,"backend":"escl"})"},
        {turkish,
         R"({"id":"uuid-1","name":"Tarayıcı \"Ön\"\n","host":"192.168.1.20","port":80,"root":"eSCL","has_adf":true,)"
         R"("duplex":false,"feeder_capacity":50,"resolutions":[150,300,600],"serial":"SN1","backend":"escl"})"},
        {wia,
         R"({"id":"uuid-1","name":"Model X","host":"192.168.1.20","port":80,"root":"eSCL","has_adf":true,)"
         R"("duplex":false,"feeder_capacity":null,"resolutions":[],"serial":null,"backend":"wia"})"},
    };
    // Each case is checked both ways. The writer must give exactly the expected text, and reading
    // that text back must give a record equal to the input, so writer and reader agree on every
    // member.
    for (const auto& c : cases) {
        EXPECT_EQ(scanner_json(c.info), c.json);
        const json::Value parsed = testing::parse_or_die(c.json);
        auto back = scanner::read_scanner_info(parsed);
        // Ends the test before *back is dereferenced when reading fails; the streamed JSON names
        // the failing case.
        ASSERT_TRUE(back) << c.json;
        EXPECT_EQ(*back, c.info);
    }
    // An empty list gives "[]". A longer list joins each record's scanner_json text with commas
    // and no spaces, which is why the expected text can be built from the cases table.
    std::string none;
    write_scanners(none, {});
    EXPECT_EQ(none, "[]");
    std::string two;
    write_scanners(two, {full_record(), wia});
    EXPECT_EQ(two, std::string("[") + cases[0].json + "," + cases[3].json + "]");
}

// The feeder state is optional: nullopt is written as null, but an empty string stays "". The
// third case keeps these apart and also checks quote escaping in state.
TEST(ScannerStatusReply, WritesStateAndFeederStateOrNull) {
    const struct { scanner::ScannerStatusInfo status; const char* json; } cases[] = {
        {{"Idle", std::nullopt}, R"({"state":"Idle","adf_state":null})"},
        {{"Processing", "ScannerAdfJam"}, R"({"state":"Processing","adf_state":"ScannerAdfJam"})"},
        {{"a\"b", ""}, R"({"state":"a\"b","adf_state":""})"},
    };
    for (const auto& c : cases) {
        std::string out;
        write_scanner_status(out, c.status);
        EXPECT_EQ(out, c.json);
    }
}

TEST(UsbDevicesReply, MembersInOrder) {
    const struct { std::vector<scanner::UsbDevice> devices; const char* json; } cases[] = {
        {{}, "[]"},
        {{{"A \"1\"", "M", "printer", "USB\\X"}},
         R"([{"name":"A \"1\"","manufacturer":"M","kind":"printer","hardware_id":"USB\\X"}])"},
        {{{"T", "", "scanner", "USB\\VID_1"}, {"Ü", "Ç", "no_driver", ""}},
         R"([{"name":"T","manufacturer":"","kind":"scanner","hardware_id":"USB\\VID_1"},)"
         R"({"name":"Ü","manufacturer":"Ç","kind":"no_driver","hardware_id":""}])"},
    };
    for (const auto& c : cases) {
        std::string out;
        write_usb_devices(out, c.devices);
        EXPECT_EQ(out, c.json);
    }
}

// get_default_scanner and set_default_scanner answer on the main executor.
TEST(DefaultScannerReply, NullUntilChosenThenTheRecord) {
    // Settings are loaded from a fresh temporary folder, so the test starts with no default
    // scanner stored.
    testing::TempDir dir("default-scanner");
    auto slot = std::make_shared<StateSlot>();
    auto state = std::make_shared<AppState>();
    state->settings = scanner_settings::load_settings(dir.path());
    // The state is registered in the slot before any command runs, because dispatch is given the
    // slot and not the state.
    slot->manage(state);
    auto app = std::make_shared<FakeApp>(dir.path());
    // Each call gets a fresh ManualRuntime and none of its queues is ever run. box.wait() can
    // therefore return only if the command answers during dispatch itself; a command that queued
    // its answer would block here.
    const auto call = [&](const std::string& command, const std::string& args) {
        ManualRuntime runtime;
        AnswerBox box;
        EXPECT_TRUE(dispatch(testing::invocation(command, args, app, box), slot, runtime)) << command;
        const testing::Answer answer = box.wait();
        EXPECT_TRUE(answer.ok) << command << ": " << answer.body;
        return answer.body;
    };
    // office_json is fixed text rather than built with scanner_json, so the get reply is checked
    // against literal output. It must match the record test::escl_scanner builds.
    const scanner::ScannerInfo office = test::escl_scanner("uuid-1", "192.168.1.20");
    const std::string office_json =
        R"({"id":"uuid-1","name":"Ofis Tarayıcısı \"A4\"","host":"192.168.1.20","port":8080,"root":"eSCL",)"
        R"("has_adf":true,"duplex":true,"feeder_capacity":50,"resolutions":[150,300,600],"serial":"SN-0042",)"
        R"("backend":"escl"})";
    EXPECT_EQ(call("get_default_scanner", "{}"), "null");
    // The setter takes the record under the key "scanner", in the same JSON form the writer gives,
    // and replies null on success.
    EXPECT_EQ(call("set_default_scanner", R"({"scanner":)" + scanner_json(office) + "}"), "null");
    EXPECT_EQ(call("get_default_scanner", "{}"), office_json);
    // Checks that the setter reached the settings store itself, not just the later get reply.
    EXPECT_EQ(state->settings->default_scanner(), office);
}

}  // namespace
}  // namespace kavrin::app
