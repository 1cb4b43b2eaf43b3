/*
 * Blocking loopback clients for the tests. http_request opens one connection per request and
 * returns the status, the lower-cased headers and the body. RawConnection sends bytes unchanged
 * over a plain socket, and PageClient::connect upgrades a connection on /ipc to a WebSocket served
 * by SocketClient. Every socket gets a 90 s timeout, so a silent server turns into status 0 or an
 * empty string instead of a hang.
 */
#include "test_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <optional>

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

// A safety net only: no test waits this long unless the server is broken. A
// hostile PDF taken apart on a machine busy with other builds has gone 30 s
// without an event, so the net sits well above that.
constexpr int kSocketTimeoutSeconds = 90;

// Both directions get the timeout, so a blocking write to a server that stops reading fails too,
// not only a read.
void set_timeouts(tcp::socket& socket) {
    timeval timeout{kSocketTimeoutSeconds, 0};
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
}

// ASCII only, other bytes pass unchanged: "Content-Type" becomes "content-type", matching the
// lower-case keys of HttpReply::headers.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

template <class Message>
void add_headers(Message& message, std::uint16_t port, const RequestHeaders& headers) {
    message.set(http::field::host, headers.host.value_or("127.0.0.1:" + std::to_string(port)));
    if (headers.origin) message.set(http::field::origin, *headers.origin);
    if (headers.fetch_site) message.set("Sec-Fetch-Site", *headers.fetch_site);
    if (headers.fetch_mode) message.set("Sec-Fetch-Mode", *headers.fetch_mode);
    if (headers.fetch_dest) message.set("Sec-Fetch-Dest", *headers.fetch_dest);
    if (headers.key) message.set("Kavrin-Key", *headers.key);
}

class SocketClient : public PageClient {
public:
    // io_ is declared before socket_, so it is built first and destroyed last.
    SocketClient() : io_(std::make_unique<net::io_context>()), socket_(*io_) {}
    websocket::stream<tcp::socket>& socket() { return socket_; }

    void send(const std::string& text) override {
        beast::error_code ec;
        socket_.text(true);
        // The write's error is dropped, so send gives the test no sign of failure.
        socket_.write(net::buffer(text), ec);
    }

    // Read asynchronously to have a deadline: asio's blocking read takes the
    // socket's receive timeout for "try again" and waits on without one.
    std::string receive() override {
        beast::flat_buffer buffer;
        std::optional<beast::error_code> result;
        socket_.async_read(buffer, [&result](beast::error_code ec, std::size_t) { result = ec; });
        // restart clears the stopped state left by the previous run; without it run_for would
        // return at once.
        io_->restart();
        io_->run_for(std::chrono::seconds(kSocketTimeoutSeconds));
        // Nothing completed within the deadline. Closing the TCP socket makes the pending read
        // finish with an error, and run() lets that handler run before returning, because it
        // writes to `result` and `buffer`, which live only in this frame.
        if (!result) {
            beast::error_code ignored;
            socket_.next_layer().close(ignored);  // the read ends with an error; the page is gone for good
            io_->restart();
            io_->run();
            return {};
        }
        // A close frame or socket error also gives empty text, which the caller cannot tell apart
        // from a timeout.
        if (*result) return {};
        return beast::buffers_to_string(buffer.data());
    }

private:
    std::unique_ptr<net::io_context> io_;  // outlives the socket
    websocket::stream<tcp::socket> socket_;
};

}  // namespace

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
    http::request<http::string_body> request{http::string_to_verb(method), target, 11};
    add_headers(request, port, headers);
    request.body() = body;
    request.prepare_payload();
    http::write(socket, request, ec);
    if (ec) return {};
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // Raises Beast's default body limit to 1 GiB so large replies still parse.
    parser.body_limit(1u << 30);
    http::read(socket, buffer, parser, ec);
    if (ec) return {};
    HttpReply reply;
    const auto& response = parser.get();
    reply.status = static_cast<int>(response.result_int());
    // A header repeated in the reply keeps only its last value.
    for (const auto& field : response) reply.headers[lower(std::string(field.name_string()))] = std::string(field.value());
    reply.body = response.body();
    return reply;
}

std::string raw_exchange(std::uint16_t port, const std::string& bytes) {
    RawConnection connection(port);
    connection.send(bytes);
    return connection.read_to_end();
}

int status_of(const std::string& raw_reply) {
    // "HTTP/1.1 431 …"
    if (raw_reply.size() < 12 || raw_reply.compare(0, 5, "HTTP/") != 0) return 0;
    // For "HTTP/1.1 431 ..." the first space is at 8, so the three characters from 9 give 431.
    // Input shorter than 12 characters, without the "HTTP/" prefix, or with no digits there gives
    // 0.
    const std::size_t space = raw_reply.find(' ');
    if (space == std::string::npos) return 0;
    try {
        return std::stoi(raw_reply.substr(space + 1, 3));
    } catch (...) {
        return 0;
    }
}

// SOCK_CLOEXEC keeps the descriptor out of programs this process execs. Any failure leaves fd_ at
// -1, which every member checks.
RawConnection::RawConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (fd_ < 0) return;
    timeval timeout{kSocketTimeoutSeconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

RawConnection::~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
}

bool RawConnection::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        // send may write only part of the data, so the loop goes on from `sent`. MSG_NOSIGNAL
        // turns a write to a closed peer into an error return instead of SIGPIPE.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return fd_ >= 0;
}

std::string RawConnection::read_to_end() {
    std::string got;
    char buffer[4096];
    while (fd_ >= 0) {
        // Ends on an orderly close (0) or on an error, including the 90 s receive timeout (-1).
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

bool RawConnection::closed_by_server() {
    char byte = 0;
    // Consumes one byte. It is true only when recv reports an orderly close; data from the server,
    // an error or the timeout give false.
    return fd_ >= 0 && ::recv(fd_, &byte, 1, 0) == 0;
}

std::unique_ptr<PageClient> PageClient::connect(std::uint16_t port, const std::optional<std::string>& key,
                                                const RequestHeaders& headers) {
    auto client = std::make_unique<SocketClient>();
    beast::error_code ec;
    client->socket().next_layer().connect(tcp::endpoint(net::ip::address_v4::loopback(), port), ec);
    if (ec) return nullptr;
    set_timeouts(client->socket().next_layer());
    // A browser takes a message of any size (a large job's page list is tens of megabytes).
    client->socket().read_message_max(0);
    client->socket().set_option(websocket::stream_base::decorator([&](websocket::request_type& request) {
        add_headers(request, port, headers);
    }));
    std::string target = "/ipc";
    if (key) target += "?key=" + shell::percent_encode(*key);
    const std::string host = headers.host.value_or("127.0.0.1:" + std::to_string(port));
    client->socket().handshake(host, target, ec);
    // A refused connection and a handshake the server rejects both give null.
    if (ec) return nullptr;
    return client;
}

std::string PageClient::call(int id, const std::string& command, const std::string& args_json) {
    // command and args_json are inserted as they are, so the command must need no JSON escaping
    // and args_json must already be JSON.
    std::string text = "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + command + "\",\"args\":" + args_json + "}";
    send(text);
    for (;;) {
        std::string message = receive();
        // Only messages that start exactly with {"event" are set aside. The first other message is
        // returned whatever its id; an empty one ends the wait when the socket closed or timed
        // out.
        if (message.empty() || message.rfind("{\"event\"", 0) != 0) return message;
        events.push_back(std::move(message));
    }
}

}  // namespace kavrin::test
