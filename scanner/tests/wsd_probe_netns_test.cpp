// What multicasts or listens on the well-known WS-Scan ports runs here, each
// case in a child process inside a network namespace of its own
// (private_network.hpp). Nothing here can reach any other network.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <sstream>

#include "fake_ws_scan_device.hpp"
#include "private_network.hpp"
#include "scanner/wsd_probe.hpp"
#include "scanner/ws_scan_device.hpp"
#include "wsd_responder.hpp"

namespace kavrin::scanner {
namespace {

using testing::ProbeMatchSpec;
using testing::WsdResponder;
using testing::probe_matches_datagram;

// Prints one line per hit as ip, xaddr and epr, so an expected empty string means nothing was
// found.
std::string describe(const std::vector<ProbeHit>& hits) {
    std::ostringstream out;
    for (const ProbeHit& hit : hits) out << hit.ip << " " << hit.xaddr << " " << hit.epr << "\n";
    return out.str();
}

// Builds a ProbeMatches datagram advertising a scan device whose xaddr is port 5358 on ip with id
// as its path and whose epr is urn:uuid:id.
std::string scan_answer(std::string_view ip, std::string_view id) {
    return probe_matches_datagram(
        {{"wsdp:Device wscn:ScanDeviceType", "http://" + std::string(ip) + ":5358/" + std::string(id), "urn:uuid:" + std::string(id)}});
}

// Puts every responder failure into the compared text, so a responder that never got ready or saw
// a bad probe fails the case instead of passing silently.
std::string problems_of(const std::vector<const WsdResponder*>& responders) {
    std::string out;
    for (const WsdResponder* responder : responders) {
        if (!responder->ready()) out += "responder not ready\n";
        for (const std::string& problem : responder->problems()) out += "probe: " + problem + "\n";
    }
    return out;
}

struct ProbeCase {
    const char* name;
    std::function<std::string()> body;
    std::string expected;
};

TEST(WsDiscoveryProbe, FindsScanDevicesOnlyInsideTheNamespace) {
    // Per the case names, WsdResponder's second argument says whether it answers the multicast
    // probe, and the list gives the datagrams it sends back in order.
    const std::vector<ProbeCase> cases = {
        {"a device answering the multicast probe, three probes in the discovery window",
         [] {
             WsdResponder device("127.0.0.2", true, {scan_answer("127.0.0.2", "a")});
             // The expected "probes 3" shows that wsd_probe_thread sends three probes within its
             // discovery window.
             const auto hits = wsd_probe_thread({});
             return problems_of({&device}) + describe(hits) + "probes " + std::to_string(device.probes_received());
         },
         "127.0.0.2 http://127.0.0.2:5358/a urn:uuid:a\nprobes 3"},
        {"a device outside the group is found only through its host",
         [] {
             WsdResponder device("127.0.0.3", false, {scan_answer("127.0.0.3", "b")});
             const auto without = ws_discovery_probe({}, kAddScannerProbeWindow);
             // Only when the host is listed does a unicast probe reach a responder outside the
             // multicast group.
             const auto with = ws_discovery_probe({"127.0.0.3"}, kAddScannerProbeWindow);
             return problems_of({&device}) + "without:\n" + describe(without) + "with:\n" + describe(with);
         },
         "without:\nwith:\n127.0.0.3 http://127.0.0.3:5358/b urn:uuid:b\n"},
        {"printers are ignored and the first answer of each address wins",
         [] {
             WsdResponder printer("127.0.0.4", true,
                                  {probe_matches_datagram({{"wprt:PrintDeviceType", "http://127.0.0.4/p", "urn:uuid:p"}})});
             // The second answer from the same address is dropped, and the printer's answer is
             // filtered out because it lacks the scan device type.
             WsdResponder scanner("127.0.0.5", true, {scan_answer("127.0.0.5", "first"), scan_answer("127.0.0.5", "second")});
             const auto hits = ws_discovery_probe({}, kAddScannerProbeWindow);
             return problems_of({&printer, &scanner}) + describe(hits);
         },
         "127.0.0.5 http://127.0.0.5:5358/first urn:uuid:first\n"},
        {"host names are not probed by unicast, the multicast probe still goes out",
         [] {
             WsdResponder named("127.0.0.1", false, {scan_answer("127.0.0.1", "named")});
             WsdResponder grouped("127.0.0.6", true, {scan_answer("127.0.0.6", "grouped")});
             // Neither host name gets a unicast probe, which the expected "named probes 0" checks,
             // while the multicast probe still finds the grouped device.
             const auto hits = ws_discovery_probe({"localhost", "scanner.invalid"}, kAddScannerProbeWindow);
             return problems_of({&named, &grouped}) + describe(hits) + "named probes " +
                    std::to_string(named.probes_received());
         },
         "127.0.0.6 http://127.0.0.6:5358/grouped urn:uuid:grouped\nnamed probes 0"},
        {"nothing answers", [] { return describe(ws_discovery_probe({"127.0.0.9"}, std::chrono::milliseconds{700})); }, ""},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // outcome.text receives the string the body returned in the child process.
        RUN_IN_PRIVATE_NETWORK(outcome, c.body);
        EXPECT_EQ(outcome.text, c.expected);
    }
}

// A TCP listener on a loopback address and port, for the port probe.
class Listener {
public:
    // Binds and listens on one IPv4 address and port. ok_ is true only when every step succeeds,
    // and the short-circuit skips bind and listen if the socket could not be made.
    Listener(const char* ip, std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, ip, &address.sin_addr);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0;
    }
    ~Listener() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Copying is deleted, so exactly one object closes the descriptor.
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

// Prints each xaddr and flags any endpoint whose epr is not the same as its xaddr, so every
// expected line here has epr equal to xaddr.
std::string describe(const std::vector<WsdEndpoint>& endpoints) {
    std::string out;
    for (const WsdEndpoint& endpoint : endpoints) out += endpoint.xaddr + (endpoint.epr == endpoint.xaddr ? "\n" : " epr differs\n");
    return out;
}

TEST(ProbeWsdEndpoints, OpenWellKnownPortsInTableOrder) {
    struct Case {
        const char* name;
        std::vector<std::uint16_t> open;
        std::string host;
        std::string expected;
    };
    // Whichever ports are open, the results keep the order 5358, 5357, 3911. 5358 carries the
    // /DeviceService/ path and the others only a slash. A host with a path in it is not probed at
    // all.
    const std::vector<Case> cases = {
        {"all three", {3911, 5357, 5358}, "127.0.0.7",
         "http://127.0.0.7:5358/DeviceService/\nhttp://127.0.0.7:5357/\nhttp://127.0.0.7:3911/\n"},
        {"two of them", {3911, 5358}, "127.0.0.7", "http://127.0.0.7:5358/DeviceService/\nhttp://127.0.0.7:3911/\n"},
        {"none", {}, "127.0.0.7", ""},
        {"an unusable host text makes no endpoint", {5358}, "127.0.0.7/x", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RUN_IN_PRIVATE_NETWORK(outcome, [&] {
            // The listeners stay alive until the probe returns, and they are held by pointer
            // because Listener can be neither copied nor moved.
            std::vector<std::unique_ptr<Listener>> listeners;
            for (const std::uint16_t port : c.open) {
                listeners.push_back(std::make_unique<Listener>("127.0.0.7", port));
                // A failed bind returns its own text, which cannot match any expected result.
                if (!listeners.back()->ok()) return std::string("listener failed");
            }
            return describe(probe_wsd_endpoints(c.host));
        });
        EXPECT_EQ(outcome.text, c.expected);
    }
}

TEST(WsdInfoByHost, TriesTheWellKnownPorts) {
    RUN_IN_PRIVATE_NETWORK(found, [] {
        testing::FakeWsScanDevice device("127.0.0.8", 5358);
        if (!device.listening()) return std::string("device not listening");
        // The Get reply hosts a scanner service at device.url("scan"), which is where the expected
        // root "scan" comes from.
        device.script("Get", {testing::soap_ok(
                                 "<wsdp:Hosted><wsa:EndpointReference><wsa:Address>" + device.url("scan") +
                                 "</wsa:Address></wsa:EndpointReference><wsdp:Types>wscn:ScannerServiceType"
                                 "</wsdp:Types></wsdp:Hosted>")});
        device.script("GetScannerElements/ScannerConfiguration",
                      {testing::soap_ok("<sca:ScannerElements><sca:Platen/></sca:ScannerElements>")});
        const auto info = wsd_info_by_host("127.0.0.8");
        std::string out;
        for (const std::string& problem : device.problems()) out += problem + "\n";
        // On failure the device's problems are returned together with the full error chain, so the
        // mismatch shows why.
        if (!info) return out + info.error().full();
        const auto requests = device.requests();
        out += info->id + " " + info->host + ":" + std::to_string(info->port) + "/" + info->root + " " + info->name + "\n";
        // The first request went to /DeviceService/ on port 5358, which shows that the well-known
        // path was tried first.
        if (!requests.empty()) out += requests[0].target + " to " + requests[0].to;
        return out;
    });
    EXPECT_EQ(found.text, "wsd:127.0.0.8 127.0.0.8:5358/scan WSD tarayıcı\n/DeviceService/ to http://127.0.0.8:5358/DeviceService/");

    RUN_IN_PRIVATE_NETWORK(missing, [] {
        // With nothing listening on any well-known port, the error message names the host.
        const auto info = wsd_info_by_host("127.0.0.9");
        return info ? std::string("found ") + info->id : info.error().message();
    });
    EXPECT_EQ(missing.text, "127.0.0.9: WSD yanıtı yok");
}

}  // namespace
}  // namespace kavrin::scanner
