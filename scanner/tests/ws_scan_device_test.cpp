/*
 * Checks the WS-Scan device helpers: the GetScannerElements request text, how SOAP replies are
 * judged, how scanner status is parsed, and the pieces that turn a device's metadata reply into a
 * ScannerInfo record. Helpers at the top build metadata in the three-section shape (model, device,
 * relationship) with Hosted service entries, so each test varies only the part it is about. Most
 * tests run a table of named cases through one function and stream the case name into every
 * assertion, so a failure points at its row. decode_device_metadata is checked both for the record
 * it builds and for each way it refuses a reply.
 */
#include "scanner/ws_scan_device.hpp"

#include <gtest/gtest.h>

namespace kavrin::scanner {
namespace {

// Copies the characters byte for byte, so the bodies below reach the decoders exactly as written.
std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Every reply carries the SOAP content type, so each case's outcome depends only on the status and
// body it picks.
SoapReply reply(std::uint16_t status, std::string_view body) { return SoapReply{status, "application/soap+xml", bytes_of(body)}; }

// Metadata of a device in the shape devices send it.
std::string metadata(std::string_view this_model, std::string_view this_device, std::string_view hosted) {
    // Each argument is pasted into its section unescaped, so callers pass ready-made XML
    // fragments; an empty argument leaves that section empty.
    return "<soap:Envelope><soap:Body><mex:Metadata>"
           "<mex:MetadataSection Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/ThisModel\">"
           "<wsdp:ThisModel>" + std::string(this_model) + "</wsdp:ThisModel></mex:MetadataSection>"
           "<mex:MetadataSection Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/ThisDevice\">"
           "<wsdp:ThisDevice>" + std::string(this_device) + "</wsdp:ThisDevice></mex:MetadataSection>"
           "<mex:MetadataSection Dialect=\"http://schemas.xmlsoap.org/ws/2006/02/devprof/Relationship\">"
           "<wsdp:Relationship>" + std::string(hosted) + "</wsdp:Relationship></mex:MetadataSection>"
           "</mex:Metadata></soap:Body></soap:Envelope>";
}

std::string hosted(std::string_view types, std::string_view addresses) {
    // The addresses go in verbatim, so one argument can carry several whitespace-separated
    // addresses or even markup, which the address-picking cases rely on. The ServiceId is fixed
    // because no test reads it.
    return "<wsdp:Hosted><wsa:EndpointReference><wsa:Address>" + std::string(addresses) +
           "</wsa:Address></wsa:EndpointReference><wsdp:Types>" + std::string(types) +
           "</wsdp:Types><wsdp:ServiceId>uri:x</wsdp:ServiceId></wsdp:Hosted>";
}

// The usual scan service: in the metadata test its address yields port 5358 and root WDP/SCAN.
const std::string kScanService = hosted("wscn:ScannerServiceType", "http://10.0.0.5:5358/WDP/SCAN");

TEST(ScannerElementsRequest, AsksForOneElement) {
    // The element name gains the sca: prefix inside RequestedElements. The whole body is compared,
    // so any change in its wrapping shows up here.
    EXPECT_EQ(scanner_elements_request("ScannerStatus"),
              "<sca:GetScannerElementsRequest><sca:RequestedElements><sca:Name>sca:ScannerStatus</sca:Name>"
              "</sca:RequestedElements></sca:GetScannerElementsRequest>");
}

TEST(DecodeScannerElements, JudgesFaultStatusAndContent) {
    const std::string url = "http://10.0.0.5:80/scan";
    struct Case {
        const char* name;
        SoapReply reply;
        Result<std::string> expected;
    };
    // The Subcode value carries the wscn: prefix, and the expected messages show it dropped, with
    // the Reason text added after one space.
    const std::string fault =
        "<s:Fault><s:Code><s:Subcode><s:Value>wscn:ClientErrorInvalidArgs</s:Value></s:Subcode></s:Code>"
        "<s:Reason><s:Text>bad</s:Text></s:Reason></s:Fault>";
    const std::string good = "<sca:GetScannerElementsResponse><sca:ScannerElements/></sca:GetScannerElementsResponse>";
    // The case order shows precedence. A Fault is reported whatever the status, 500 and 200 alike.
    // Next, a non-200 status is reported with the URL, even when the body is good. Then a 200 body
    // that is no WSD reply is refused. Only after that is the body returned whole. An empty Fault
    // still yields the operation name followed by two spaces, because the empty code and the empty
    // reason are still joined.
    const std::vector<Case> cases = {
        {"fault with status 500", reply(500, fault), Error("GetScannerElements: ClientErrorInvalidArgs bad")},
        {"fault with status 200", reply(200, fault), Error("GetScannerElements: ClientErrorInvalidArgs bad")},
        {"empty fault", reply(400, "<Fault></Fault>"), Error("GetScannerElements:  ")},
        {"other status", reply(404, good), Error("http://10.0.0.5:80/scan: HTTP 404")},
        {"not a WS-Scan reply", reply(200, "<html>hello</html>"), Error("http://10.0.0.5:80/scan: WSD yanıtı değil")},
        {"good reply", reply(200, good), good},
    };
    for (const Case& c : cases) {
        const auto got = decode_scanner_elements(c.reply, url);
        // ok() is compared first, so the value or error below is read only when both sides agree
        // on which one exists.
        ASSERT_EQ(got.ok(), c.expected.ok()) << c.name;
        if (got) EXPECT_EQ(*got, *c.expected) << c.name;
        else EXPECT_EQ(got.error().message(), c.expected.error().message()) << c.name;
    }
}

TEST(ParseScannerStatus, StateAndFeederConditions) {
    struct Case {
        const char* name;
        std::string text;
        ScannerStatusInfo expected;
    };
    // A full DeviceCondition with Time, Component and Severity around the Name, so the parser has
    // to pick the Name child out of it.
    const auto condition = [](std::string_view name) {
        return "<wscn:DeviceCondition><wscn:Time>t</wscn:Time><wscn:Name>" + std::string(name) +
               "</wscn:Name><wscn:Component>ADF</wscn:Component><wscn:Severity>Error</wscn:Severity>"
               "</wscn:DeviceCondition>";
    };
    // The cases pin these rules. A missing ScannerState reads as Unknown. A jam, given as MediaJam
    // in a condition name or AdfMediaJam as a state reason, outranks an empty tray wherever each
    // one appears. A condition counts even outside ActiveConditions, but a condition with no Name
    // child or with another name adds nothing. With no ScannerStatus element the whole text is
    // searched; when one exists only its inside is, so a jam reason placed before it is ignored.
    const std::vector<Case> cases = {
        {"idle", "<wscn:ScannerStatus><wscn:ScannerState>Idle</wscn:ScannerState></wscn:ScannerStatus>",
         {"Idle", std::nullopt}},
        {"no state", "<wscn:ScannerStatus><wscn:Other/></wscn:ScannerStatus>", {"Unknown", std::nullopt}},
        {"jam condition",
         "<wscn:ScannerStatus><wscn:ScannerState>Stopped</wscn:ScannerState><wscn:ActiveConditions>" +
             condition("MediaJam") + "</wscn:ActiveConditions></wscn:ScannerStatus>",
         {"Stopped", "ScannerAdfJam"}},
        {"empty tray condition",
         "<wscn:ScannerStatus><wscn:ScannerState>Idle</wscn:ScannerState>" + condition("InputTrayEmpty") +
             "</wscn:ScannerStatus>",
         {"Idle", "ScannerAdfEmpty"}},
        {"jam comes before empty tray",
         "<wscn:ScannerStatus><wscn:ScannerState>Stopped</wscn:ScannerState>" + condition("InputTrayEmpty") +
             "<wscn:ScannerStateReasons><wscn:ScannerStateReason>AdfMediaJam</wscn:ScannerStateReason>"
             "</wscn:ScannerStateReasons></wscn:ScannerStatus>",
         {"Stopped", "ScannerAdfJam"}},
        {"reason only",
         "<wscn:ScannerStatus><wscn:ScannerState>Idle</wscn:ScannerState><wscn:ScannerStateReasons>"
         "<wscn:ScannerStateReason>AdfInputTrayEmpty</wscn:ScannerStateReason></wscn:ScannerStateReasons>"
         "</wscn:ScannerStatus>",
         {"Idle", "ScannerAdfEmpty"}},
        {"condition without a name counts for nothing",
         "<wscn:ScannerStatus><wscn:ScannerState>Idle</wscn:ScannerState><wscn:DeviceCondition>MediaJam"
         "</wscn:DeviceCondition></wscn:ScannerStatus>",
         {"Idle", std::nullopt}},
        {"other conditions", "<wscn:ScannerStatus><wscn:ScannerState>Processing</wscn:ScannerState>" +
                                 condition("CoverOpen") + "</wscn:ScannerStatus>",
         {"Processing", std::nullopt}},
        {"state outside a ScannerStatus element is read from the whole reply",
         "<x><wscn:ScannerState>Idle</wscn:ScannerState></x>", {"Idle", std::nullopt}},
        {"only the status part is searched",
         "<wscn:ScannerStateReason>MediaJam</wscn:ScannerStateReason><wscn:ScannerStatus>"
         "<wscn:ScannerState>Idle</wscn:ScannerState></wscn:ScannerStatus>",
         {"Idle", std::nullopt}},
    };
    // The whole ScannerStatusInfo is compared: the state text together with the optional feeder
    // condition name.
    for (const Case& c : cases) EXPECT_EQ(parse_scanner_status(c.text), c.expected) << c.name;
}

TEST(WsdDeviceName, ModelManufacturerOrFriendlyName) {
    struct Case {
        const char* name;
        std::string this_model;
        std::string this_device;
        const char* expected;
    };
    // ModelName is used when present, with the Manufacturer put in front unless the model already
    // starts with it. That test is case-sensitive, so an upper-case repeat of the maker's name
    // appears twice. A Manufacturer without a model is ignored; FriendlyName is used instead, with
    // each colon turned into a space. With neither, a fixed fallback text is returned.
    const std::vector<Case> cases = {
        {"model already begins with the manufacturer",
         "<wsdp:Manufacturer>Brother</wsdp:Manufacturer><wsdp:ModelName>Brother MFC-L2710DW</wsdp:ModelName>", "",
         "Brother MFC-L2710DW"},
        {"manufacturer is put in front", "<wsdp:Manufacturer>Brother</wsdp:Manufacturer><wsdp:ModelName>MFC-L2710DW</wsdp:ModelName>",
         "", "Brother MFC-L2710DW"},
        {"the test is case-sensitive",
         "<wsdp:Manufacturer>Canon</wsdp:Manufacturer><wsdp:ModelName>CANON MF643</wsdp:ModelName>", "",
         "Canon CANON MF643"},
        {"model only", "<wsdp:ModelName>MF643</wsdp:ModelName>", "<wsdp:FriendlyName>x</wsdp:FriendlyName>", "MF643"},
        {"manufacturer without model is not used", "<wsdp:Manufacturer>Canon</wsdp:Manufacturer>",
         "<wsdp:FriendlyName>Canon:MF643:scan</wsdp:FriendlyName>", "Canon MF643 scan"},
        {"friendly name with colons", "", "<wsdp:FriendlyName>EPSON:ET-4850</wsdp:FriendlyName>", "EPSON ET-4850"},
        {"nothing at all", "", "<wsdp:SerialNumber>1</wsdp:SerialNumber>", "WSD tarayıcı"},
    };
    for (const Case& c : cases) {
        // Every case wraps its sections around the same scan service, so only the model and device
        // sections vary.
        EXPECT_EQ(wsd_device_name(metadata(c.this_model, c.this_device, kScanService)), c.expected) << c.name;
    }
}

TEST(WsdScannerId, FromUuidReferenceElseHost) {
    // A reference starting with urn: or uuid: keeps what follows its urn: prefixes, written after
    // wsd:. For example, urn:urn:uuid:1 gives wsd:uuid:1 and urn:x:uuid:7 gives wsd:x:uuid:7. An
    // http reference or an empty one falls back to the host.
    const std::vector<std::tuple<const char*, const char*, const char*>> cases = {
        {"urn:uuid:1234-5678", "10.0.0.5", "wsd:uuid:1234-5678"},
        {"urn:urn:uuid:1", "10.0.0.5", "wsd:uuid:1"},
        {"uuid:abc", "10.0.0.5", "wsd:uuid:abc"},
        {"http://10.0.0.5:5358/DeviceService/", "10.0.0.5", "wsd:10.0.0.5"},
        {"", "scanner.local", "wsd:scanner.local"},
        {"urn:x:uuid:7", "h", "wsd:x:uuid:7"},
    };
    for (const auto& [epr, host, expected] : cases) EXPECT_EQ(wsd_scanner_id(epr, host), expected) << epr;
}

TEST(WsdScanServiceAddress, PicksTheScanServiceAndItsAddress) {
    struct Case {
        const char* name;
        std::string relationship;
        std::string host;
        Result<std::string> expected;
    };
    // The first Hosted entry whose Types name the scanner service is used, whatever comes before
    // it, and only its first Address element is read. That text is split on whitespace. The piece
    // containing the host wins; failing that, the first piece starting with http; failing that,
    // the whole text trimmed at both ends with its inner spaces kept. Markup inside the address
    // counts as no address at all, and entities such as &amp; are decoded.
    const std::vector<Case> cases = {
        {"print service first, scan service second",
         hosted("wprt:PrinterServiceType", "http://10.0.0.5:5358/print") + kScanService, "10.0.0.5",
         std::string("http://10.0.0.5:5358/WDP/SCAN")},
        {"no scan service", hosted("wprt:PrinterServiceType", "http://10.0.0.5/print"), "10.0.0.5",
         Error("cihaz WSD tarayıcı servisi sunmuyor")},
        {"scan service without address",
         "<wsdp:Hosted><wsdp:Types>wscn:ScannerServiceType</wsdp:Types></wsdp:Hosted>", "10.0.0.5",
         Error("tarayıcı servis adresi yok")},
        {"IPv6 and IPv4 addresses: the one holding the host",
         hosted("wscn:ScannerServiceType", "http://[fe80::1]:5358/scan http://10.0.0.5:5358/scan"), "10.0.0.5",
         std::string("http://10.0.0.5:5358/scan")},
        {"no piece holds the host: the first http one",
         hosted("wscn:ScannerServiceType", "urn:x http://[fe80::1]:5358/scan http://10.9.9.9/scan"), "10.0.0.5",
         std::string("http://[fe80::1]:5358/scan")},
        {"no http piece: the whole text", hosted("wscn:ScannerServiceType", " urn:a  urn:b "), "10.0.0.5",
         std::string("urn:a  urn:b")},
        {"only the first address counts",
         "<wsdp:Hosted><wsdp:Types>wscn:ScannerServiceType</wsdp:Types><wsa:Address>urn:first</wsa:Address>"
         "<wsa:Address>http://10.0.0.5/second</wsa:Address></wsdp:Hosted>",
         "10.0.0.5", std::string("urn:first")},
        {"an address holding markup is no address",
         hosted("wscn:ScannerServiceType", "<x>http://10.0.0.5/</x>"), "10.0.0.5",
         Error("tarayıcı servis adresi yok")},
        {"escaped address is decoded", hosted("wscn:ScannerServiceType", "http://10.0.0.5/s?a=1&amp;b=2"),
         "10.0.0.5", std::string("http://10.0.0.5/s?a=1&b=2")},
    };
    for (const Case& c : cases) {
        // The model and device sections stay empty, because only the Relationship section bears on
        // the address.
        const auto got = wsd_scan_service_address(metadata("", "", c.relationship), c.host);
        ASSERT_EQ(got.ok(), c.expected.ok()) << c.name;
        if (got) EXPECT_EQ(*got, *c.expected) << c.name;
        else EXPECT_EQ(got.error().message(), c.expected.error().message()) << c.name;
    }
}

TEST(DecodeDeviceMetadata, BuildsTheRecordBeforeTheConfiguration) {
    // Manufacturer and model give the name and SerialNumber gives the serial; FriendlyName is
    // present but loses to the model.
    const std::string body =
        metadata("<wsdp:Manufacturer>Kyo</wsdp:Manufacturer><wsdp:ModelName>Scan 1</wsdp:ModelName>",
                 "<wsdp:FriendlyName>f</wsdp:FriendlyName><wsdp:SerialNumber>SN-42</wsdp:SerialNumber>",
                 kScanService);
    // The arguments are the host the device was found at, the metadata URL that HTTP errors name,
    // and the endpoint reference that becomes the id.
    const auto info = decode_device_metadata(reply(200, body), "10.0.0.5", "http://10.0.0.5:5357/", "urn:uuid:abc");
    ASSERT_TRUE(info) << info.error().message();
    ScannerInfo expected;
    expected.id = "wsd:uuid:abc";
    expected.name = "Kyo Scan 1";
    expected.host = "10.0.0.5";
    expected.port = 5358;
    expected.root = "WDP/SCAN";
    // No configuration has been applied yet, so the list is still the default 200 and 300, and
    // has_adf and duplex keep their defaults.
    expected.resolutions = {200, 300};
    expected.serial = "SN-42";
    expected.backend = Backend::Wsd;
    EXPECT_EQ(*info, expected);

    struct FailCase {
        const char* name;
        SoapReply reply;
        const char* message;
    };
    // A non-200 status names the metadata URL, not the service URL. The service address must be
    // http and must carry a port no larger than 65535, so 70000 fails. A trailing colon with no
    // digits is refused as well. Each address failure quotes the offending address.
    const std::vector<FailCase> failures = {
        {"status", reply(500, body), "http://10.0.0.5:5357/: HTTP 500"},
        {"no scan service", reply(200, metadata("", "", hosted("wprt:PrinterServiceType", "http://x/"))),
         "cihaz WSD tarayıcı servisi sunmuyor"},
        {"service address is not http",
         reply(200, metadata("", "", hosted("wscn:ScannerServiceType", "urn:only"))),
         "geçersiz servis adresi: urn:only"},
        {"port too large",
         reply(200, metadata("", "", hosted("wscn:ScannerServiceType", "http://10.0.0.5:70000/s"))),
         "geçersiz servis adresi: http://10.0.0.5:70000/s"},
        {"authority ending in ':' makes no usable host",
         reply(200, metadata("", "", hosted("wscn:ScannerServiceType", "http://10.0.0.5:/s"))),
         "geçersiz servis adresi: http://10.0.0.5:/s"},
    };
    for (const FailCase& c : failures) {
        const auto got = decode_device_metadata(c.reply, "10.0.0.5", "http://10.0.0.5:5357/", "urn:uuid:abc");
        ASSERT_FALSE(got) << c.name;
        EXPECT_EQ(got.error().message(), c.message) << c.name;
    }
}

TEST(ApplyScannerConfiguration, FeederDuplexAndResolutions) {
    const auto widths = [](std::string_view list) { return "<wscn:Widths>" + std::string(list) + "</wscn:Widths>"; };
    const auto w = [](std::string_view v) { return "<wscn:Width>" + std::string(v) + "</wscn:Width>"; };
    struct Case {
        const char* name;
        std::string configuration;
        bool has_adf;
        bool duplex;
        std::vector<std::uint32_t> resolutions;
    };
    // An ADF element sets has_adf. Duplex needs ADFSupportsDuplex to read exactly true, so 1 and
    // True fail. With a feeder front, its widths win even though Platen comes first in the text.
    // Without one, the Platen is used, else the whole configuration, and only the first Widths
    // list found there counts. Widths are sorted with duplicates dropped, a leading plus is
    // accepted, and non-numbers, negatives and empty values are skipped. When nothing parses, the
    // existing list stays.
    const std::vector<Case> cases = {
        {"platen only, widths sorted and unique",
         "<wscn:Platen><wscn:PlatenResolutions>" + widths(w("300") + w("200") + w("300") + w("600")) +
             "</wscn:PlatenResolutions></wscn:Platen>",
         false, false, {200, 300, 600}},
        {"feeder with duplex takes the front's resolutions",
         "<wscn:Platen>" + widths(w("1200")) + "</wscn:Platen><wscn:ADF><wscn:ADFSupportsDuplex>true</wscn:ADFSupportsDuplex>"
             "<wscn:ADFFront>" + widths(w("150") + w("+300")) + "</wscn:ADFFront></wscn:ADF>",
         true, true, {150, 300}},
        {"duplex must read exactly true",
         "<wscn:ADF><wscn:ADFSupportsDuplex>1</wscn:ADFSupportsDuplex></wscn:ADF><wscn:Platen>" + widths(w("100")) +
             "</wscn:Platen>",
         true, false, {100}},
        {"feeder without front: the platen's resolutions",
         "<wscn:ADF><wscn:ADFSupportsDuplex>True</wscn:ADFSupportsDuplex></wscn:ADF><wscn:Platen>" +
             widths(w("75")) + "</wscn:Platen>",
         true, false, {75}},
        {"no source element: the whole configuration", widths(w("400")) + widths(w("500")), false, false, {400}},
        {"no parsable width keeps the defaults",
         "<wscn:Platen>" + widths(w("abc") + w("-5") + w("")) + "</wscn:Platen>", false, false, {200, 300}},
        {"no widths keeps the defaults", "<wscn:Platen/>", false, false, {200, 300}},
    };
    for (const Case& c : cases) {
        ScannerInfo info;
        // Defaults are set first so the cases can tell a kept list from a replaced one.
        info.resolutions = {200, 300};
        apply_scanner_configuration(info, c.configuration);
        EXPECT_EQ(info.has_adf, c.has_adf) << c.name;
        EXPECT_EQ(info.duplex, c.duplex) << c.name;
        EXPECT_EQ(info.resolutions, c.resolutions) << c.name;
    }
}

}  // namespace
}  // namespace kavrin::scanner
