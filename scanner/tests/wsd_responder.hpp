#pragma once
// A WS-Discovery responder for tests: it answers Probe messages that reach it
// by multicast (when it joins the group) or by unicast on its own address, from
// that address, with scripted answer datagrams. It checks each probe it gets
// with libxml2 and records what is wrong. Only for use on loopback inside a
// network namespace made by the test.

#include <mutex>
#include <string>
#include <vector>

#include "udp_responder.hpp"

namespace kavrin::scanner::testing {

// An answer datagram as a device sends it: a ProbeMatches envelope with one
// match per (types, xaddrs, endpoint reference) given; an empty epr leaves the
// EndpointReference out, an empty xaddrs the XAddrs.
struct ProbeMatchSpec {
    std::string types;
    std::string xaddrs;
    std::string epr;
};
std::string probe_matches_datagram(const std::vector<ProbeMatchSpec>& matches);

class WsdResponder {
public:
    // Answers from `ip`:3702; joins the WS-Discovery group on loopback when
    // `multicast`. Each probe is answered with every datagram of `answers`.
    WsdResponder(std::string ip, bool multicast, std::vector<std::string> answers);

    // Whether its sockets are set up.
    bool ready() const { return udp_.ready(); }
    int probes_received() const { return udp_.received(); }
    std::vector<std::string> problems() const;

private:
    std::vector<std::string> answer(const std::string& probe);

    std::vector<std::string> answers_;
    mutable std::mutex mutex_;
    std::vector<std::string> problems_;
    UdpResponder udp_;  // last: it answers once the rest exists
};

}  // namespace kavrin::scanner::testing
