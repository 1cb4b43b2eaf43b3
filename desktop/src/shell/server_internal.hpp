#pragma once
// What the server's connections share; internal to the server's files.

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "shell/request_rules.hpp"
#include "shell/server.hpp"

namespace kavrin::shell::server_detail {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

using Request = http::request<http::string_body>;
using Response = http::response<http::string_body>;

// Connections that wait for a request head: a program on this computer can
// open them by the thousand and send nothing. Past the bound, the one that
// has waited longest is closed, so that idle connections can never hold
// every descriptor and a new connection of the page is always read.
class WaitingConnections {
public:
    using Ticket = std::uint64_t;
    // Enough for every tab of the page and its images at once (browsers
    // open at most six connections to one host).
    static constexpr std::size_t kMaxWaiting = 64;

    // Notes a connection; `close` ends it should it be pushed out.
    Ticket enter(std::function<void()> close);
    void leave(Ticket ticket);
    // Closes the connection that has waited longest; false when none waits.
    bool push_out_oldest();

private:
    struct Entry {
        Ticket ticket;
        std::function<void()> close;
    };
    std::mutex lock_;
    std::list<Entry> entries_;  // oldest first
    Ticket next_ = 1;
};

// Bytes of replies and events that may wait for one page behind the one
// being written. A live page takes what it is sent within moments: an event
// is a few kilobytes; the largest reply (a 10,000-page job opened, some 34
// MB) is the one being written while it is read. This much waiting means the page
// stopped reading (a hung tab, a stopped browser); its socket is closed,
// which frees what waits. The page connects again with its next call and
// reads the state it shows afresh; the events it missed are not kept for it,
// as no event is kept for a page that connects later.
constexpr std::size_t kMaxQueuedBytes = std::size_t{32} << 20;

struct ServerState {
    ServerSettings settings;
    std::uint16_t port = 0;
    std::shared_ptr<Hub> hub;
    std::shared_ptr<AssetScope> assets;
    Server::CallSink sink;  // set before the first connection is accepted
    std::atomic<bool> boot_used{false};
    WaitingConnections waiting;
};

// How a connection failed, as one line for standard error, or nothing when it
// ended the ordinary way: the peer closed it, it stayed idle past its limit,
// or the server is stopping.
std::optional<std::string> network_failure_line(std::string_view where, const beast::error_code& ec);
// Reports a failure on standard error, the way the program reports what it
// drops (common/guarded); the connection itself is already lost.
void report_network_failure(std::string_view where, const beast::error_code& ec);

// The sender as the request's headers show it; `key` comes from the place
// the route expects it (query of the socket address, header of a POST).
Credentials credentials_of(const http::fields& headers, std::optional<std::string> key);
// The head as the rules see it; the strings stay in `head`.
RequestHead head_of(const http::request_header<>& head);

// A short text reply with the headers every reply carries.
Response text_response(const Request& request, http::status status, std::string_view text);
// Adds the security headers every reply carries.
void add_security_headers(Response& response, const ServerState& state);

// Replies to a GET: page files, assets, the boot address, or "not found".
Response respond_get(const Request& request, ServerState& state);

// Serves one accepted connection.
void start_http_session(tcp::socket socket, std::shared_ptr<ServerState> state);
// Takes over a connection whose request asked for the page socket (already checked).
void start_page_socket(beast::tcp_stream stream, Request upgrade, std::shared_ptr<ServerState> state);

}  // namespace kavrin::shell::server_detail
