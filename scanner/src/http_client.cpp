// The scanner protocols' one HTTP client: requests and their responses, the
// proxy rule, the URL pieces built from device text, and the clock of the
// waits between requests.
//
// Requests through libcurl. Each request sets every option it relies on after
// a reset of the handle (the reset keeps the handle's open connections), so no
// libcurl default and no environment variable that libcurl reads on its own
// can change a request: the proxy and its exceptions are always set
// explicitly, even when empty.
//
// The header callback tells when the final response's header block is complete;
// from then on a failed transfer is a failure of the body, kept in the
// response, and before it a failure of the request.

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "common/utf8.hpp"
#include "scanner/curl_easy.hpp"
#include "scanner/http_client.hpp"
#include "scanner/scanner_texts.hpp"

namespace kavrin::scanner {

namespace {

bool is_token_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) != 0) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

bool is_header_value(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

bool equal_no_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// What the callbacks collect during one transfer.
struct Transfer {
    std::size_t limit = 0;
    bool headers_complete = false;
    bool informational = false;  // the current header block belongs to a 1xx answer
    bool too_long = false;
    std::vector<HttpHeader> headers;
    std::vector<std::uint8_t> body;
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (transfer.headers_complete) return length;  // trailers of a chunked body
    if (line.starts_with("HTTP/")) {
        transfer.headers.clear();
        const auto space = line.find(' ');
        transfer.informational = space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
        return length;
    }
    if (line.empty()) {
        if (!transfer.informational) transfer.headers_complete = true;
        return length;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !transfer.headers.empty()) {
        auto& value = transfer.headers.back().value;  // an obsolete folded continuation
        value += ' ';
        value += trim_ows(line);
        return length;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) return length;
    transfer.headers.push_back({std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
    return length;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.body.size() + length > transfer.limit) {
        transfer.too_long = true;
        return 0;  // makes libcurl stop the transfer
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    transfer.body.insert(transfer.body.end(), bytes, bytes + length);
    return length;
}

struct UrlHandle {
    CURLU* url = curl_url();
    UrlHandle() = default;
    UrlHandle(const UrlHandle&) = delete;
    UrlHandle& operator=(const UrlHandle&) = delete;
    ~UrlHandle() { curl_url_cleanup(url); }
};

Status check_request(const HttpRequest& request) {
    if (request.timeout.count() <= 0) return Error("HTTP request without a positive timeout");
    if (!is_token(request.method)) return Error("invalid HTTP method");
    for (const auto& header : request.headers)
        if (!is_token(header.name) || !is_header_value(header.value))
            return Error("invalid HTTP header `" + header.name + "`");
    if (request.url.find('\0') != std::string::npos) return Error("invalid URL");
    return ok_status();
}

Status parse_url(UrlHandle& handle, const std::string& url) {
    if (handle.url == nullptr) return Error("out of memory");
    // The addresses come from devices: what is wrong with one is said in the user's words.
    if (const CURLUcode code = curl_url_set(handle.url, CURLUPART_URL, url.c_str(), 0); code != CURLUE_OK)
        return Error("tarayıcının adresi geçersiz: " + url + " (" + curl_url_strerror(code) + ")");
    char* scheme = nullptr;
    if (curl_url_get(handle.url, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK)
        return Error("tarayıcının adresi geçersiz: " + url);
    const bool http = std::string_view(scheme) == "http";
    curl_free(scheme);
    if (!http) return Error("tarayıcının adresi desteklenmiyor: " + url + " (yalnızca http kullanılır)");
    return ok_status();
}

TransportFault fault_of(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_CONNECT: return TransportFault::NoConnection;
        case CURLE_OPERATION_TIMEDOUT: return TransportFault::NoAnswer;
        case CURLE_COULDNT_RESOLVE_HOST: return TransportFault::UnknownName;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY: return TransportFault::Proxy;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return TransportFault::ConnectionLost;
        default: return TransportFault::Other;
    }
}

// "host:port" of the request, the port written even when it is the scheme's.
std::string device_address(const UrlHandle& handle) {
    std::string address;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_get(handle.url, CURLUPART_HOST, &host, 0) == CURLUE_OK) address = host;
    if (curl_url_get(handle.url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) address += ":" + std::string(port);
    curl_free(host);
    curl_free(port);
    return address;
}

bool has_header(const std::vector<HttpHeader>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [&](const HttpHeader& h) { return equal_no_case(h.name, name); });
}

// An easy handle and, for requests that can be cancelled, the multi handle
// that runs it and when they first saw the cancel.
struct CurlHandles {
    CURL* curl = nullptr;
    CURLM* multi = nullptr;
    std::optional<std::chrono::steady_clock::time_point> cancelled_at;
    explicit CurlHandles(bool cancellable) {
        curl::init_once();
        curl = curl_easy_init();
        if (cancellable) multi = curl_multi_init();
    }
    ~CurlHandles() {
        // The multi handle holds the cached connections; it goes last.
        if (curl != nullptr) curl_easy_cleanup(curl);
        if (multi != nullptr) curl_multi_cleanup(multi);
    }
    CurlHandles(const CurlHandles&) = delete;
    CurlHandles& operator=(const CurlHandles&) = delete;
};

// How often a request that can be cancelled looks at its flag while it
// waits for the device.
constexpr std::chrono::milliseconds kCancelCheck{50};
// How long a request still waits for its answer once the flag is set: an
// answer already on its way (the page in the scanner's hands) is taken, a
// device that stopped answering holds the user no longer than this.
constexpr std::chrono::milliseconds kCancelGrace{400};

// Runs one transfer of `curl`. A request that can be cancelled runs on a
// multi handle (the agent's own, so that its connections stay cached across
// requests), which waits at most kCancelCheck at a time.
// `cancelled_at` is when the requests of one agent first saw the flag set:
// the grace is counted once for all of them.
CURLcode run_transfer(CURL* curl, CURLM* multi, const std::atomic<bool>* cancel,
                      std::optional<std::chrono::steady_clock::time_point>& cancelled_at) {
    if (cancel == nullptr || multi == nullptr) return curl_easy_perform(curl);
    if (curl_multi_add_handle(multi, curl) != CURLM_OK) return CURLE_FAILED_INIT;
    std::optional<CURLcode> result;
    while (!result) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued))
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) result = message->data.result;
        if (result) break;
        const auto now = std::chrono::steady_clock::now();
        if (!cancelled_at && cancel->load()) cancelled_at = now;
        if (cancelled_at && now - *cancelled_at >= kCancelGrace) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(kCancelCheck.count()), nullptr) != CURLM_OK)
            result = CURLE_FAILED_INIT;
    }
    curl_multi_remove_handle(multi, curl);
    return *result;
}

Result<HttpResponse> perform(CurlHandles& handles, const HttpRequest& request) {
    CURL* curl = handles.curl;
    if (auto status = check_request(request); !status) return status.error();
    if (curl == nullptr) return Error("HTTP client could not be created");
    UrlHandle url;
    if (auto status = parse_url(url, request.url); !status) return status.error();

    const ProxyChoice proxy = proxy_from_process_environment();
    const long timeout_ms = static_cast<long>(request.timeout.count());
    Transfer transfer;
    transfer.limit = body_limit(request.body_kind);
    char error_text[CURL_ERROR_SIZE] = {};

    const bool sends_body = !request.body.empty() || request.method == "POST" || request.method == "PUT";
    curl::HeaderList headers;
    bool headers_ok = true;
    for (const auto& header : request.headers) headers_ok = headers_ok && headers.add(header.name + ": " + header.value);
    if (sends_body) {
        // No "Expect: 100-continue" round trip, and no form content type unless asked for.
        headers_ok = headers_ok && headers.add("Expect:");
        if (!has_header(request.headers, "Content-Type")) headers_ok = headers_ok && headers.add("Content-Type:");
    }
    if (!headers_ok) return Error("out of memory");

    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_CURLU, url.url);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    if (request.send_once) {
        // libcurl resends only on a reused connection. The connection is not
        // kept either, so the idle one of the requests before stays the only
        // one in the cache, as it would be without this request.
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }
    curl::set_method(curl, request.method, request.body, sends_body);

    const CURLcode code = run_transfer(curl, handles.multi, request.cancel, handles.cancelled_at);
    // Nothing of this request may outlive it in the reused handle.
    curl::release_request(curl);
    curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);

    if (code == CURLE_ABORTED_BY_CALLBACK && request.cancel != nullptr) return Error(std::string(kCancelledMessage));
    std::optional<Error> failure;
    if (transfer.too_long) {
        failure = Error(transport_failure_message(TransportFault::AnswerTooLong, device_address(url),
                                                  "response body longer than " + std::to_string(transfer.limit) +
                                                      " bytes"));
    } else if (code != CURLE_OK) {
        const std::string detail = error_text[0] != '\0' ? std::string(error_text) : std::string(curl_easy_strerror(code));
        failure = Error(transport_failure_message(fault_of(code), device_address(url), detail));
    }
    if (failure && !transfer.headers_complete) return *std::move(failure);

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response;
    response.status = static_cast<int>(status);
    response.headers = std::move(transfer.headers);
    response.body = std::move(transfer.body);
    response.body_error = std::move(failure);
    return response;
}

// Longest host name DNS allows (characters).
constexpr std::size_t kMaxHostLength = 253;

bool is_host_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_';
}

bool is_ipv6_literal_char(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.';
}

bool keeps_in_segment(char c) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80) return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

void append_escape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

std::optional<std::string> url_part(std::string_view url, CURLUPart part) {
    if (url.find('\0') != std::string_view::npos) return std::nullopt;
    const UrlHandle handle;
    if (handle.url == nullptr) return std::nullopt;
    if (curl_url_set(handle.url, CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(handle.url, part, &text, 0) != CURLUE_OK) return std::nullopt;
    std::string result(text);
    curl_free(text);
    return result;
}

class SteadyClock final : public Clock {
public:
    time_point now() override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
    void sleep_unless_cancelled(std::chrono::milliseconds duration, const std::atomic<bool>& cancel) override {
        const auto end = now() + duration;
        while (!cancel.load()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - now());
            if (left.count() <= 0) break;
            std::this_thread::sleep_for(std::min(left, kCancelCheck));
        }
    }
};

}  // namespace

// --- Requests and responses ---

std::size_t body_limit(BodyKind kind) { return kind == BodyKind::Text ? kTextBodyLimit : kBytesBodyLimit; }

struct HttpAgent::Handle : CurlHandles {
    using CurlHandles::CurlHandles;
};

Result<HttpResponse> http_request(const HttpRequest& request) {
    CurlHandles handles(request.cancel != nullptr);
    return perform(handles, request);
}

HttpAgent::HttpAgent(std::chrono::milliseconds timeout, const std::atomic<bool>* cancel)
    : timeout_(timeout), cancel_(cancel), handle_(std::make_unique<Handle>(cancel != nullptr)) {}
HttpAgent::~HttpAgent() = default;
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
    request.timeout = timeout_;
    request.cancel = cancel_;
    if (!handle_) return Error("HTTP client could not be created");
    return perform(*handle_, request);
}

const std::string* HttpResponse::header(std::string_view name) const {
    const auto found =
        std::find_if(headers.begin(), headers.end(), [name](const HttpHeader& h) { return equal_no_case(h.name, name); });
    return found == headers.end() ? nullptr : &found->value;
}

Result<std::string> HttpResponse::text() const {
    if (body_error) return *body_error;
    const std::string_view raw(reinterpret_cast<const char*>(body.data()), body.size());
    if (validate_utf8(raw)) return std::string(raw);
    // Device text goes into records that are written as JSON: it must be UTF-8.
    return scalars_to_utf8(utf8_to_scalars(raw));
}

Result<std::vector<std::uint8_t>> HttpResponse::take_bytes() {
    if (body_error) return *body_error;
    return std::move(body);
}

void Clock::sleep_unless_cancelled(std::chrono::milliseconds duration, const std::atomic<bool>&) {
    sleep_for(duration);
}

// --- The proxy rule ---

ProxyChoice proxy_from_environment(const EnvLookup& lookup) {
    static constexpr std::array<std::string_view, 6> kProxyVariables = {
        "ALL_PROXY", "all_proxy", "HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"};
    static constexpr std::array<std::string_view, 2> kNoProxyVariables = {"NO_PROXY", "no_proxy"};
    ProxyChoice choice;
    for (const auto name : kProxyVariables) {
        auto value = lookup(name);
        if (value && !value->empty()) {
            choice.proxy = std::move(*value);
            break;
        }
    }
    for (const auto name : kNoProxyVariables) {
        auto value = lookup(name);
        if (value && !value->empty()) {
            choice.no_proxy = std::move(*value);
            break;
        }
    }
    return choice;
}

ProxyChoice proxy_from_process_environment() {
    return proxy_from_environment([](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    });
}

// --- URL pieces ---

bool is_usable_host(std::string_view host) {
    if (host.empty() || host.size() > kMaxHostLength) return false;
    if (host.front() == '[') {
        if (host.size() < 4 || host.back() != ']') return false;
        const auto inner = host.substr(1, host.size() - 2);
        return inner.find(':') != std::string_view::npos && std::all_of(inner.begin(), inner.end(), is_ipv6_literal_char);
    }
    return std::all_of(host.begin(), host.end(), is_host_name_char);
}

std::string encode_path_segment(std::string_view text) {
    std::string out;
    if (text == "." || text == "..") {
        for (const char c : text) append_escape(out, static_cast<unsigned char>(c));
        return out;
    }
    for (const char c : text) {
        if (keeps_in_segment(c)) out += c;
        else append_escape(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::optional<std::string> url_host(std::string_view url) { return url_part(url, CURLUPART_HOST); }

std::optional<std::string> url_path(std::string_view url) {
    if (!url_host(url)) return std::nullopt;
    return url_part(url, CURLUPART_PATH);
}

std::string http_origin(std::string_view host, std::uint16_t port) {
    return "http://" + std::string(host) + ":" + std::to_string(port);
}

std::string strip_root(std::string_view root) {
    while (!root.empty() && root.front() == '/') root.remove_prefix(1);
    while (!root.empty() && root.back() == '/') root.remove_suffix(1);
    return std::string(root);
}

Result<std::string> service_base_address(std::string_view host, std::uint16_t port, std::string_view root) {
    const std::string stripped = strip_root(root);
    if (!is_usable_host(host)) return Error("geçersiz servis adresi: " + http_origin(host, port) + "/" + stripped);
    std::string out = http_origin(host, port) + "/";
    std::size_t from = 0;
    while (true) {
        const auto slash = stripped.find('/', from);
        out += encode_path_segment(std::string_view(stripped).substr(from, slash - from));
        if (slash == std::string::npos) break;
        out += '/';
        from = slash + 1;
    }
    return out;
}

// --- Time and waiting ---

Clock& real_clock() {
    static SteadyClock clock;
    return clock;
}

}  // namespace kavrin::scanner
