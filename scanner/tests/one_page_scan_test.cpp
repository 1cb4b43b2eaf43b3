// The one-page scan: the source follows the feeder state, the first page is
// kept and the rest of the stack dropped, a scan without a page is an error,
// and a WIA device always scans from its glass.

#include "scanner/one_page_scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "escl_documents.hpp"
#include "fake_escl_device.hpp"
#include "fake_http_server.hpp"
#include "common/image_codec.hpp"
#include "fake_wia.hpp"
#include "fake_ws_scan_device.hpp"

namespace kavrin::scanner {
namespace {

using testing::FakeClock;
using testing::FakeEsclDevice;
using testing::page_reply;
using testing::status_only;
using testing::status_reply;

// Clears the proxy variables so no proxy setting in the test runner's environment can steer the
// requests meant for the local device address. The WIA test, which makes no HTTP requests, does
// not call it.
void forget_proxies() {
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy"}) ::unsetenv(name);
}

// Turns page bytes into a string so a page can be compared with its label, such as "p1".
std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Exact match against one setting line, such as "scan:XResolution=300".
bool has(const std::vector<std::string>& elements, const std::string& element) {
    return std::find(elements.begin(), elements.end(), element) != elements.end();
}

// Only a loaded feeder chooses Feeder. An empty feeder, a status without feeder state and a failed
// status request all fall back to the platen, and each still yields exactly one job.
TEST(OnePageScan, TheFeederStateChoosesTheSourceAndTheFirstPageIsKept) {
    forget_proxies();
    struct Case {
        const char* name;
        testing::FakeReply status;
        const char* source;
    };
    const std::vector<Case> cases = {
        {"paper in the feeder", status_reply("Idle", "ScannerAdfLoaded"), "pwg:InputSource=Feeder"},
        {"empty feeder", status_reply("Idle", "ScannerAdfEmpty"), "pwg:InputSource=Platen"},
        {"no feeder state", status_reply("Idle", std::nullopt), "pwg:InputSource=Platen"},
        {"status request fails", status_only(500), "pwg:InputSource=Platen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device per case keeps scan_settings limited to that case's single job.
        FakeEsclDevice device("127.0.0.43");
        device.set_status({c.status});
        // Five pages are offered so that returning only "p1" shows the rest of the stack is
        // dropped rather than read.
        device.set_pages({page_reply("p1"), page_reply("p2"), page_reply("p3"), page_reply("p4"), page_reply("p5")});
        FakeClock clock;
        auto page = acquire_one_page(device.scanner(), OnePageClients{wia::WiaConnect{}, clock});
        ASSERT_TRUE(page) << page.error().full();
        EXPECT_EQ(text(*page), "p1");
        const auto seen = device.scan_settings();
        // A single job is created even when the feeder holds more pages.
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_TRUE(has(seen[0].elements, c.source));
        EXPECT_TRUE(has(seen[0].elements, "scan:XResolution=300"));
        EXPECT_TRUE(has(seen[0].elements, "scan:ColorMode=RGB24"));
        // One page is wanted, so even a feeder job never asks for duplex.
        EXPECT_FALSE(has(seen[0].elements, "scan:Duplex=true"));
    }
}

// A feeder-only device with an empty feeder, or one that is busy, is never sent a job and yields a
// failure text instead. A device with both sources falls back to the glass.
TEST(OnePageScan, ADeviceWithoutAPlatenScansFromItsFeederOrAsksForAPage) {
    forget_proxies();
    const struct {
        const char* name;
        std::string capabilities;
        std::vector<testing::FakeReply> status;
        std::string outcome;  // the page, or the failure text
        std::string source;   // the source of the job, "" for none
    } cases[] = {
        {"feeder only, a page in it", testing::kCapabilitiesFeederOnly,
         {status_reply("Idle", "ScannerAdfLoaded"), status_reply("Idle", "ScannerAdfLoaded"),
          status_reply("Idle", "ScannerAdfEmpty")},
         "p1", "pwg:InputSource=Feeder"},
        {"feeder only, empty: nothing is asked", testing::kCapabilitiesFeederOnly,
         {status_reply("Idle", "ScannerAdfEmpty")}, "Tarama başarısız: Besleyiciye (ADF) bir sayfa koyun.", ""},
        {"feeder only, busy with another job", testing::kCapabilitiesFeederOnly,
         {testing::capabilities_reply(testing::kStatusBusyNoFeederState)},
         "Tarama başarısız: Tarayıcı meşgul. Başka bir tarama sürüyor olabilir.", ""},
        {"platen and feeder, the feeder empty: the glass at the one resolution",
         testing::kCapabilitiesSingleResolution, {status_reply("Idle", "ScannerAdfEmpty")}, "p1",
         "pwg:InputSource=Platen"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEsclDevice device("127.0.0.45");
        device.set_capabilities(testing::capabilities_reply(c.capabilities));
        device.set_status(c.status);
        device.set_pages({page_reply("p1")});
        FakeClock clock;
        auto page = acquire_one_page(device.scanner(), OnePageClients{wia::WiaConnect{}, clock});
        // The outcome column holds either the page or the failure text, so success and failure
        // cases share one comparison.
        EXPECT_EQ(page ? text(*page) : one_page_failure_text(page.error()), c.outcome);
        const auto seen = device.scan_settings();
        // An empty source means no job may reach the device at all.
        ASSERT_EQ(seen.size(), c.source.empty() ? 0u : 1u);
        // The device records no refused request in any case, including the two that fail.
        EXPECT_TRUE(device.refusals().empty());
        if (!c.source.empty()) {
            EXPECT_TRUE(has(seen[0].elements, c.source));
            // The job asks for 300 dpi in every case, including the device whose capabilities list
            // a single resolution.
            EXPECT_TRUE(has(seen[0].elements, "scan:XResolution=300"));
        }
    }
}

// The device is given a status but no pages, so the job finishes without an image and the scan
// fails rather than returning empty bytes.
TEST(OnePageScan, AScanThatEndsWithoutAPageIsAFailureWithItsWholeChain) {
    forget_proxies();
    FakeEsclDevice device("127.0.0.44");
    device.set_status({status_reply("Idle", std::nullopt)});
    FakeClock clock;
    auto page = acquire_one_page(device.scanner(), OnePageClients{wia::WiaConnect{}, clock});
    ASSERT_FALSE(page);
    EXPECT_EQ(one_page_failure_text(page.error()), "Tarama başarısız: Tarayıcıdan görüntü gelmedi");
    // The failure text shows the whole chain, outer context first. Error("inner").context("outer")
    // becomes "Tarama başarısız: outer: inner".
    EXPECT_EQ(one_page_failure_text(Error("çözücünün iletisi").context("tarayıcıdan gelen görüntü çözülemedi")),
              "Tarama başarısız: tarayıcıdan gelen görüntü çözülemedi: çözücünün iletisi");
}

TEST(OnePageScan, AWsScanDeviceScansFromItsGlassAndKeepsTheFirstPage) {
    forget_proxies();
    testing::FakeWsScanDevice device("127.0.0.45");
    ASSERT_TRUE(device.listening());
    // Each request name gets a list of scripted SOAP replies. The platen section of the
    // configuration is what lets the scan use the glass.
    device.script("GetScannerElements/ScannerConfiguration",
                  {testing::soap_ok("<sca:GetScannerElementsResponse><sca:ScannerElements><sca:ElementData "
                                    "Name=\"sca:ScannerConfiguration\" Valid=\"true\"><sca:ScannerConfiguration>"
                                    "<sca:Platen><sca:PlatenMaximumSize><sca:Width>8500</sca:Width><sca:Height>11700"
                                    "</sca:Height></sca:PlatenMaximumSize></sca:Platen></sca:ScannerConfiguration>"
                                    "</sca:ElementData></sca:ScannerElements></sca:GetScannerElementsResponse>")});
    device.script("GetScannerElements/ScannerStatus",
                  {testing::soap_ok("<sca:GetScannerElementsResponse><sca:ScannerElements><sca:ElementData "
                                    "Name=\"sca:ScannerStatus\" Valid=\"true\"><sca:ScannerStatus><sca:ScannerState>"
                                    "Idle</sca:ScannerState></sca:ScannerStatus></sca:ElementData>"
                                    "</sca:ScannerElements></sca:GetScannerElementsResponse>")});
    device.script("CreateScanJob", {testing::soap_ok("<sca:CreateScanJobResponse><sca:JobId>3</sca:JobId><sca:JobToken>"
                                                     "t3</sca:JobToken><sca:DocumentFinalParameters/>"
                                                     "</sca:CreateScanJobResponse>")});
    const std::vector<std::uint8_t> first = testing::test_jpeg(40, 60, 10);
    // Two images are ready, followed by a fault saying none are left. The images differ only in
    // the third argument to test_jpeg, so the byte comparison below shows which one was kept.
    device.script("RetrieveImage", {testing::jpeg_plain_reply(first),
                                    testing::jpeg_plain_reply(testing::test_jpeg(40, 60, 200)),
                                    testing::soap_fault_reply("wscn:ClientErrorNoImagesAvailable", "")});
    ScannerInfo scanner;
    scanner.id = "wsd:urn:uuid:one-page";
    scanner.host = device.address();
    scanner.port = device.port();
    scanner.root = "WDP/SCAN";
    // The record claims a feeder, yet the job must still name the platen.
    scanner.has_adf = true;
    scanner.backend = Backend::Wsd;
    FakeClock clock;
    auto page = acquire_one_page(scanner, OnePageClients{wia::WiaConnect{}, clock});
    ASSERT_TRUE(page) << page.error().full();
    EXPECT_EQ(*page, first);
    // Every CreateScanJob body is checked, not only the first, for Platen as its input source.
    for (const testing::DeviceRequest& request : device.requests()) {
        if (request.key != "CreateScanJob") continue;
        EXPECT_EQ(testing::xpath_text(request.body, "//sca:DocumentParameters/sca:InputSource"),
                  std::optional<std::string>("Platen"));
    }
    // The device recorded no problem with any request it received.
    EXPECT_EQ(device.problems(), std::vector<std::string>{});
}

// The device offers two pages of different widths, so the decoded width of 30 shows the first page
// was kept.
TEST(OnePageScan, AWiaDeviceScansFromItsGlassEvenWithAFeeder) {
    wia::testing::FakeWia fake;
    wia::testing::FakeWiaDevice device;
    device.pages = {wia::testing::bmp_page(30, 20), wia::testing::bmp_page(10, 10)};
    fake.devices = {device};
    ScannerInfo scanner;
    scanner.id = "wia:fake:0";
    scanner.root = "fake:0";
    scanner.has_adf = true;
    scanner.backend = Backend::Wia;
    auto page = acquire_one_page(scanner, OnePageClients{fake.connect()});
    ASSERT_TRUE(page) << page.error().full();
    EXPECT_TRUE(has(fake.writes, "3088=2"));  // FLATBED
    // The scan sets 3088 to flatbed and never writes "3096=0".
    EXPECT_FALSE(has(fake.writes, "3096=0"));
    auto image = decode_image(*page);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 30u);

    // The same record is scanned again with the device's flatbed turned off. It is refused,
    // because a WIA scan never falls back to the feeder.
    fake.devices[0].flatbed = false;
    auto refused = acquire_one_page(scanner, OnePageClients{fake.connect()});
    ASSERT_FALSE(refused);
    EXPECT_EQ(one_page_failure_text(refused.error()), "Tarama başarısız: Tarayıcının cam yüzeyi bulunamadı.");
}

}  // namespace
}  // namespace kavrin::scanner
