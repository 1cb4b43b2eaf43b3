/*
 * Tests the WS-Discovery side of the scanner search: decoding one answer datagram into a ProbeHit,
 * merging hits per address, the schedule of probe sends, which hosts get a unicast probe, and the
 * shape of the probe envelope. Answer datagrams come from probe_matches_datagram, so the decoder
 * is fed the same envelopes the test responder sends. Each table-driven test streams the case name
 * or inputs into its expectation, so a failure names the row that broke.
 */
#include "scanner/wsd_probe.hpp"

#include <gtest/gtest.h>

#include "fake_ws_scan_device.hpp"
#include "wsd_responder.hpp"

namespace kavrin::scanner {
namespace {

using std::chrono::milliseconds;
using testing::ProbeMatchSpec;
using testing::probe_matches_datagram;

// The Types text of every match below that should count as a scan device.
constexpr const char* kScanTypes = "wscn:ScanDeviceType";

// One row of the decoding table: `sender` is the source IP of the datagram, and an empty
// `expected` means the datagram yields no hit.
struct AnswerCase {
    const char* name;
    std::string datagram;
    std::string sender;
    std::optional<ProbeHit> expected;
};

TEST(DecodeProbeAnswer, ChoosesAddressesOfScanDevices) {
    const std::vector<AnswerCase> cases = {
        {"one scan device",
         probe_matches_datagram({{kScanTypes, "http://10.0.0.5:5358/ws", "urn:uuid:aa"}}), "10.0.0.5",
         ProbeHit{"10.0.0.5", "http://10.0.0.5:5358/ws", "urn:uuid:aa"}},
        {"the address holding the sender comes first",
         probe_matches_datagram({{kScanTypes, "http://[fe80::1]:5358/ws http://10.0.0.5:5358/ws", "urn:uuid:aa"}}),
         "10.0.0.5", ProbeHit{"10.0.0.5", "http://10.0.0.5:5358/ws", "urn:uuid:aa"}},
        {"no address holds the sender: the first http one",
         probe_matches_datagram({{kScanTypes, "https://dev/x http://192.168.9.9/a http://192.168.9.8/b", "urn:uuid:b"}}),
         "10.0.0.5", ProbeHit{"10.0.0.5", "http://192.168.9.9/a", "urn:uuid:b"}},
        {"the address test is a plain substring test",
         probe_matches_datagram({{kScanTypes, "http://10.0.0.1/other http://10.0.0.50:80/ws", "urn:uuid:c"}}),
         "10.0.0.5", ProbeHit{"10.0.0.5", "http://10.0.0.50:80/ws", "urn:uuid:c"}},
        {"a non-http address holding the sender is taken",
         probe_matches_datagram({{kScanTypes, "soap.udp://10.0.0.5:3702", "urn:uuid:d"}}), "10.0.0.5",
         ProbeHit{"10.0.0.5", "soap.udp://10.0.0.5:3702", "urn:uuid:d"}},
        {"no usable address", probe_matches_datagram({{kScanTypes, "https://dev/x", "urn:uuid:e"}}), "10.0.0.5",
         std::nullopt},
        {"no XAddrs", probe_matches_datagram({{kScanTypes, "", "urn:uuid:f"}}), "10.0.0.5", std::nullopt},
        {"not a scan device",
         probe_matches_datagram({{"wsdp:Device wprt:PrintDeviceType", "http://10.0.0.5/p", "urn:uuid:g"}}),
         "10.0.0.5", std::nullopt},
        {"the first scan device among the matches",
         probe_matches_datagram({{"wprt:PrintDeviceType", "http://10.0.0.5/print", "urn:uuid:p"},
                                 {"wsdp:Device wscn:ScanDeviceType", "http://10.0.0.5/scan", "urn:uuid:s"}}),
         "10.0.0.5", ProbeHit{"10.0.0.5", "http://10.0.0.5/scan", "urn:uuid:s"}},
        {"no endpoint reference: the address stands in",
         probe_matches_datagram({{kScanTypes, "http://10.0.0.5:5358/ws", ""}}), "10.0.0.5",
         ProbeHit{"10.0.0.5", "http://10.0.0.5:5358/ws", "http://10.0.0.5:5358/ws"}},
        {"escaped text is read as its value",
         probe_matches_datagram({{kScanTypes, "http://10.0.0.5/ws?a=1&amp;b=2", "urn:uuid:x&amp;y"}}), "10.0.0.5",
         ProbeHit{"10.0.0.5", "http://10.0.0.5/ws?a=1&b=2", "urn:uuid:x&y"}},
        {"an endpoint reference holding markup counts as missing",
         probe_matches_datagram({{kScanTypes, "http://10.0.0.5/ws", "<x>urn:uuid:1</x>"}}), "10.0.0.5",
         ProbeHit{"10.0.0.5", "http://10.0.0.5/ws", "http://10.0.0.5/ws"}},
        {"types with another prefix", "<ProbeMatch><Types>ns9:ScanDeviceType</Types><XAddrs>http://h/</XAddrs></ProbeMatch>",
         "10.0.0.5", ProbeHit{"10.0.0.5", "http://h/", "http://h/"}},
        {"no match at all", "<Envelope><Body><Hello/></Body></Envelope>", "10.0.0.5", std::nullopt},
        {"garbage", "\x01\x02 not xml", "10.0.0.5", std::nullopt},
    };
    // The test keeps going after a failed row; the streamed name tells which case differed.
    for (const AnswerCase& c : cases) EXPECT_EQ(decode_probe_answer(c.datagram, c.sender), c.expected) << c.name;
}

TEST(AddProbeHit, FirstAnswerOfEachAddressWins) {
    std::vector<ProbeHit> hits;
    add_probe_hit(hits, {"10.0.0.5", "http://10.0.0.5/a", "urn:uuid:1"});
    add_probe_hit(hits, {"10.0.0.6", "http://10.0.0.6/a", "urn:uuid:2"});
    add_probe_hit(hits, {"10.0.0.5", "http://10.0.0.5/other", "urn:uuid:3"});
    add_probe_hit(hits, {"10.0.0.50", "http://10.0.0.50/a", "urn:uuid:4"});
    EXPECT_EQ(hits, (std::vector<ProbeHit>{{"10.0.0.5", "http://10.0.0.5/a", "urn:uuid:1"},
                                            {"10.0.0.6", "http://10.0.0.6/a", "urn:uuid:2"},
                                            {"10.0.0.50", "http://10.0.0.50/a", "urn:uuid:4"}}));
}

// Read from the rows: send n (from 0) is due once elapsed reaches n × 600 ms. So after one send,
// 599 ms is not due and 600 ms is. After three sends nothing is ever due, and a negative count is
// never due.
TEST(ProbeSendDue, ThreeRoundsAtTheirMoments) {
    struct Case {
        int sends_made;
        milliseconds elapsed;
        bool due;
    };
    const std::vector<Case> cases = {
        {0, milliseconds{0}, true},       {0, milliseconds{5000}, true},   {1, milliseconds{599}, false},
        {1, milliseconds{600}, true},     {1, milliseconds{700}, true},    {2, milliseconds{1199}, false},
        {2, milliseconds{1200}, true},    {3, milliseconds{1800}, false},  {3, milliseconds{100000}, false},
        {-1, milliseconds{0}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(probe_send_due(c.sends_made, c.elapsed), c.due) << c.sends_made << " " << c.elapsed.count();
    }
}

TEST(ProbeUnicastHosts, OnlyNumericIpv4AddressesAreProbed) {
    const std::vector<std::string> hosts = {"10.0.0.5",  "scanner.local", "192.168.1.300", "10.0.0",
                                            "::1",       "127.0.0.2",     " 10.0.0.7",     "10.0.0.8:80",
                                            "localhost", ""};
    EXPECT_EQ(probe_unicast_hosts(hosts), (std::vector<std::string>{"10.0.0.5", "127.0.0.2"}));
}

// The same three checks WsdResponder::answer applies to every probe it receives, so a probe
// passing here is not reported as a problem there.
TEST(ProbeEnvelope, AsksEveryDevice) {
    const std::string probe = probe_envelope();
    EXPECT_EQ(testing::envelope_problems(probe), std::vector<std::string>{});
    EXPECT_EQ(testing::xpath_text(probe, "/soap:Envelope/soap:Header/wsa:To"),
              std::optional<std::string>("urn:schemas-xmlsoap-org:ws:2005:04:discovery"));
    EXPECT_EQ(testing::xpath_text(probe, "/soap:Envelope/soap:Header/wsa:Action"),
              std::optional<std::string>("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe"));
    EXPECT_EQ(testing::xpath_count(probe, "/soap:Envelope/soap:Body/wsd:Probe[not(node())]"), 1);
}

}  // namespace
}  // namespace kavrin::scanner
