#pragma once
// What the server's connections share; internal to the server's files.

#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdint>
#include <memory>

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

struct ServerState {
    ServerSettings settings;
    std::uint16_t port = 0;
    std::shared_ptr<Hub> hub;
    std::shared_ptr<AssetScope> assets;
    Server::CallSink sink;  // set before the first connection is accepted
    std::atomic<bool> boot_used{false};
};

// The sender as the request's headers show it; `key` comes from the place
// the route expects it (query of the socket address, header of a POST).
Credentials credentials_of(const Request& request, std::optional<std::string> key);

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
