// Adding a scanner by the host the user typed, against fake devices on
// loopback addresses inside a network namespace of the test's: the WS-Scan
// side sends a WS-Discovery probe by multicast, which must not leave it.

#include <gtest/gtest.h>

#include <string>

#include "escl_documents.hpp"
#include "fake_escl_device.hpp"
#include "fake_ws_scan_device.hpp"
#include "private_network.hpp"
#include "scanner/host_probe.hpp"
#include "wsd_responder.hpp"

namespace kavrin::scanner {
namespace {

using testing::FakeEsclDevice;
using testing::FakeWsScanDevice;
using testing::WsdResponder;

// A WS-Scan device's answer to the metadata Get: its scan service at `service`.
testing::DeviceReply metadata_naming(const std::string& service) {
    // The device's answer to the metadata Get: one hosted service of type wscn:ScannerServiceType,
    // reachable at `service`.
    return testing::soap_ok("<wsdp:Hosted><wsa:EndpointReference><wsa:Address>" + service +
                            "</wsa:Address></wsa:EndpointReference><wsdp:Types>wscn:ScannerServiceType"
                            "</wsdp:Types></wsdp:Hosted>");
}

// The replies of a WS-Scan device that describes itself fully.
void script_ws_scan(FakeWsScanDevice& device) {
    // The metadata points at the fake's own "/scan" path. The configuration reports a platen. Each
    // key has a single reply, which repeats for every later request.
    device.script("Get", {metadata_naming(device.url("scan"))});
    device.script("GetScannerElements/ScannerConfiguration",
                  {testing::soap_ok("<sca:ScannerElements><sca:Platen/></sca:ScannerElements>")});
}

// Builds a ProbeMatches datagram with one match: the scan-device types, the address `xaddr` and
// the endpoint "urn:uuid:" + id. For example, id "ws3" gives urn:uuid:ws3.
std::string scan_answer(const std::string& xaddr, const std::string& id) {
    return testing::probe_matches_datagram({{"wsdp:Device wscn:ScanDeviceType", xaddr, "urn:uuid:" + id}});
}

// Flattens either outcome into one line, "backend id host:port/root" or "error: message", so each
// case can be checked as a single string.
std::string outcome_of(const Result<ScannerInfo>& found) {
    if (!found) return "error: " + found.error().message();
    return std::string(backend_name(found->backend)) + " " + found->id + " " + found->host + ":" + std::to_string(found->port) + "/" + found->root;
}

TEST(ProbeHost, ESclFirstThenWsScanFromTheTypedAddressOnly) {
    const struct {
        const char* name;
        std::string (*body)();
        std::string expected;
    } cases[] = {
        {"a device that answers eSCL is not asked for WS-Scan",
         [] {
             FakeEsclDevice device("127.0.0.2", "eSCL", kEsclUsualPort);
             device.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesWithFeeder));
             WsdResponder responder("127.0.0.2", true, {scan_answer("http://127.0.0.2:5358/x", "x")});
             const auto found = probe_host("127.0.0.2");
             // A count of 0 shows that the eSCL answer ended the search before any WS-Discovery
             // probe was sent.
             return outcome_of(found) + " probes " + std::to_string(responder.probes_received());
         },
         "escl 4509a320-00a0-008f-00b6-002507510eca 127.0.0.2:80/eSCL probes 0"},
        {"a WS-Scan device found by the probe of its address",
         [] {
             FakeWsScanDevice device("127.0.0.3", 0);
             script_ws_scan(device);
             WsdResponder responder("127.0.0.3", false, {scan_answer(device.url("dev"), "ws3")});
             return outcome_of(probe_host("127.0.0.3"));
         },
         "wsd wsd:uuid:ws3 127.0.0.3:" },
        {"an answer from another address is ignored; only the well-known ports are tried",
         [] {
             FakeWsScanDevice elsewhere("127.0.0.5", 0);
             script_ws_scan(elsewhere);
             WsdResponder responder("127.0.0.5", true, {scan_answer(elsewhere.url("dev"), "ws5")});
             // The only answer comes from .5, while the host typed is .6. The error therefore
             // lists the eSCL tries on ports 80, 443 and 9095 in that order, and then "WSD yanıtı
             // yok".
             return outcome_of(probe_host("127.0.0.6"));
         },
         "error: eSCL: http://127.0.0.6:80/eSCL/ScannerCapabilities, http://127.0.0.6:443/eSCL/ScannerCapabilities "
         "(Kavrin tarayıcıya düz http ile bağlanır; cihaz yalnız https konuşuyorsa panelinden eSCL için http'yi "
         "açın), http://127.0.0.6:9095/eSCL/ScannerCapabilities; WSD: 127.0.0.6: WSD yanıtı yok"},
        {"an address with a query makes no request",
         [] { return outcome_of(probe_host("127.0.0.2/x?y")); },
         "error: adres okunamadı; örnekler: 192.168.1.20, 192.168.1.20:9095, http://192.168.1.20:9095/eSCL"},
        {"a host with two ports makes no request",
         [] { return outcome_of(probe_host("127.0.0.70:9095:80")); },
         "error: adres okunamadı; örnekler: 192.168.1.20, 192.168.1.20:9095, http://192.168.1.20:9095/eSCL"},
        {"eSCL on another port, found by the host alone",
         [] {
             FakeEsclDevice device("127.0.0.70", "eSCL", kKyoceraEsclPort);
             device.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesOtherPort));
             return outcome_of(probe_host("127.0.0.70"));
         },
         "escl 4509a320-0032-00bd-00c2-0017c8bd0bd8 127.0.0.70:9095/eSCL"},
        {"eSCL on another port, by host and port",
         [] {
             FakeEsclDevice device("127.0.0.70", "eSCL", kKyoceraEsclPort);
             device.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesOtherPort));
             return outcome_of(probe_host("127.0.0.70:9095"));
         },
         "escl 4509a320-0032-00bd-00c2-0017c8bd0bd8 127.0.0.70:9095/eSCL"},
        {"eSCL at a port and root of its own, by its eSCL address",
         [] {
             FakeEsclDevice device("127.0.0.71", "scan/eSCL", 8080);
             device.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesSingleResolution));
             return outcome_of(probe_host("http://127.0.0.71:8080/scan/eSCL"));
         },
         "escl 00000000-0000-1000-8000-00bbc1e7a2b1 127.0.0.71:8080/scan/eSCL"},
        {"the usual port comes first when two answer",
         [] {
             // Two devices share one address on different ports. The expected id is that of the
             // port-80 device.
             FakeEsclDevice usual("127.0.0.72", "eSCL", kEsclUsualPort);
             usual.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesSingleResolution));
             FakeEsclDevice other("127.0.0.72", "eSCL", kKyoceraEsclPort);
             other.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesOtherPort));
             return outcome_of(probe_host("127.0.0.72"));
         },
         "escl 00000000-0000-1000-8000-00bbc1e7a2b1 127.0.0.72:80/eSCL"},
        {"a port typed is the only one asked",
         [] {
             FakeEsclDevice device("127.0.0.73", "eSCL", kEsclUsualPort);
             device.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesSingleResolution));
             const auto found = probe_host("127.0.0.73:9095");
             // A count of 0 shows the device on port 80 was never asked, because the host was
             // typed with port 9095.
             return "asked " + std::to_string(device.requests().size()) + " " + outcome_of(found);
         },
         "asked 0 error: eSCL: http://127.0.0.73:9095/eSCL/ScannerCapabilities; WSD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body runs through RUN_IN_PRIVATE_NETWORK, and its returned text arrives as
        // `outcome.text`.
        RUN_IN_PRIVATE_NETWORK(outcome, c.body);
        EXPECT_TRUE(outcome.text.starts_with(c.expected)) << outcome.text;
    }
}

TEST(AddScannerFailure, NamesTheHostAsTypedAndBothProbes) {
    // The host keeps its surrounding spaces exactly as typed. The WSD part of the expected text
    // shows "c", the context of the second error, and not its message "b".
    EXPECT_EQ(add_scanner_failure(" 10.0.0.9 ", probe_errors(Error("a"), Error("b").context("c"))),
              " 10.0.0.9  adresinde tarayıcı bulunamadı (eSCL: a; WSD: c). Cihaz eSCL (AirScan) ya da WSD Tarama "
              "konuşmalı (Kyocera'da Command Center RX → Ağ Ayarları → Protokol → WSD Tarama açık olmalı). İkisi "
              "de yoksa üreticinin Linux (SANE) tarayıcı sürücüsünü kurup cihazı tanıtın (\"scanimage -L\" "
              "listesinde görünmeli); sonra \"Yeniden ara\" ile listede görünür.");
}

}  // namespace
}  // namespace kavrin::scanner
