#pragma once
// A scripted HTTP/1.1 server on a loopback address for the scanner tests. It
// serves one connection at a time on its own thread, answers every request
// through the handler with "Connection: close", and records what it received.
// A reply can declare a longer body than it sends (a body cut short) or stall
// after its headers until the server stops (for timeouts).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "scanner/http_client.hpp"
#include "test_clocks.hpp"

namespace kavrin::scanner::testing {

struct FakeRequest {
    std::string method;
    std::string target;
    std::vector<HttpHeader> headers;
    std::string body;
    // The first header of this name (any letter case), or null.
    const std::string* header(std::string_view name) const;
};

struct FakeReply {
    int status = 200;
    std::vector<HttpHeader> headers;  // sent as given, bytes unchanged
    std::string body;
    // Content-Length sent instead of the body's size; the connection is closed
    // after the body, so a larger value leaves the body cut short.
    std::optional<std::size_t> declared_length;
    // Send the headers and the body, then keep the connection open without
    // finishing until the server stops.
    bool stall = false;
    // Runs when the request has arrived, before the reply is sent.
    std::function<void()> on_request;
};

using FakeHandler = std::function<FakeReply(const FakeRequest&)>;

class FakeHttpServer {
public:
    // Listens on `address` (in 127.0.0.0/8) on `port`, or on a port the
    // system chooses when it is 0.
    FakeHttpServer(std::string address, FakeHandler handler, std::uint16_t port = 0);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }
    // "http://{host}:{port}"
    std::string origin() const;
    std::vector<FakeRequest> requests() const;

private:
    void serve();
    void answer(int connection);

    std::string host_;
    std::uint16_t port_ = 0;
    FakeHandler handler_;
    int listener_ = -1;
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<FakeRequest> requests_;
    std::thread thread_;
};

using kavrin::test::FakeClock;

// A loopback port that nothing listens on: bound, then closed again.
std::uint16_t closed_loopback_port();

}  // namespace kavrin::scanner::testing
