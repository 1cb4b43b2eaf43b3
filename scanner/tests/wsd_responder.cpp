/*
 * Builds scripted ProbeMatches answers and runs a WS-Discovery responder for tests. The responder
 * answers each probe on port 3702 with the scripted datagrams and notes what it finds wrong in the
 * probe. The UdpResponder calls answer() for each probe received. Problems are appended to
 * problems_ under mutex_ and copied out by problems() under the same lock.
 */
#include "wsd_responder.hpp"

#include "fake_ws_scan_device.hpp"

namespace kavrin::scanner::testing {

namespace {

constexpr std::uint16_t kDiscoveryPort = 3702;
constexpr const char* kGroup = "239.255.255.250";

}  // namespace

// Spec texts are pasted in unescaped, so a test can hand in already escaped text such as &amp; or
// raw markup. An empty epr or xaddrs leaves that element out, but Types is always written, even
// when empty.
std::string probe_matches_datagram(const std::vector<ProbeMatchSpec>& matches) {
    std::string out = R"(<?xml version="1.0" encoding="utf-8"?>)";
    out += R"(<soap:Envelope xmlns:soap=")" + std::string(kTestNsSoap) + R"(" xmlns:wsa=")" + std::string(kTestNsWsa) +
           R"(" xmlns:wsd=")" + std::string(kTestNsWsd) + R"(" xmlns:wscn="http://schemas.microsoft.com/windows/2006/08/wdp/scan">)";
    out += "<soap:Header><wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
           "</soap:Header><soap:Body><wsd:ProbeMatches>";
    for (const ProbeMatchSpec& match : matches) {
        out += "<wsd:ProbeMatch>";
        if (!match.epr.empty()) out += "<wsa:EndpointReference><wsa:Address>" + match.epr + "</wsa:Address></wsa:EndpointReference>";
        out += "<wsd:Types>" + match.types + "</wsd:Types>";
        if (!match.xaddrs.empty()) out += "<wsd:XAddrs>" + match.xaddrs + "</wsd:XAddrs>";
        out += "<wsd:MetadataVersion>1</wsd:MetadataVersion></wsd:ProbeMatch>";
    }
    out += "</wsd:ProbeMatches></soap:Body></soap:Envelope>";
    return out;
}

// udp_ is the last member, so the callback capturing `this` is created only after answers_, mutex_
// and problems_ exist. The multicast group is passed only when `multicast` is set.
WsdResponder::WsdResponder(std::string ip, bool multicast, std::vector<std::string> answers)
    : answers_(std::move(answers)),
      udp_(std::move(ip), kDiscoveryPort, multicast ? std::optional<std::string>(kGroup) : std::nullopt,
           [this](const std::string& probe) { return answer(probe); }) {}

std::vector<std::string> WsdResponder::problems() const {
    std::lock_guard lock(mutex_);
    return problems_;
}

// The scripted answers are returned whether or not problems were found, so a wrong probe still
// gets answered and the test learns of it from problems().
std::vector<std::string> WsdResponder::answer(const std::string& probe) {
    std::vector<std::string> found = envelope_problems(probe);
    if (xpath_text(probe, "/soap:Envelope/soap:Header/wsa:Action") !=
        std::optional<std::string>("http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe")) {
        found.push_back("probe action");
    }
    if (xpath_text(probe, "/soap:Envelope/soap:Header/wsa:To") !=
        std::optional<std::string>("urn:schemas-xmlsoap-org:ws:2005:04:discovery")) {
        found.push_back("probe destination");
    }
    if (xpath_count(probe, "/soap:Envelope/soap:Body/wsd:Probe[not(node())]") != 1) found.push_back("probe body");
    // The lock is taken only when there is something to append.
    if (!found.empty()) {
        std::lock_guard lock(mutex_);
        problems_.insert(problems_.end(), found.begin(), found.end());
    }
    return answers_;
}

}  // namespace kavrin::scanner::testing
