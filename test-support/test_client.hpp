#pragma once
// Blocking loopback clients for the shell's tests: one HTTP request, or a
// page socket. Every read has a generous socket timeout so that a broken
// server fails a test instead of hanging it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kavrin::test {

struct HttpReply {
    int status = 0;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    bool has(const std::string& name) const { return headers.count(name) != 0; }
    std::string header(const std::string& name) const;
};

struct RequestHeaders {
    std::optional<std::string> host = std::nullopt;  // default "127.0.0.1:PORT"
    std::optional<std::string> origin = std::nullopt;
    std::optional<std::string> fetch_site = std::nullopt;
    std::optional<std::string> fetch_mode = std::nullopt;
    std::optional<std::string> fetch_dest = std::nullopt;
    std::optional<std::string> key = std::nullopt;  // sent as Kavrin-Key
};

// Sends one request and reads its reply; status 0 when the connection failed.
HttpReply http_request(std::uint16_t port, const std::string& method, const std::string& target,
                       const RequestHeaders& headers = {}, const std::string& body = {});

// A plain TCP connection for requests no well-behaved client sends.
class RawConnection {
public:
    explicit RawConnection(std::uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool connected() const { return fd_ >= 0; }
    bool send(const std::string& bytes);
    // Everything the server sends until it closes (or the safety timeout).
    std::string read_to_end();
    // True when the server has closed the connection without a word.
    bool closed_by_server();

private:
    int fd_ = -1;
};

// Sends `bytes` as they are and returns all the server answers until it closes.
std::string raw_exchange(std::uint16_t port, const std::string& bytes);
// The status code of a raw reply's status line; 0 when there is none.
int status_of(const std::string& raw_reply);

// A page socket. `connect` returns null when the handshake is refused.
class PageClient {
public:
    virtual ~PageClient() = default;
    static std::unique_ptr<PageClient> connect(std::uint16_t port, const std::optional<std::string>& key,
                                               const RequestHeaders& headers = {});
    virtual void send(const std::string& text) = 0;
    // The next message; empty when the socket closed or timed out.
    virtual std::string receive() = 0;
    // Sends a call and returns the next message that is not an event (events are kept).
    std::string call(int id, const std::string& command, const std::string& args_json = "{}");
    std::vector<std::string> events;
};

}  // namespace kavrin::test
