#pragma once
// The scanner protocols' policy of the program's HTTP client. Every request
// blocks its caller and has one overall timeout that covers connecting, sending
// and the whole response. Only plain `http` URLs are accepted; redirects are
// never followed; a status of 400 and above is an ordinary response, so every
// status test belongs to the caller. The proxy comes from the proxy environment
// variables only (ALL_PROXY, HTTPS_PROXY, HTTP_PROXY, each also in lower case,
// the first one set wins) with NO_PROXY / no_proxy honoured; no other source
// (no system or registry setting, no libcurl default) is consulted.
//
// A response whose headers arrived whole is returned even when its body could
// not be read (too long, cut short, timed out): the failure is kept in
// `body_error`, so that callers which never read the body of a given status do
// not fail on it, and callers which do get the client's error.
//
// Waits between requests go through `Clock`, so that tests can count and
// measure them without waiting.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "common/http_client.hpp"

namespace kavrin::scanner {

// A body read as text is refused beyond 10 MiB: no scanner document is near it.
constexpr std::size_t kTextBodyLimit = 10'485'760;
// A body read as bytes (a page image) is refused beyond 64 MiB.
constexpr std::size_t kBytesBodyLimit = 67'108'864;

// How the caller will read the response body; it selects the size limit.
enum class BodyKind { Text, Bytes };

std::size_t body_limit(BodyKind kind);

using HttpHeader = http::Header;

struct HttpRequest {
    std::string method = "GET";
    std::string url;  // must be an absolute http:// URL
    std::vector<HttpHeader> headers;
    std::string body;  // sent when not empty, or always for POST and PUT
    std::chrono::milliseconds timeout{0};  // overall; must be positive
    BodyKind body_kind = BodyKind::Text;
    // A request that creates a scan job goes out on a new connection of its
    // own: libcurl sends a request again by itself when a reused connection
    // turns out to have been closed by the device, and the device may already
    // have made a job from the first copy. On a new connection it is sent
    // exactly once.
    bool send_once = false;
    // When given, setting it ends the request within 0.4 s, whatever
    // it waits for (an answer on its way is still taken; a device that
    // stopped answering keeps it no longer), with kCancelledMessage. Kept
    // alive by the caller for the request.
    const std::atomic<bool>* cancel = nullptr;
};

struct HttpResponse {
    int status = 0;
    // Headers of the final response in arrival order: names as sent, values
    // with the surrounding spaces and tabs removed, bytes otherwise unchanged.
    std::vector<HttpHeader> headers;
    std::vector<std::uint8_t> body;
    // Set when the body could not be read whole; `body` then holds what came.
    std::optional<Error> body_error;

    // The first header of this name (compared without letter case), or null.
    const std::string* header(std::string_view name) const;
    // The body as UTF-8 text (each invalid byte becomes U+FFFD), or `body_error`.
    Result<std::string> text() const;
    // Moves the body out, or returns `body_error`.
    Result<std::vector<std::uint8_t>> take_bytes();
};

// Sends one request and waits for its whole response. Errors: the URL or a
// header is unusable, the connection failed, the overall timeout passed before
// the response headers were complete.
Result<HttpResponse> http_request(const HttpRequest& request);

// A client for the requests of one operation: a fixed overall timeout per
// request, and one connection cache, so that the requests of a scan job may
// reuse their connection. Used by one thread at a time.
class HttpAgent {
public:
    // `cancel`, when given, ends each request soon when set
    // (HttpRequest::cancel); the caller keeps it alive for the agent's life.
    explicit HttpAgent(std::chrono::milliseconds timeout, const std::atomic<bool>* cancel = nullptr);
    ~HttpAgent();
    HttpAgent(HttpAgent&&) noexcept;
    HttpAgent& operator=(HttpAgent&&) noexcept;
    HttpAgent(const HttpAgent&) = delete;
    HttpAgent& operator=(const HttpAgent&) = delete;

    std::chrono::milliseconds timeout() const { return timeout_; }

    Result<HttpResponse> request(std::string_view method, std::string_view url, std::vector<HttpHeader> headers,
                                 std::string body, BodyKind body_kind);
    Result<HttpResponse> get(std::string_view url, BodyKind body_kind);
    // A POST that creates a job on the device: sent once, never again by the
    // transport (HttpRequest::send_once).
    Result<HttpResponse> post_once(std::string_view url, std::vector<HttpHeader> headers, std::string body,
                                   BodyKind body_kind);

private:
    Result<HttpResponse> send(HttpRequest request);

    struct Handle;
    std::chrono::milliseconds timeout_;
    const std::atomic<bool>* cancel_ = nullptr;
    std::unique_ptr<Handle> handle_;
};

// The proxy chosen from the environment: `proxy` empty means a direct
// connection; `no_proxy` is the NO_PROXY list as given (empty: none).
using ProxyChoice = http::ProxyChoice;
using EnvLookup = http::EnvLookup;

// The first of ALL_PROXY, all_proxy, HTTPS_PROXY, https_proxy, HTTP_PROXY,
// http_proxy that is set and not empty; NO_PROXY, else no_proxy.
ProxyChoice proxy_from_environment(const EnvLookup& lookup);
// The same, from this process's environment.
ProxyChoice proxy_from_process_environment();

// URL pieces built from device text. A host is usable when it can stand in a
// URL unchanged: a host name or IPv4 text (ASCII letters, digits, '-', '.',
// '_') or an IPv6 literal in brackets.
bool is_usable_host(std::string_view host);
using http::encode_path_segment;
using http::url_host;
using http::url_path;
// "http://{host}:{port}"
std::string http_origin(std::string_view host, std::uint16_t port);
// The root without any leading or trailing '/'.
std::string strip_root(std::string_view root);
// A scan service's address, one rule for every protocol:
// "http://{host}:{port}/{root}" with the stripped root, each of its segments
// percent-encoded. Fails with "geçersiz servis adresi: {url}" when the host
// is not usable.
Result<std::string> service_base_address(std::string_view host, std::uint16_t port, std::string_view root);

// Time and waiting, injectable. The real clock sleeps; a test clock records the
// waits and moves its own time forward instead.
class Clock {
public:
    using time_point = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;
    virtual time_point now() = 0;
    virtual void sleep_for(std::chrono::milliseconds duration) = 0;
    // Sleeps as sleep_for, but wakes as soon as `cancel` is set. The default
    // (for clocks that do not really wait) is sleep_for.
    virtual void sleep_unless_cancelled(std::chrono::milliseconds duration, const std::atomic<bool>& cancel);
};

// The process's steady clock and std::this_thread::sleep_for.
Clock& real_clock();

}  // namespace kavrin::scanner
