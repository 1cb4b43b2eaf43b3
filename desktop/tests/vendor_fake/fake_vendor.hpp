#pragma once
// The vendor's web service as the tests see it: HTTPS on a loopback port with
// a certificate from a test CA, speaking the real protocol over real sockets.
// It answers the vendor's routes (sign-in, sign-out, health) out of the box;
// a test replaces any route to script delays, errors, redirects and bodies,
// and reads the log of every request received. The same server without TLS is
// a plain HTTP listener (to show that a client never reached it), and
// FakeConnectProxy is a proxy that tunnels CONNECT to loopback only.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_ca.hpp"

namespace kavrin::vendor_fake {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct VendorRequest {
    std::string method;
    std::string target;  // path and query as sent
    Headers headers;
    std::string body;
    // The first header of this name (any letter case), or null.
    const std::string* header(std::string_view name) const;
};

struct VendorReply {
    int status = 200;
    Headers headers;
    std::string body;
    // Waits this long after the request arrived before answering.
    std::chrono::milliseconds delay{0};
    // Never answers: the connection stays open until the fake stops.
    bool silent = false;
    // Sends the head (with the whole body's length) and only this many bytes
    // of the body, then nothing more: a download that stalls.
    std::optional<std::size_t> stall_after;

    static VendorReply json(int status, std::string body);
    static VendorReply text(int status, std::string body);
    // A redirect with this status to `location`.
    static VendorReply redirect(int status, std::string location);
};

using VendorHandler = std::function<VendorReply(const VendorRequest&)>;

// The accounts the default sign-in route accepts, and the texts it answers.
inline constexpr std::string_view kWrongPasswordDetail = "E-posta veya şifre hatalı.";

class FakeVendor {
public:
    // HTTPS with a certificate for localhost and 127.0.0.1 issued by `ca`;
    // `port` 0 lets the system choose.
    explicit FakeVendor(const TestCa& ca, std::uint16_t port = 0);
    // The same service over plain HTTP.
    static std::unique_ptr<FakeVendor> plain(std::uint16_t port = 0);
    ~FakeVendor();
    FakeVendor(const FakeVendor&) = delete;
    FakeVendor& operator=(const FakeVendor&) = delete;

    std::uint16_t port() const;
    // "https://127.0.0.1:{port}" (or http for the plain listener): the base address to give the client.
    std::string base() const;
    // The same with "localhost" as host: another host name for the same server.
    std::string base_by_name() const;

    // Adds an account that the sign-in route accepts.
    void add_account(std::string email, std::string password);
    // Replaces the answer of one route ("POST", "/v1/auth/login").
    void on(std::string method, std::string path, VendorHandler handler);

    std::vector<VendorRequest> requests() const;
    // Requests received for one path.
    std::vector<VendorRequest> requests_to(std::string_view path) const;
    // Connections accepted so far (also those that never sent a request).
    std::size_t connections() const;
    // The refresh tokens the sign-in route has issued, in order.
    std::vector<std::string> issued_tokens() const;
    // Waits up to `limit` until `count` requests have arrived; false when they did not.
    bool wait_for_requests(std::size_t count, std::chrono::milliseconds limit) const;

    struct Impl;

private:
    FakeVendor(const TestCa* ca, std::uint16_t port);
    std::unique_ptr<Impl> impl_;
};

// An HTTP proxy that serves CONNECT tunnels to 127.0.0.1 or localhost and
// refuses every other target. With credentials set, a CONNECT without the
// matching Basic Proxy-Authorization is answered 407.
class FakeConnectProxy {
public:
    explicit FakeConnectProxy(std::optional<std::string> credentials = std::nullopt);
    ~FakeConnectProxy();
    FakeConnectProxy(const FakeConnectProxy&) = delete;
    FakeConnectProxy& operator=(const FakeConnectProxy&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:{port}", or with "user:password@" when `with_credentials`.
    std::string address(bool with_credentials = false) const;

    struct Seen {
        std::string target;  // host:port of the CONNECT
        std::optional<std::string> authorization;
    };
    std::vector<Seen> tunnels() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kavrin::vendor_fake
