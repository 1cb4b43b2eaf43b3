// The scanner protocols' HTTP client: their policy of the program's one
// client (plain http, the proxy of the environment only, no redirects), their
// words for what went wrong, the proxy rule, the URL pieces built from
// device text, and the clock of the waits between requests.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "common/utf8.hpp"
#include "scanner/http_client.hpp"
#include "scanner/scanner_texts.hpp"

namespace kavrin::scanner {

namespace {

// Compared byte by byte with letters folded by tolower; lengths must match first.
bool equal_no_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A timeout counts as no answer, and any fault without its own case becomes Other.
TransportFault transport_fault(http::Fault fault) {
    switch (fault) {
        case http::Fault::NoConnection: return TransportFault::NoConnection;
        case http::Fault::TimedOut: return TransportFault::NoAnswer;
        case http::Fault::UnknownName: return TransportFault::UnknownName;
        case http::Fault::Proxy: return TransportFault::Proxy;
        case http::Fault::ConnectionLost: return TransportFault::ConnectionLost;
        case http::Fault::TooLong: return TransportFault::AnswerTooLong;
        default: return TransportFault::Other;
    }
}

// Plain http to the device, through the proxy of the environment only (read
// for each request, as libcurl would), never redirected.
http::Policy scanner_policy() {
    http::Policy policy;
    policy.scheme = "http";
    policy.proxy = proxy_from_process_environment();
    return policy;
}

// Copies the request into the client's form, with the body cap taken from the body kind. A bad or
// refused address, a cancel, or a fault before anything was sent gives an Error. A transport fault
// before the headers were complete also gives an Error. Anything else gives a response that
// carries any later fault as body_error.
Result<HttpResponse> perform(http::Connection& connection, const HttpRequest& request) {
    http::Request sent;
    sent.method = request.method;
    sent.url = request.url;
    sent.headers = request.headers;
    sent.body = request.body;
    sent.timeout = request.timeout;
    sent.body_limit = body_limit(request.body_kind);
    sent.send_once = request.send_once;
    auto outcome = connection.send_for_bytes(scanner_policy(), sent);

    // The addresses come from devices: what is wrong with one is said in the user's words.
    switch (outcome.fault) {
        case http::Fault::BadAddress:
            return Error("tarayıcının adresi geçersiz: " + request.url +
                         (outcome.detail.empty() ? "" : " (" + outcome.detail + ")"));
        case http::Fault::SchemeRefused:
            return Error("tarayıcının adresi desteklenmiyor: " + request.url + " (yalnızca http kullanılır)");
        case http::Fault::Cancelled: return Error(std::string(kCancelledMessage));
        default: break;
    }
    // Nothing was sent: the request itself could not be made.
    if (outcome.fault != http::Fault::None && outcome.address.empty()) return Error(outcome.detail);
    std::optional<Error> failure;
    if (outcome.fault == http::Fault::TooLong) {
        failure = Error(transport_failure_message(TransportFault::AnswerTooLong, outcome.address,
                                                  "response body longer than " + outcome.detail + " bytes"));
    } else if (outcome.fault != http::Fault::None) {
        failure = Error(transport_failure_message(transport_fault(outcome.fault), outcome.address, outcome.detail));
    }
    // With complete headers, the fault goes on the response instead, so status and headers stay
    // readable while text and take_bytes report the fault.
    if (failure && !outcome.headers_complete) return *std::move(failure);

    HttpResponse response;
    response.status = outcome.status;
    response.headers = std::move(outcome.headers);
    response.body = std::move(outcome.body);
    response.body_error = std::move(failure);
    return response;
}

// Longest host name DNS allows (characters).
constexpr std::size_t kMaxHostLength = 253;

bool is_host_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

// Hex digits, colons and dots; the dots allow an IPv4 tail such as ::ffff:1.2.3.4.
bool is_ipv6_literal_char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

class SteadyClock final : public Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
    // Sleeps in slices of at most http::kCancelCheck and checks the flag between them, so a cancel
    // ends the wait within one slice; a flag already set returns at once without sleeping.
    void sleep_unless_cancelled(std::chrono::milliseconds duration, const std::atomic<bool>& cancel) override {
        const auto end = now() + duration;
        while (!cancel.load()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now());
            // duration_cast rounds down to whole milliseconds, so less than one millisecond left
            // ends the wait.
            if (left.count() <= 0) break;
            std::this_thread::sleep_for(std::min(left, http::kCancelCheck));
        }
    }
};

}  // namespace

// --- Requests and responses ---

std::size_t body_limit(BodyKind kind) { return kind == BodyKind::Text ? kTextBodyLimit : kBytesBodyLimit; }

// Inherits http::Connection's constructors, so make_unique<Handle>(cancel) builds the connection
// with the agent's cancel flag.
struct HttpAgent::Handle : http::Connection {
    using http::Connection::Connection;
};

// A fresh connection for each call, unlike HttpAgent, which sends all its requests through the one
// handle it owns.
Result<HttpResponse> http_request(const HttpRequest& request) {
    http::Connection connection(request.cancel);
    return perform(connection, request);
}

HttpAgent::HttpAgent(std::chrono::milliseconds timeout, const std::atomic<bool>* cancel)
    : timeout_(timeout), cancel_(cancel), handle_(std::make_unique<Handle>(cancel)) {}
HttpAgent::~HttpAgent() = default;
// A moved-from agent holds a null handle_, which send reports as an error instead of using it.
HttpAgent::HttpAgent(HttpAgent&&) noexcept = default;
HttpAgent& HttpAgent::operator=(HttpAgent&&) noexcept = default;

Result<HttpResponse> HttpAgent::request(std::string_view method, std::string_view url, std::vector<HttpHeader> headers,
                                        std::string body, BodyKind body_kind) {
    HttpRequest request;
    request.method = std::string(method);
    request.url = std::string(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    request.body_kind = body_kind;
    return send(std::move(request));
}

Result<HttpResponse> HttpAgent::get(std::string_view url, BodyKind body_kind) {
    return request("GET", url, {}, {}, body_kind);
}

// The same as request, but send_once is set; perform passes it unchanged to the client.
Result<HttpResponse> HttpAgent::post_once(std::string_view url, std::vector<HttpHeader> headers, std::string body,
                                          BodyKind body_kind) {
    HttpRequest request;
    request.method = "POST";
    request.url = std::string(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    request.body_kind = body_kind;
    request.send_once = true;
    return send(std::move(request));
}

Result<HttpResponse> HttpAgent::send(HttpRequest request) {
    // The agent's timeout and cancel flag replace whatever the request held.
    request.timeout = timeout_;
    request.cancel = cancel_;
    if (!handle_) return Error("HTTP client could not be created");
    return perform(*handle_, request);
}

// Returns the value of the first header whose name matches without case, e.g. "content-type" finds
// "Content-Type"; null when none matches.
const std::string* HttpResponse::header(std::string_view name) const {
    const auto found =
        std::find_if(headers.begin(), headers.end(), [name](const HttpHeader& h) { return equal_no_case(h.name, name); });
    return found == headers.end() ? nullptr : &found->value;
}

Result<std::string> HttpResponse::text() const {
    if (body_error) return *body_error;
    const std::string_view raw(reinterpret_cast<const char*>(body.data()), body.size());
    // Valid UTF-8 is returned as is; otherwise the bytes are decoded into scalars and encoded
    // again, so the result is UTF-8.
    if (validate_utf8(raw)) return std::string(raw);
    // Device text goes into records that are written as JSON: it must be UTF-8.
    return scalars_to_utf8(utf8_to_scalars(raw));
}

// The body is moved out of the response, so the response no longer holds those bytes after the
// call.
Result<std::vector<std::uint8_t>> HttpResponse::take_bytes() {
    if (body_error) return *body_error;
    return std::move(body);
}

// The base version ignores the flag and always sleeps the whole duration; SteadyClock overrides it
// to wake on a cancel.
void Clock::sleep_unless_cancelled(std::chrono::milliseconds duration, const std::atomic<bool>&) {
    sleep_for(duration);
}

// --- The proxy rule ---

ProxyChoice proxy_from_environment(const EnvLookup& lookup) {
    // Only a non-empty value is taken, so an empty variable counts as unset.
    const auto set = [](const std::string& value) { return !value.empty(); };
    ProxyChoice choice;
    // The proxy and the no-proxy list are looked up independently; either one can be set without
    // the other.
    if (auto found = http::first_variable(lookup, http::kProxyVariables, set)) choice.proxy = std::move(found->value);
    if (auto found = http::first_variable(lookup, http::kNoProxyVariables, set)) choice.no_proxy = std::move(found->value);
    return choice;
}

ProxyChoice proxy_from_process_environment() { return proxy_from_environment(http::process_environment()); }

// --- URL pieces ---

bool is_usable_host(std::string_view host) {
    // A name may be at most 253 characters. A bracketed literal needs at least four characters, a
    // colon inside and only IPv6 characters, so "[::1]" passes and "[host]" fails. Any other name
    // may hold only letters, digits, '-', '.' and '_', so a host cannot add '/', '@' or ':' to the
    // URL it is put into.
    if (host.empty() || host.size() > kMaxHostLength) return false;
    if (host.front() == '[') {
        if (host.size() < 4 || host.back() != ']') return false;
        const auto inner = host.substr(1, host.size() - 2);
        return inner.find(':') != std::string_view::npos && std::all_of(inner.begin(), inner.end(), is_ipv6_literal_char);
    }
    return std::all_of(host.begin(), host.end(), is_host_name_char);
}

// No brackets are added, so an IPv6 host must already carry them.
std::string http_origin(std::string_view host, std::uint16_t port) {
    return "http://" + std::string(host) + ":" + std::to_string(port);
}

// Only leading and trailing slashes are removed and inner ones stay, e.g. "/eSCL/" becomes "eSCL"
// and "//a/b//" becomes "a/b".
std::string strip_root(std::string_view root) {
    while (!root.empty() && root.front() == '/') root.remove_prefix(1);
    while (!root.empty() && root.back() == '/') root.remove_suffix(1);
    return std::string(root);
}

// Each segment of the stripped root is encoded on its own and the slashes between them are kept,
// e.g. root "/a/b/" gives the origin, "/", the encoded "a", "/" and the encoded "b".
Result<std::string> service_base_address(std::string_view host, std::uint16_t port, std::string_view root) {
    const std::string stripped = strip_root(root);
    if (!is_usable_host(host)) return Error("geçersiz servis adresi: " + http_origin(host, port) + "/" + stripped);
    std::string out = http_origin(host, port) + "/";
    std::size_t from = 0;
    while (true) {
        const auto slash = stripped.find('/', from);
        // When slash is npos, slash - from wraps to a huge count and substr takes the rest of the
        // string.
        out += encode_path_segment(std::string_view(stripped).substr(from, slash - from));
        if (slash == std::string::npos) break;
        out += '/';
        from = slash + 1;
    }
    return out;
}

// --- Time and waiting ---

Clock& real_clock() {
    // One clock shared by the whole program, built on the first call.
    static SteadyClock clock;
    return clock;
}

}  // namespace kavrin::scanner
