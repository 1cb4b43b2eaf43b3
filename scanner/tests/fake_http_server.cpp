/*
 * A minimal HTTP/1.1 server for tests. The constructor binds a loopback listener and starts one
 * thread that accepts connections one after another. Each connection carries one request, which is
 * read up to its Content-Length, logged, passed to the handler and answered with "Connection:
 * close" before the socket is closed. mutex_ guards the log and stopping_; the destructor sets
 * stopping_, wakes stalled replies and shuts the listener down so that the thread returns.
 */
#include "fake_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cctype>
#include <stdexcept>

namespace kavrin::scanner::testing {

namespace {

// A request that does not arrive whole within this time is dropped (seconds).
constexpr int kReceiveTimeoutSeconds = 10;
// Requests larger than this are not read further (bytes).
constexpr std::size_t kMaxRequestBytes = 1 << 20;

// ASCII case-insensitive equality for header names; the cast to unsigned char keeps std::tolower
// defined for bytes above 127.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Supplies only the status line's text; an unlisted status goes out as, for example, "HTTP/1.1 418
// Status".
std::string reason_of(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 302: return "Found";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        default: return "Status";
    }
}

// send may take only part of the bytes, so the loop continues from where it stopped. MSG_NOSIGNAL
// turns a peer that closed early into an error instead of a SIGPIPE that would end the test run.
bool send_all(int connection, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Returns nullopt on a closed connection, the receive timeout, an oversized request, or a request
// line without two spaces; the caller then drops the connection without answering.
std::optional<FakeRequest> read_request(int connection) {
    std::string data;
    char buffer[8192];
    std::size_t header_end = std::string::npos;
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        // The size limit is checked before each append, so the header data may exceed
        // kMaxRequestBytes by up to one buffer before it is refused.
        if (got <= 0 || data.size() > kMaxRequestBytes) return std::nullopt;
        data.append(buffer, static_cast<std::size_t>(got));
    }
    FakeRequest request;
    std::string_view head(data.data(), header_end);
    const auto line_end = head.find("\r\n");
    const std::string_view request_line = head.substr(0, line_end);
    const auto first = request_line.find(' ');
    const auto second = request_line.find(' ', first + 1);
    // "GET /eSCL/ScannerStatus HTTP/1.1" splits into method "GET" and target
    // "/eSCL/ScannerStatus"; the version is not checked.
    if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
    request.method = std::string(request_line.substr(0, first));
    request.target = std::string(request_line.substr(first + 1, second - first - 1));
    std::size_t length = 0;
    // A head consisting only of the request line has no headers to read.
    std::size_t at = line_end == std::string_view::npos ? head.size() : line_end + 2;
    while (at < head.size()) {
        auto end = head.find("\r\n", at);
        if (end == std::string_view::npos) end = head.size();
        const auto line = head.substr(at, end - at);
        const auto colon = line.find(':');
        if (colon != std::string_view::npos) {
            // Only leading spaces are removed from the value; tabs and trailing spaces stay.
            auto value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            request.headers.push_back({std::string(line.substr(0, colon)), std::string(value)});
            // The last Content-Length wins. Without one the body is read as empty, since chunked
            // bodies are not decoded.
            if (same_name(request.headers.back().name, "Content-Length")) length = std::stoul(std::string(value));
        }
        at = end + 2;
    }
    // This bound limits the body, which the loop below reads without any further size check.
    if (length > kMaxRequestBytes) return std::nullopt;
    // Bytes that arrived together with the headers form the start of the body.
    std::string body = data.substr(header_end + 4);
    while (body.size() < length) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        if (got <= 0) return std::nullopt;
        body.append(buffer, static_cast<std::size_t>(got));
    }
    // Anything past Content-Length is discarded, including a second request sent on the same
    // connection.
    request.body = body.substr(0, length);
    return request;
}

// A proxy set in the environment of the test run would carry the tests'
// requests off loopback: the scanner tests start without one.
const bool kProxyVariablesCleared = [] {
    // Runs once during the static initialization of this file; the flag's value is never read, and
    // only the unsetenv calls matter.
    for (const char* name : {"ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy",
                             "NO_PROXY", "no_proxy"})
        ::unsetenv(name);
    return true;
}();

}  // namespace

// The pointer refers into headers and stays valid only while this request is alive and unchanged.
const std::string* FakeRequest::header(std::string_view name) const {
    for (const auto& h : headers)
        if (same_name(h.name, name)) return &h.value;
    return nullptr;
}

FakeHttpServer::FakeHttpServer(std::string address, FakeHandler handler, std::uint16_t port)
    : host_(std::move(address)), handler_(std::move(handler)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) throw std::runtime_error("socket");
    // SO_REUSEADDR lets a fixed port, such as 80, be bound again while an earlier socket on it
    // lingers in TIME_WAIT.
    const int yes = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (::inet_pton(AF_INET, host_.c_str(), &where.sin_addr) != 1 || (ntohl(where.sin_addr.s_addr) >> 24) != 127)
        throw std::runtime_error("fake servers listen on loopback only");
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || ::listen(listener_, 16) != 0)
        throw std::runtime_error("bind " + host_);
    // With port 0 the system picks the port, and getsockname reports which one.
    socklen_t size = sizeof where;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&where), &size);
    port_ = ntohs(where.sin_port);
    // Started last, once listener_, handler_ and port_ are all set.
    thread_ = std::thread([this] { serve(); });
}

// stopping_ is set before shutdown, so the failing accept4 in serve sees it and returns. join may
// wait for a connection that is still being read, up to the receive timeout.
FakeHttpServer::~FakeHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The wait in answer uses stopping_ as its predicate, so a stall that begins after this
    // notification returns at once.
    stopped_.notify_all();
    ::shutdown(listener_, SHUT_RDWR);
    thread_.join();
    ::close(listener_);
}

std::string FakeHttpServer::origin() const { return "http://" + host_ + ":" + std::to_string(port_); }

std::vector<FakeRequest> FakeHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

// Serves one connection at a time: while a request is read or a reply stalls, new connections wait
// in the listen backlog of 16.
void FakeHttpServer::serve() {
    while (true) {
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Any accept error other than the one caused by shutdown is retried.
        if (connection < 0) {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            continue;
        }
        answer(connection);
        ::close(connection);
    }
}

void FakeHttpServer::answer(int connection) {
    // The timeout bounds each recv call rather than the whole request.
    timeval timeout{kReceiveTimeoutSeconds, 0};
    ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    auto request = read_request(connection);
    if (!request) return;
    {
        std::lock_guard lock(mutex_);
        // Logged before the handler runs, so a stalled reply still appears in requests().
        requests_.push_back(*request);
    }
    FakeReply reply = handler_(*request);
    // Runs on the server thread after the handler returns, outside mutex_.
    if (reply.on_request) reply.on_request();
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + reason_of(reply.status) + "\r\n";
    for (const auto& header : reply.headers) out += header.name + ": " + header.value + "\r\n";
    // declared_length overrides the real size: a 10-byte body declared as 100 reaches the client
    // cut short once the connection closes.
    out += "Content-Length: " + std::to_string(reply.declared_length.value_or(reply.body.size())) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += reply.body;
    // A failed send skips the stall.
    if (!send_all(connection, out)) return;
    // Holds the connection open until the destructor runs, which blocks every later connection
    // meanwhile.
    if (reply.stall) {
        std::unique_lock lock(mutex_);
        stopped_.wait(lock, [this] { return stopping_; });
    }
}

std::uint16_t closed_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace kavrin::scanner::testing
