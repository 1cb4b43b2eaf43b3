/*
 * Client helpers that reach the shell server over loopback. `http_request` makes one blocking
 * HTTP/1.1 exchange per call on its own socket and returns a value-initialised reply on any
 * failure. `PageClient::connect` opens a WebSocket to `/ipc`, with the key percent-encoded into
 * the query. `call` sends one command and queues event messages until some other message arrives.
 * `add_headers` gives both kinds of request the same Host, Origin, Sec-Fetch-Site and key headers.
 * Kernel socket timeouts bound every blocking read and write.
 */
#include "test_client.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "shell/request_rules.hpp"

namespace kavrin::test {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;

// A safety net only: no test waits this long unless the server is broken.
constexpr int kSocketTimeoutSeconds = 30;

// Sets kernel send and receive timeouts on the native socket, so a blocking Asio call fails after
// 30 s instead of hanging.
void set_timeouts(tcp::socket& socket) {
    timeval timeout{kSocketTimeoutSeconds, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// Lowercases ASCII letters only; bytes outside A–Z are left as they are.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

template <class Message>
void add_headers(Message& message, std::uint16_t port, const RequestHeaders& headers) {
    message.set(http::field::host, headers.host.value_or("127.0.0.1:" + std::to_string(port)));
    // Each optional header is sent only when the test set it.
    if (headers.origin) message.set(http::field::origin, *headers.origin);
    if (headers.fetch_site) message.set("Sec-Fetch-Site", *headers.fetch_site);
    if (headers.key) message.set("Kavrin-Key", *headers.key);
}

class SocketClient : public PageClient {
public:
    // `io_` is declared before `socket_`, so it is built first. Holding it in a `unique_ptr` keeps
    // its address fixed for the socket.
    SocketClient() : io_(std::make_unique<net::io_context>()), socket_(*io_) {}
    websocket::stream<tcp::socket>& socket() { return socket_; }

    void send(const std::string& text) override {
        beast::error_code ec;
        socket_.text(true);
        socket_.write(net::buffer(text), ec);
    }

    std::string receive() override {
        beast::flat_buffer buffer;
        beast::error_code ec;
        // A read error yields an empty string, which `call` returns as its result.
        socket_.read(buffer, ec);
        if (ec) return {};
        return beast::buffers_to_string(buffer.data());
    }

private:
    std::unique_ptr<net::io_context> io_;  // outlives the socket
    websocket::stream<tcp::socket> socket_;
};

}  // namespace

// Names are stored lowercased, so `name` must be given in lowercase to be found.
std::string HttpReply::header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

HttpReply http_request(std::uint16_t port, const std::string& method, const std::string& target,
                       const RequestHeaders& headers, const std::string& body) {
    net::io_context io;
    tcp::socket socket(io);
    beast::error_code ec;
    socket.connect(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
    if (ec) return {};
    set_timeouts(socket);
    // Beast encodes the HTTP version as 11 for HTTP/1.1.
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    add_headers(request, port, headers);
    request.body() = body;
    // Sets Content-Length from the body, including for an empty body.
    request.prepare_payload();
    http::write(socket, request, ec);
    if (ec) return {};
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Raises the body limit to 1 GiB so large replies are read whole.
    parser.body_limit(1u << 30);
    http::read(socket, buffer, parser, ec);
    if (ec) return {};
    HttpReply reply;
    const auto& response = parser.get();
    reply.status = static_cast<int>(response.result_int());
    // Names are lowercased; when a name repeats, the last value wins.
    for (const auto& field : response) reply.headers[lower(std::string(field.name_string()))] = std::string(field.value());
    reply.body = response.body();
    return reply;
}

std::unique_ptr<PageClient> PageClient::connect(std::uint16_t port, const std::optional<std::string>& key,
                                                const RequestHeaders& headers) {
    auto client = std::make_unique<SocketClient>();
    beast::error_code ec;
    // TCP connect on the lower layer first; the WebSocket handshake follows.
    client->socket().next_layer().connect(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
    if (ec) return nullptr;
    set_timeouts(client->socket().next_layer());
    // The decorator adds the same headers to the handshake request; it runs during `handshake`
    // below, while `port` and `headers` are still in scope.
    client->socket().set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
        add_headers(request, port, headers);
    }));
    std::string target = "/ipc";
    if (key) {
        target += "?key=";
        // Every byte except ASCII letters and digits is percent-encoded with uppercase hex. For
        // example, '+' (0x2B) gives 0x2B >> 4 = 2 and 0x2B & 0xf = B, so "a+b" becomes "a%2Bb".
        for (const char c : *key) {
            const auto byte = static_cast<unsigned char>(c);
            const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            if (plain) {
                target += c;
            } else {
                constexpr char kHex[] = "0123456789ABCDEF";
                target += '%';
                target += kHex[byte >> 4];
                target += kHex[byte & 0xf];
            }
        }
    }
    // The same default Host as `add_headers`, used for the handshake.
    const std::string host = headers.host.value_or("127.0.0.1:" + std::to_string(port));
    client->socket().handshake(host, target, ec);
    if (ec) return nullptr;
    return client;
}

std::string PageClient::call(int id, const std::string& command, const std::string& args_json) {
    // Command and arguments go in unescaped. For example, call(1, "echo", "{}") sends
    // {"id":1,"cmd":"echo","args":{}}.
    std::string text = "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + command + "\",\"args\":" + args_json + "}";
    send(text);
    for (;;) {
        std::string message = receive();
        // Messages beginning {"event" are queued in `events`. Any other message, including the
        // empty one from a failed read, is returned. The reply's id is not compared.
        if (message.empty() || message.rfind("{\"event\"", 0) != 0) return message;
        events.push_back(std::move(message));
    }
}

}  // namespace kavrin::test
