#pragma once
// The program's one HTTP/1.1 client, on libcurl, for the scanners (plain
// http on the local network) and the vendor's service (https). Each user
// gives it a policy: the one scheme a request may use, the proxy, the
// certificates trusted, whether compressed answers are offered, when a
// silent transfer ends. Everything else is the same for both: a request
// sets every option it relies on after a reset of its handle (which keeps
// the open connections), so neither a libcurl default nor an environment
// variable libcurl reads on its own can change it; the proxy and its
// exceptions are set even when empty and certificates are always checked;
// redirects are never followed here; a status of 400 and above is an
// ordinary answer; a body beyond the request's limit ends the transfer.
//
// What went wrong comes back as a kind and libcurl's description, never as
// a user's text: each user words its own messages.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kavrin::http {

struct Header {
    std::string name;
    std::string value;
    bool operator==(const Header&) const = default;
};

// The proxy a request goes through: `proxy` empty means a direct
// connection; `no_proxy` lists the hosts reached directly (libcurl's form).
struct ProxyChoice {
    std::string proxy;
    std::string no_proxy;
    bool operator==(const ProxyChoice&) const = default;
};

// Looks up an environment variable; none when it is not set.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup process_environment();

// The proxy variables in the order they are consulted, and the variables of
// the hosts reached directly.
inline constexpr std::string_view kProxyVariables[] = {"ALL_PROXY",   "all_proxy",  "HTTPS_PROXY",
                                                       "https_proxy", "HTTP_PROXY", "http_proxy"};
inline constexpr std::string_view kNoProxyVariables[] = {"NO_PROXY", "no_proxy"};

// The first of `names` that is set and whose value `accept` takes, with its name.
struct Variable {
    std::string_view name;
    std::string value;
};
std::optional<Variable> first_variable(const EnvLookup& lookup, std::span<const std::string_view> names,
                                       const std::function<bool(const std::string&)>& accept);

// The certificates an https request trusts: only `file` when it is given,
// else only the PEM roots in `roots` when they are given, else the system's
// store.
struct Trust {
    std::filesystem::path file;
    std::string_view roots;
};

struct Policy {
    std::string_view scheme = "http";  // the one scheme a request may use
    ProxyChoice proxy;
    Trust trust;
    // Offers every encoding libcurl can decode and decodes the answer.
    bool decode_content = false;
    // When not zero: a transfer that receives nothing for this long ends.
    std::chrono::milliseconds stall{0};
};

struct Request {
    std::string method = "GET";
    std::string url;  // absolute, of the policy's scheme
    std::vector<Header> headers;
    std::string body;  // sent when not empty, or always for POST and PUT
    std::chrono::milliseconds timeout{0};  // overall, from the start to the end of the body; positive
    std::size_t body_limit = 0;            // bytes
    // A request that must reach the server at most once (it creates
    // something there) goes out on a new connection of its own: libcurl sends
    // a request again by itself when a reused connection turns out to have
    // been closed by the peer, which may already have acted on the first copy.
    bool send_once = false;
};

// Why a transfer gave no whole answer.
enum class Fault {
    None,
    BadRequest,      // the method, a header or the time limit cannot be sent
    BadAddress,      // the URL cannot be parsed
    SchemeRefused,   // the URL is not of the policy's scheme
    UnknownName,     // the host's name did not resolve
    NoConnection,    // the connection was refused or could not be made
    TimedOut,        // the overall time limit passed
    ConnectionLost,  // sending or receiving failed, or the answer was cut short
    Proxy,           // the proxy's name did not resolve or the proxy failed
    Tls,             // the TLS handshake or the server's certificate failed
    NotHttp,         // the peer's answer is not HTTP/1.1
    TooLong,         // the body went beyond the request's limit
    Stalled,         // nothing arrived for the policy's stall time
    Cancelled,       // the connection's cancel flag was set
    Other,
};

// What one transfer gave. When the final answer's headers arrived whole
// (`headers_complete`), a later fault is a fault of the body, and `body`
// holds what came.
template <class Body>
struct Outcome {
    Fault fault = Fault::None;
    // libcurl's description of the fault (or the limit that was passed),
    // with any proxy user name and password masked.
    std::string detail;
    bool headers_complete = false;
    int status = 0;
    int connect_status = 0;  // the proxy's answer to the tunnel, 0 without one
    // Headers of the final answer in arrival order: names as sent, values
    // with the surrounding spaces and tabs removed.
    std::vector<Header> headers;
    Body body;
    std::string redirect_url;  // where a redirect answer points, when it does
    std::string address;       // "host:port" of the request, the port always written
};

// One handle with the connections it keeps open for the next requests. Used
// by one thread at a time.
class Connection {
public:
    // `cancel`, when given, ends each request soon after it is set, whatever
    // it waits for: an answer already on its way is still taken for
    // kCancelGrace, a peer that stopped answering holds it no longer. The
    // caller keeps the flag alive for the connection's life.
    explicit Connection(const std::atomic<bool>* cancel = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Outcome<std::string> send_for_text(const Policy& policy, const Request& request);
    Outcome<std::vector<std::uint8_t>> send_for_bytes(const Policy& policy, const Request& request);

private:
    template <class Body>
    Outcome<Body> send(const Policy& policy, const Request& request);

    struct Handles;
    std::unique_ptr<Handles> handles_;
};

// How often a request that can be cancelled looks at its flag while it
// waits, and how long it still waits for an answer on its way once the flag
// is set (counted once for all the requests of one connection).
inline constexpr std::chrono::milliseconds kCancelCheck{50};
inline constexpr std::chrono::milliseconds kCancelGrace{400};

// The address with any user name and password replaced by "***", for reports.
std::string mask_proxy_credentials(std::string_view address);

// The parts of an absolute URL a request is judged by.
struct Origin {
    std::string scheme;
    std::string host;  // lower case, an IPv6 literal in its brackets
    std::string port;  // explicit, or the scheme's default
    bool operator==(const Origin&) const = default;
};
// None when the text is not an absolute URL with a host.
std::optional<Origin> url_origin(std::string_view url);

// The host of an absolute URL as written (IPv6 with its brackets), or none
// when the text is not a URL with a host.
std::optional<std::string> url_host(std::string_view url);
// The path of an absolute URL ("/" when it has none), or none as above.
std::optional<std::string> url_path(std::string_view url);

// Percent-encodes one path segment: every byte but the unreserved ones, the
// sub-delimiters, ':' and '@'; the segments "." and ".." are encoded whole, so
// that they cannot climb the path.
std::string encode_path_segment(std::string_view text);

}  // namespace kavrin::http
