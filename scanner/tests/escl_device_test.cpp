// Capabilities and status against the fake device over loopback HTTP.

#include <gtest/gtest.h>

#include "escl_documents.hpp"
#include "fake_escl_device.hpp"
#include "scanner/escl.hpp"

namespace kavrin::scanner {
namespace {

using testing::FakeEsclDevice;
using testing::FakeReply;
using testing::status_only;
using testing::status_reply;

// Builds a reply with a chosen HTTP status and body, always labelled text/xml, so a case can pair
// a valid capabilities body with 404, or an HTML page with 200, and show that the status and the
// document are each checked on their own.
FakeReply document(int status, std::string body) {
    FakeReply reply;
    reply.status = status;
    reply.headers = {{"Content-Type", "text/xml"}};
    reply.body = std::move(body);
    return reply;
}

// All cases share one fake device. Each call must cost exactly one GET at
// /eSCL/ScannerCapabilities, whether the root is written eSCL or /eSCL/, and must end in a record
// or a failure exactly as the case's chain says.
TEST(EsclDevice, CapabilitiesAreAskedAtTheRootAndRead) {
    FakeEsclDevice device("127.0.0.31");
    // The expected error text starts with this full address, so a failure names the very URL that
    // was asked.
    const std::string url = device.origin() + "/eSCL/ScannerCapabilities";
    const struct {
        std::string what;
        std::string root;
        FakeReply reply;
        std::vector<std::string> chain;  // empty: a record
        // These defaults match the feeder document, with the spaces around its model name trimmed;
        // only the UTF-16 and attribute cases set their own. A chain holding just "*" means a
        // failure whose text is not fixed.
        std::string name = "Office Jet 9000";
        std::vector<std::uint32_t> resolutions = {150, 300, 600};
    } cases[] = {
        {"feeder", "eSCL", document(200, testing::kCapabilitiesWithFeeder), {}},
        {"slashes", "/eSCL/", document(200, testing::kCapabilitiesWithFeeder), {}},
        {"UTF-16 declared", "eSCL", document(200, testing::capabilities_utf16()), {}, "DS-900 Sheetfed", {200, 300, 600}},
        {"attributes on the entries", "eSCL", document(200, testing::kCapabilitiesAttributes), {}, "TS5300 series & co",
         {75, 300, 600}},
        {"not found", "eSCL", document(404, testing::kCapabilitiesWithFeeder), {url + ": HTTP 404"}},
        {"web page", "eSCL", document(200, "<html>Printer</html>"), {url + ": eSCL yanıtı değil"}},
        {"cut short", "eSCL", [] { auto r = document(200, "<scan:ScannerCapabilities>"); r.declared_length = 4096; return r; }(), {"*"}},
    };
    for (const auto& c : cases) {
        device.set_capabilities(c.reply);
        // The request log keeps growing across cases, so the one new request is counted from the
        // log's size before the call.
        const auto before = device.requests().size();
        auto record = escl_capabilities(device.host(), device.port(), c.root);
        ASSERT_EQ(device.requests().size(), before + 1) << c.what;
        EXPECT_EQ(device.request_lines().back(), "GET /eSCL/ScannerCapabilities") << c.what;
        ASSERT_EQ(static_cast<bool>(record), c.chain.empty()) << c.what;
        if (record) {
            EXPECT_EQ(record->host, device.host());
            EXPECT_EQ(record->port, device.port());
            // When asked with /eSCL/, the record still stores eSCL, so the surrounding slashes are
            // dropped before the root is kept.
            EXPECT_EQ(record->root, "eSCL");
            EXPECT_EQ(record->name, c.name);
            EXPECT_EQ(record->resolutions, c.resolutions);
        } else if (c.chain != std::vector<std::string>{"*"}) {
            EXPECT_EQ(record.error().chain(), c.chain) << c.what;
        } else {
            EXPECT_EQ(record.error().chain().size(), 1u) << c.what;  // the client's error alone
        }
    }
}

// The fake is destroyed at the end of the block, which leaves an address and port that no server
// listens on. The failure then has two links: its outer message is the full URL asked, and the
// second link holds the cause.
TEST(EsclDevice, CapabilitiesOfAnAddressWithoutServerGiveTheUrlAndTheCause) {
    std::string host;
    std::uint16_t port = 0;
    {
        FakeEsclDevice gone("127.0.0.32");
        host = gone.host();
        port = gone.port();
    }
    auto record = escl_capabilities(host, port, "eSCL");
    ASSERT_FALSE(record);
    ASSERT_EQ(record.error().chain().size(), 2u);
    EXPECT_EQ(record.error().message(), "http://" + host + ":" + std::to_string(port) + "/eSCL/ScannerCapabilities");
}

// Any readable answer gives a status, so a 404 HTML page yields state Unknown with no feeder
// state. Only a body cut short by a declared length past its end gives no status at all.
TEST(EsclDevice, StatusIsReadFromWhateverTheDeviceAnswers) {
    FakeEsclDevice device("127.0.0.33");
    const struct { std::string what; FakeReply reply; std::optional<ScannerStatusInfo> status; } cases[] = {
        {"loaded", status_reply("Idle", "ScannerAdfLoaded"), ScannerStatusInfo{"Idle", "ScannerAdfLoaded"}},
        {"processing", status_reply("Processing", std::nullopt), ScannerStatusInfo{"Processing", std::nullopt}},
        {"404 page", document(404, "<html>Not Found</html>"), ScannerStatusInfo{"Unknown", std::nullopt}},
        {"cut short", [] { auto r = status_reply("Idle", std::nullopt); r.declared_length = 9999; return r; }(), std::nullopt},
    };
    for (const auto& c : cases) {
        // set_status takes a list of replies, and here each case serves a single one.
        device.set_status({c.reply});
        auto status = fetch_status(device.scanner());
        EXPECT_EQ(device.request_lines().back(), "GET /eSCL/ScannerStatus") << c.what;
        ASSERT_EQ(static_cast<bool>(status), c.status.has_value()) << c.what;
        if (status) { EXPECT_EQ(*status, *c.status) << c.what; }
    }
}

// A scanner marked Backend::Wia is answered Idle with no feeder state, and the fake sees no
// request. The scanner built through backend_from_text is asked once and gets the fake's own
// status, which reports a loaded feeder when no status has been set.
TEST(EsclDevice, WiaScannersAreIdleWithoutAnyRequest) {
    FakeEsclDevice device("127.0.0.34");
    ScannerInfo wia = device.scanner();
    wia.backend = Backend::Wia;
    ScannerInfo upper = device.scanner();
    upper.backend = backend_from_text("WIA");  // only the exact word is WIA: this one is asked by eSCL
    const struct { ScannerInfo scanner; ScannerStatusInfo status; std::size_t requests; } cases[] = {
        {wia, {"Idle", std::nullopt}, 0},
        {upper, {"Idle", "ScannerAdfLoaded"}, 1},
    };
    for (const auto& c : cases) {
        const auto before = device.requests().size();
        auto status = fetch_status(c.scanner);
        ASSERT_TRUE(status);
        EXPECT_EQ(*status, c.status);
        // Requests are counted as a difference because the same device serves both cases.
        EXPECT_EQ(device.requests().size() - before, c.requests);
    }
}

// With no server behind the address, the status error has only one link, whereas the capabilities
// error adds the URL as an outer link.
TEST(EsclDevice, AStatusQueryToNoServerIsTheClientsError) {
    ScannerInfo scanner;
    {
        FakeEsclDevice gone("127.0.0.35");
        scanner = gone.scanner();
    }
    auto status = fetch_status(scanner);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().chain().size(), 1u);
}

}  // namespace
}  // namespace kavrin::scanner
