// Discovery against fake devices on loopback addresses inside a network
// namespace of the test's (private_network.hpp): a multicast DNS responder,
// WS-Discovery responders, eSCL and WS-Scan devices. The namespace's default
// route leads to loopback, so "this computer's address" is 127.0.0.1 there and
// the subnet sweep covers 127.0.0.1 to 127.0.0.254 and nothing else.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "escl_documents.hpp"
#include "fake_escl_device.hpp"
#include "fake_wia.hpp"
#include "fake_ws_scan_device.hpp"
#include "private_network.hpp"
#include "scanner/discovery.hpp"
#include "udp_responder.hpp"
#include "wsd_responder.hpp"

namespace kavrin::scanner {
namespace {

using testing::FakeEsclDevice;
using testing::FakeWsScanDevice;
using testing::UdpResponder;
using testing::WsdResponder;

using Bytes = std::string;

// Encodes a dotted name as DNS labels, each preceded by its length byte and closed by a zero byte.
// For example, "_uscan._tcp.local" becomes 6 "_uscan" 4 "_tcp" 5 "local" 0.
Bytes name(const std::string& dotted) {
    Bytes out;
    std::size_t start = 0;
    while (start < dotted.size()) {
        const std::size_t dot = std::min(dotted.find('.', start), dotted.size());
        out += static_cast<char>(dot - start);
        out += dotted.substr(start, dot - start);
        start = dot + 1;
    }
    return out + '\0';
}

// Two bytes, high byte first, as DNS carries its 16-bit fields: 0x8400 gives 0x84 then 0x00.
Bytes u16(std::uint16_t value) { return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)}; }

// One resource record: owner name, type, class 1 (IN), a four-byte TTL (0x78, 120 seconds), then
// the data length cut to 16 bits, then the data.
Bytes record(const Bytes& owner, std::uint16_t type, const Bytes& data) {
    return owner + u16(type) + u16(1) + Bytes("\0\0\0\x78", 4) + u16(static_cast<std::uint16_t>(data.size())) + data;
}

// A device's answer: one eSCL service `instance` on `target` (A: `address`) at `port`.
Bytes mdns_answer(const std::string& instance, std::uint16_t port, const std::string& target, Bytes address) {
    const std::string full = instance + "._uscan._tcp.local";
    // Header: ID 0, flags 0x8400 (response, authoritative), no question, one answer and three
    // additional records. The answer is the PTR (12) from the service type to the instance. SRV
    // (33: priority and weight 0, port, target), TXT (16: one 7-byte string "rs=eSCL") and the
    // target's A record (1) follow.
    return u16(0) + u16(0x8400) + u16(0) + u16(1) + u16(0) + u16(3) +
           record(name("_uscan._tcp.local"), 12, name(full)) +
           record(name(full), 33, u16(0) + u16(0) + u16(port) + name(target)) +
           record(name(full), 16, Bytes("\x07rs=eSCL", 8)) + record(name(target), 1, address);
}

// Answers only our query, from `ip`:5353, by unicast to the asker.
std::unique_ptr<UdpResponder> mdns_responder(const std::string& ip, std::vector<Bytes> answers) {
    const std::vector<std::uint8_t> query = mdns_query();
    return std::make_unique<UdpResponder>(ip, kMdnsPort, "224.0.0.251", [query, answers](const std::string& got) {
        return got == std::string(query.begin(), query.end()) ? answers : std::vector<Bytes>{};
    });
}

std::string scan_answer(const std::string& xaddr, const std::string& id) {
    // The Types hold ScanDeviceType, which decode_probe_answer searches for. The expected lines
    // show the endpoint address "urn:uuid:" + id as the id "wsd:uuid:" + id.
    return testing::probe_matches_datagram({{"wsdp:Device wscn:ScanDeviceType", xaddr, "urn:uuid:" + id}});
}

void script_ws_scan(FakeWsScanDevice& device) {
    // A Get answer names one hosted scanner service at the device's "scan" address, which the
    // expected lines show as the record's root. The scanner description that follows offers only a
    // platen.
    device.script("Get", {testing::soap_ok("<wsdp:Hosted><wsa:EndpointReference><wsa:Address>" + device.url("scan") +
                                           "</wsa:Address></wsa:EndpointReference><wsdp:Types>wscn:ScannerServiceType"
                                           "</wsdp:Types></wsdp:Hosted>")});
    device.script("GetScannerElements/ScannerConfiguration",
                  {testing::soap_ok("<sca:ScannerElements><sca:Platen/></sca:ScannerElements>")});
}

// Writes one "backend id host root" line per record, in the order discover returned them, then a
// last line for a reported local listing failure.
std::string describe(const Discovery& found) {
    std::string out;
    for (const ScannerInfo& s : found.scanners)
        out += std::string(backend_name(s.backend)) + " " + s.id + " " + s.host + " " + s.root + "\n";
    if (found.local_failure) out += "local: " + *found.local_failure + "\n";
    return out;
}

TEST(Discover, EachSourceInOrderAndEachDeviceOnce) {
    RUN_IN_PRIVATE_NETWORK(outcome, [] {
        // Found by multicast DNS, twice announced, also answering WS-Discovery.
        FakeEsclDevice announced("127.0.0.2");
        announced.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesFlatbed));
        const auto mdns = mdns_responder(
            "127.0.0.2", {mdns_answer("Ofis", announced.port(), "Ofis.local", Bytes("\x7F\0\0\x02", 4)),
                          mdns_answer("Ofis-2", announced.port(), "ofis.local", Bytes("\x7F\0\0\x02", 4))});
        WsdResponder also_wsd("127.0.0.2", true, {scan_answer("http://127.0.0.2:5358/x", "x")});
        // A WS-Scan device found by WS-Discovery.
        FakeWsScanDevice ws_device("127.0.0.3", 0);
        script_ws_scan(ws_device);
        WsdResponder ws("127.0.0.3", true, {scan_answer(ws_device.url("dev"), "ws3")});
        // A remembered eSCL host.
        FakeEsclDevice remembered("127.0.0.4", "eSCL", 80);
        remembered.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesWithFeeder));
        // A local device.
        wia::testing::FakeWia local;
        local.devices.push_back({});
        local.devices.back().id = "libusb:001:002";
        local.devices.back().port_name = "libusb:001:002";
        // If a responder failed to start, this text cannot match, so the failure reads plainly.
        if (!mdns->ready() || !ws.ready() || !also_wsd.ready()) return std::string("responders not ready");
        const std::string found = describe(discover({"127.0.0.4", "127.0.0.9"}, false, local.connect()));
        return found + "mdns queries " + std::to_string(mdns->received());
    });
    EXPECT_EQ(outcome.text,
              "escl 127.0.0.2 127.0.0.2 eSCL\n"
              "escl 4509a320-00a0-008f-00b6-002507510eca 127.0.0.4 eSCL\n"
              "wsd wsd:uuid:ws3 127.0.0.3 scan\n"
              "wia wia:libusb:001:002 USB libusb:001:002\n"
              "mdns queries 3");
}

TEST(Discover, TheSweepFindsESclDevicesOfTheSubnetInAddressOrder) {
    RUN_IN_PRIVATE_NETWORK(outcome, [] {
        // Without the sweep neither device is found, so nothing stands between the own address and
        // "swept:". With the sweep, .50 comes before .60 although .60 was started first.
        const auto own = local_ipv4();
        if (!own) return std::string("no own address");
        FakeEsclDevice later("127.0.0.60", "eSCL", 80);
        later.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesFlatbed));
        FakeEsclDevice earlier("127.0.0.50", "eSCL", 80);
        earlier.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesWithFeeder));
        wia::testing::FakeWia none;
        const std::string without_sweep = describe(discover({}, false, none.connect()));
        // A local layer silent past its limit is told beside what was found.
        wia::testing::FakeWia silent;
        // The failure is reported as a "local:" line after the found devices: a fixed prefix, this
        // description, then a period.
        silent.listing_failure = wia::HrFailure{wia::E_TIMEOUT, "tarayıcı yardımcısı 15 saniyede yanıt vermedi"};
        const std::string swept = describe(discover({}, true, silent.connect()));
        return ipv4_text(*own) + "\n" + without_sweep + "swept:\n" + swept;
    });
    EXPECT_EQ(outcome.text,
              "127.0.0.1\n"
              "swept:\n"
              "escl 4509a320-00a0-008f-00b6-002507510eca 127.0.0.50 eSCL\n"
              "escl 127.0.0.60 127.0.0.60 eSCL\n"
              "local: Yerel tarayıcılar listelenemedi: tarayıcı yardımcısı 15 saniyede yanıt vermedi.\n");
}

TEST(Discover, WithoutARouteTheSweepSendsToTheGroupOnly) {
    // The expected text lacks "an own address", so no own address is known. The eSCL device at .50
    // is not found, the responder at .4 gets no unicast probe, and only the WS-Scan device at .3
    // is found.
    RUN_IN_PRIVATE_NETWORK(outcome, [] {
        FakeEsclDevice on_port_80("127.0.0.50", "eSCL", 80);
        on_port_80.set_capabilities(testing::capabilities_reply(testing::kCapabilitiesFlatbed));
        FakeWsScanDevice grouped_device("127.0.0.3", 0);
        script_ws_scan(grouped_device);
        WsdResponder grouped("127.0.0.3", true, {scan_answer(grouped_device.url("dev"), "ws3")});
        WsdResponder unicast_only("127.0.0.4", false, {scan_answer("http://127.0.0.4:5358/x", "x")});
        wia::testing::FakeWia none;
        const std::string found = describe(discover({}, true, none.connect()));
        return std::string(local_ipv4() ? "an own address\n" : "") + found + "unicast probes " +
               std::to_string(unicast_only.probes_received());
    }, testing::DefaultRoute::None);
    EXPECT_EQ(outcome.text, "wsd wsd:uuid:ws3 127.0.0.3 scan\nunicast probes 0");
}

// Only a listing that did not answer, or whose helper broke, is told.
TEST(LocalListingFailure, TellsASilentOrBrokenListingOnly) {
    // A timeout, or a device-communication failure with a description, is told as the prefix, that
    // description and a period. Device communication without a description, a missing library and
    // a general failure are not told.
    const struct {
        wia::HrFailure failure;
        std::optional<std::string> told;
    } cases[] = {
        {{wia::E_TIMEOUT, "tarayıcı yardımcısı 15 saniyede yanıt vermedi"},
         "Yerel tarayıcılar listelenemedi: tarayıcı yardımcısı 15 saniyede yanıt vermedi."},
        {{wia::WIA_ERROR_DEVICE_COMMUNICATION, "yerel tarayıcı yardımcısı beklenmedik biçimde kapandı"},
         "Yerel tarayıcılar listelenemedi: yerel tarayıcı yardımcısı beklenmedik biçimde kapandı."},
        // SANE's own input/output status, without a description of the layer's.
        {{wia::WIA_ERROR_DEVICE_COMMUNICATION, ""}, std::nullopt},
        {{wia::E_MOD_NOT_FOUND, "Yerel tarayıcılar için SANE kitaplığı (libsane.so.1) yüklenemedi"}, std::nullopt},
        {{wia::E_FAIL, "SANE başlatılamadı: Invalid argument"}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(local_listing_failure(c.failure), c.told) << c.failure.description;
}

TEST(PushUnique, OneRecordPerIdAndPerNetworkHost) {
    // Builds a record with only id, host and backend set; the root stays empty, hence the trailing
    // space in each described line.
    const auto record = [](std::string id, std::string host, Backend backend) {
        ScannerInfo info;
        info.id = std::move(id);
        info.host = std::move(host);
        info.backend = backend;
        return info;
    };
    std::vector<ScannerInfo> found;
    push_unique(found, record("a", "10.0.0.1", Backend::Escl));
    push_unique(found, record("b", "10.0.0.1", Backend::Wsd));     // same host
    push_unique(found, record("a", "10.0.0.2", Backend::Escl));    // same id
    push_unique(found, record("wia:1", "USB", Backend::Wia));
    push_unique(found, record("wia:2", "USB", Backend::Wia));      // local devices share "USB"
    push_unique(found, record("wia:1", "Windows", Backend::Wia));  // same id
    push_unique(found, record("c", "USB", Backend::Escl));         // a network record on a listed host
    // A record is dropped when its id is known or, for a network backend, when its host is known.
    // Local records all share "USB" and are kept, but an eSCL record on "USB" is dropped. The
    // records that stay keep their order.
    EXPECT_EQ(describe({found, std::nullopt}), "escl a 10.0.0.1 \nwia wia:1 USB \nwia wia:2 USB \n");
}

TEST(SweepAddresses, TheOther254OfTheSlash24) {
    // 0xC0A80117 splits as C0 = 192, A8 = 168, 01 = 1, 17 = 23.
    const auto addresses = sweep_addresses(0xC0A80117u);  // 192.168.1.23
    // 254 entries running from .1 to .254, so neither .0 nor .255 is at an end.
    ASSERT_EQ(addresses.size(), 254u);
    EXPECT_EQ(ipv4_text(addresses.front()), "192.168.1.1");
    EXPECT_EQ(ipv4_text(addresses.back()), "192.168.1.254");
}

}  // namespace
}  // namespace kavrin::scanner
