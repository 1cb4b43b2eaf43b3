#pragma once
// A UDP responder for the discovery tests: it receives what reaches its own
// address by unicast and, when given a group, what reaches that group's port
// on loopback, and answers each datagram from its own address with the
// datagrams its handler gives. Only for use on loopback inside a network
// namespace made by the test.

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavrin::scanner::testing {

class UdpResponder {
public:
    // The answers to one received datagram; called on the responder's thread.
    using Handler = std::function<std::vector<std::string>(const std::string& datagram)>;

    UdpResponder(std::string ip, std::uint16_t port, std::optional<std::string> group, Handler handler);
    ~UdpResponder();
    UdpResponder(const UdpResponder&) = delete;
    UdpResponder& operator=(const UdpResponder&) = delete;

    // Whether every socket is set up.
    bool ready() const { return ready_; }
    int received() const { return received_.load(); }

private:
    void run();

    Handler handler_;
    int unicast_fd_ = -1;
    int multicast_fd_ = -1;
    int stop_pipe_[2] = {-1, -1};
    bool ready_ = false;
    std::atomic<int> received_{0};
    std::thread thread_;
};

}  // namespace kavrin::scanner::testing
