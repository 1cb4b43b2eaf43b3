// Device information and status end to end against the fake device.

#include <gtest/gtest.h>

#include "fake_ws_scan_device.hpp"
#include "scanner/ws_scan_device.hpp"

namespace kavrin::scanner {
namespace {

using testing::DeviceReply;
using testing::DeviceRequest;
using testing::FakeWsScanDevice;
using testing::xpath_text;

// Keys the fake device uses to match replies to requests: the action name, followed by the
// requested element for GetScannerElements.
const std::string kConfig = "GetScannerElements/ScannerConfiguration";
const std::string kStatus = "GetScannerElements/ScannerStatus";

// Wraps inner in GetScannerElementsResponse/ScannerElements/ElementData Valid="true" inside a 200
// SOAP reply. An empty inner gives a valid element with no content.
DeviceReply elements(std::string_view inner) {
    return testing::soap_ok("<sca:GetScannerElementsResponse><sca:ScannerElements><sca:ElementData Valid=\"true\">" +
                            std::string(inner) + "</sca:ElementData></sca:ScannerElements></sca:GetScannerElementsResponse>");
}

DeviceReply with_status(DeviceReply reply, int status) {
    reply.status = status;
    return reply;
}

// The metadata of a device whose scan service is at `service_url`.
DeviceReply metadata(std::string_view service_url) {
    // Model and serial sit in separate sections, and the hosted service carries the
    // wscn:ScannerServiceType type. The address text goes in verbatim, so a caller can pass
    // several space-separated addresses.
    return testing::soap_ok(
        "<mex:Metadata><mex:MetadataSection><wsdp:ThisModel><wsdp:Manufacturer>Acme</wsdp:Manufacturer>"
        "<wsdp:ModelName>Acme Scan 9</wsdp:ModelName></wsdp:ThisModel></mex:MetadataSection><mex:MetadataSection>"
        "<wsdp:ThisDevice><wsdp:FriendlyName>x</wsdp:FriendlyName><wsdp:SerialNumber>S1</wsdp:SerialNumber>"
        "</wsdp:ThisDevice></mex:MetadataSection><mex:MetadataSection><wsdp:Relationship><wsdp:Hosted>"
        "<wsa:EndpointReference><wsa:Address>" + std::string(service_url) +
        "</wsa:Address></wsa:EndpointReference><wsdp:Types>wscn:ScannerServiceType</wsdp:Types></wsdp:Hosted>"
        "</wsdp:Relationship></mex:MetadataSection></mex:Metadata>");
}

// The platen lists 1200 while the ADF lists 600 and 300 with duplex. The expected record shows
// resolutions {300, 600}, so only ADF widths are used, in ascending order.
const std::string kFeederConfiguration =
    "<sca:ScannerConfiguration><sca:Platen><sca:PlatenResolutions><sca:Widths><sca:Width>1200</sca:Width></sca:Widths>"
    "</sca:PlatenResolutions></sca:Platen><sca:ADF><sca:ADFSupportsDuplex>true</sca:ADFSupportsDuplex><sca:ADFFront>"
    "<sca:ADFResolutions><sca:Widths><sca:Width>600</sca:Width><sca:Width>300</sca:Width></sca:Widths>"
    "</sca:ADFResolutions></sca:ADFFront></sca:ADF></sca:ScannerConfiguration>";

// The smallest record the device calls need: the fake's host and port, a service root and the Wsd
// backend. All other fields keep their defaults.
ScannerInfo record_for(const FakeWsScanDevice& device, std::string root) {
    ScannerInfo info;
    info.host = device.address();
    info.port = device.port();
    info.root = std::move(root);
    info.backend = Backend::Wsd;
    return info;
}

// Root "/scan/" must give target "/scan" and To device.url("scan"), so the slashes around the root
// are trimmed. The element name is sent with the sca: prefix, in exactly one request.
TEST(GetScannerElements, AsksTheServiceForOneElement) {
    FakeWsScanDevice device;
    device.script(kConfig, {elements(kFeederConfiguration)});
    HttpAgent client(kWsdInfoTimeout);
    const auto text = get_scanner_elements(client, record_for(device, "/scan/"), "ScannerConfiguration");
    ASSERT_TRUE(text) << text.error().full();
    EXPECT_NE(text->find("ADFSupportsDuplex"), std::string::npos);
    const auto requests = device.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/scan");
    EXPECT_EQ(requests[0].to, device.url("scan"));
    EXPECT_EQ(requests[0].action, "http://schemas.microsoft.com/windows/2006/08/wdp/scan/GetScannerElements");
    EXPECT_EQ(xpath_text(requests[0].body, "/soap:Envelope/soap:Body/sca:GetScannerElementsRequest/"
                                           "sca:RequestedElements/sca:Name"),
              std::optional<std::string>("sca:ScannerConfiguration"));
    // The fake reports anything in a request it did not expect, so an empty list means the request
    // was well formed.
    EXPECT_EQ(device.problems(), std::vector<std::string>{});
}

// ScannerState supplies the state, and a MediaJam condition becomes "ScannerAdfJam". Missing
// elements give "Unknown" rather than an error. A fault gives "GetScannerElements: code reason", a
// non-200 status gives "url: HTTP n", and a reply lacking the response gives "WSD yanıtı değil".
TEST(WsdStatus, StateOrFailure) {
    struct Case {
        const char* name;
        DeviceReply reply;
        Result<ScannerStatusInfo> expected;
    };
    const std::vector<Case> cases = {
        {"idle", elements("<sca:ScannerStatus><sca:ScannerState>Idle</sca:ScannerState></sca:ScannerStatus>"),
         ScannerStatusInfo{"Idle", std::nullopt}},
        {"jammed feeder",
         elements("<sca:ScannerStatus><sca:ScannerState>Stopped</sca:ScannerState><sca:ActiveConditions>"
                  "<sca:DeviceCondition><sca:Name>MediaJam</sca:Name></sca:DeviceCondition></sca:ActiveConditions>"
                  "</sca:ScannerStatus>"),
         ScannerStatusInfo{"Stopped", "ScannerAdfJam"}},
        {"lacking elements is no failure", elements(""), ScannerStatusInfo{"Unknown", std::nullopt}},
        {"fault", testing::soap_fault_reply("wscn:ClientErrorInvalidArgs", "nope"),
         Error("GetScannerElements: ClientErrorInvalidArgs nope")},
        {"status", with_status(elements(""), 503), Error("{url}: HTTP 503")},
        {"not a WS-Scan reply", testing::soap_ok("<other/>"), Error("{url}: WSD yanıtı değil")},
    };
    for (const Case& c : cases) {
        // A fresh device for each row, so one row's script and request log cannot affect the next.
        FakeWsScanDevice device;
        device.script(kStatus, {c.reply});
        const auto got = wsd_status(record_for(device, "WDP/SCAN"));
        ASSERT_EQ(got.ok(), c.expected.ok()) << c.name;
        if (got) {
            EXPECT_EQ(*got, *c.expected) << c.name;
        } else {
            std::string message = c.expected.error().message();
            // Five is the length of "{url}". It is swapped for the device URL, which is only known
            // once the device exists.
            if (const auto at = message.find("{url}"); at != std::string::npos) message.replace(at, 5, device.url("WDP/SCAN"));
            EXPECT_EQ(got.error().message(), message) << c.name;
        }
        EXPECT_EQ(device.problems(), std::vector<std::string>{}) << c.name;
    }
}

TEST(WsdDeviceInfo, MetadataThenConfiguration) {
    FakeWsScanDevice device;
    // The first address is link-local. The expected root WDP/SCAN shows the device's own address,
    // listed second, is the one used.
    device.script("Get", {metadata("http://[fe80::9]:80/x " + device.url("WDP/SCAN/"))});
    device.script(kConfig, {elements(kFeederConfiguration)});
    // The id is expected to be "wsd:uuid:d-1", that is "wsd:" plus the endpoint id with "urn:"
    // dropped. The Get request must carry that endpoint id as To and have an empty body element.
    const auto info = wsd_device_info(device.address(), device.url("DeviceService/"), "urn:uuid:d-1");
    ASSERT_TRUE(info) << info.error().full();
    ScannerInfo expected;
    expected.id = "wsd:uuid:d-1";
    expected.name = "Acme Scan 9";
    expected.host = device.address();
    expected.port = device.port();
    expected.root = "WDP/SCAN";
    expected.has_adf = true;
    expected.duplex = true;
    expected.resolutions = {300, 600};
    expected.serial = "S1";
    expected.backend = Backend::Wsd;
    EXPECT_EQ(*info, expected);

    const auto requests = device.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/DeviceService/");
    EXPECT_EQ(requests[0].to, "urn:uuid:d-1");
    EXPECT_EQ(requests[0].action, "http://schemas.xmlsoap.org/ws/2004/09/transfer/Get");
    EXPECT_EQ(requests[0].body_element, "");
    // The second request asks for the configuration at the scan service path taken from the
    // metadata.
    EXPECT_EQ(requests[1].key, kConfig);
    EXPECT_EQ(requests[1].target, "/WDP/SCAN");
    EXPECT_EQ(device.problems(), std::vector<std::string>{});
}

// A metadata status error or a dropped connection is prefixed with the xaddr. A host that offers
// only a printer service gives its own message. A configuration fault is reported as
// fault_message-style text without the address.
TEST(WsdDeviceInfo, Failures) {
    struct Case {
        const char* name;
        std::vector<DeviceReply> get;
        std::vector<DeviceReply> configuration;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"metadata status", {with_status(metadata("x"), 404)}, {}, "{xaddr}: HTTP 404"},
        {"no scan service",
         {testing::soap_ok("<wsdp:Hosted><wsdp:Types>wprt:PrinterServiceType</wsdp:Types></wsdp:Hosted>")}, {},
         "cihaz WSD tarayıcı servisi sunmuyor"},
        {"configuration fault", {metadata("{service}")}, {testing::soap_fault_reply("wscn:ServerErrorInternalError", "r")},
         "GetScannerElements: ServerErrorInternalError r"},
        {"metadata connection lost", {[] { DeviceReply r; r.drop = true; return r; }()}, {}, "{xaddr}: bağlantı hatası"},
    };
    for (const Case& c : cases) {
        FakeWsScanDevice device;
        const std::string xaddr = device.url("DeviceService/");
        std::vector<DeviceReply> get = c.get;
        for (DeviceReply& reply : get) {
            if (const auto at = reply.body.find("{service}"); at != std::string::npos) {
                // Nine is the length of "{service}". Replacing it points the metadata back at this
                // same fake, so the configuration request reaches it.
                reply.body.replace(at, 9, device.url("scan"));
            }
        }
        device.script("Get", get);
        // Only rows that supply replies script the configuration request. Rows that fail at
        // metadata never send it.
        if (!c.configuration.empty()) device.script(kConfig, c.configuration);
        const auto info = wsd_device_info(device.address(), xaddr, "urn:uuid:1");
        ASSERT_FALSE(info) << c.name;
        std::string message = c.message;
        if (const auto at = message.find("{xaddr}"); at != std::string::npos) message.replace(at, 7, xaddr);
        EXPECT_EQ(info.error().message(), message) << c.name;
    }
}

// Endpoints are tried in order, and the first success returns without asking later ones. When all
// fail, the last failure is reported. An empty list gives "host: WSD yanıtı yok". The expected id
// here is "wsd:" plus the host argument.
TEST(WsdInfoFromCandidates, FirstSuccessOrLastFailure) {
    FakeWsScanDevice good;
    good.script("Get", {metadata(good.url("scan"))});
    good.script(kConfig, {elements("")});
    FakeWsScanDevice bad;
    bad.script("Get", {with_status(testing::soap_ok(""), 500)});
    const WsdEndpoint good_endpoint{good.url("dev"), good.url("dev")};
    const WsdEndpoint bad_endpoint{bad.url("dev"), bad.url("dev")};
    // An https address on port 1, which is expected to end in "bağlantı hatası".
    const WsdEndpoint not_http{"https://127.0.0.1:1/dev", "urn:uuid:2"};

    struct Case {
        const char* name;
        std::vector<WsdEndpoint> endpoints;
        std::string outcome;  // the record's id, or "error:" and the message
        int good_gets;
    };
    const std::vector<Case> cases = {
        {"no endpoints", {}, "error:127.0.0.1: WSD yanıtı yok", 0},
        {"first failure then success", {bad_endpoint, good_endpoint, bad_endpoint}, "wsd:127.0.0.1", 1},
        {"success stops the search", {good_endpoint, bad_endpoint}, "wsd:127.0.0.1", 1},
        {"every endpoint fails: the last failure", {bad_endpoint, not_http},
         "error:https://127.0.0.1:1/dev: bağlantı hatası", 0},
        {"every endpoint fails: the last failure, other order", {not_http, bad_endpoint},
         "error:" + bad.url("dev") + ": HTTP 500", 0},
    };
    for (const Case& c : cases) {
        // The good device is shared by all rows, so each row counts only requests logged after its
        // own start.
        const std::size_t before = good.requests().size();
        const auto info = wsd_info_from_candidates("127.0.0.1", c.endpoints);
        const std::string outcome = info ? info->id : "error:" + info.error().message();
        EXPECT_EQ(outcome, c.outcome) << c.name;
        int gets = 0;
        const auto requests = good.requests();
        // Only Get requests are counted, because a success also sends a configuration request.
        for (std::size_t i = before; i < requests.size(); ++i) gets += requests[i].key == "Get" ? 1 : 0;
        EXPECT_EQ(gets, c.good_gets) << c.name;
    }
    // Checked once after all rows, since both devices live across the whole table.
    EXPECT_EQ(good.problems(), std::vector<std::string>{});
    EXPECT_EQ(bad.problems(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kavrin::scanner
