#pragma once
// A WS-Discovery responder for tests: it answers Probe messages that reach it
// by multicast (when it joins the group) or by unicast on its own address, from
// that address, with scripted answer datagrams. It checks each probe it gets
// with libxml2 and records what is wrong. Only for use on loopback inside a
// network namespace made by the test.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
    ~WsdResponder();
    WsdResponder(const WsdResponder&) = delete;
    WsdResponder& operator=(const WsdResponder&) = delete;

    // Whether both sockets are set up.
    bool ready() const { return ready_; }
    int probes_received() const { return probes_.load(); }
    std::vector<std::string> problems() const;

private:
    void run();
    void answer(int from_fd, const std::string& probe, const void* to, unsigned to_size);

    std::string ip_;
    std::vector<std::string> answers_;
    int unicast_fd_ = -1;
    int multicast_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    bool ready_ = false;
    std::atomic<int> probes_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> problems_;
    std::thread thread_;
};

}  // namespace kavrin::scanner::testing
