// Requests through libcurl. The header callback tells when the final
// answer's header block is complete; from then on a failed transfer is a
// failure of the body. A request that can be cancelled runs on a multi
// handle of its connection (so that the connections stay cached across
// requests), which waits at most kCancelCheck at a time.

#include "common/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace kavrin::http {

namespace {

// libcurl's global set-up (OpenSSL's with it) is safe neither beside other
// threads nor beside the exit handlers that tear OpenSSL down: a first request
// made lazily on a background thread while the program ends crashed there.
// So it runs once while the library loads, before main and any thread.
[[maybe_unused]] const CURLcode curl_set_up = curl_global_init(CURL_GLOBAL_DEFAULT);

// Token characters are ASCII letters and digits plus the listed symbols; method names and header
// names must consist only of these.
bool is_token_char(char c) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Empty text is not a token, so an empty method or header name is refused.
bool is_token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char); }

// A CR or LF would start a new header line, and a NUL would cut the C string that libcurl is
// given.
bool is_header_value(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

// Compares ASCII letters without regard to case, the way HTTP header names are matched.
bool equal_no_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips only spaces and tabs, the optional whitespace around header values.
std::string_view trim_ows(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// One overload per body type lets the templated callbacks append without knowing which body they
// fill.
void append(std::string& body, const char* data, std::size_t length) { body.append(data, length); }
void append(std::vector<std::uint8_t>& body, const char* data, std::size_t length) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    body.insert(body.end(), bytes, bytes + length);
}

// What the callbacks collect during one transfer.
template <class Body>
struct Transfer {
    // Refers to the caller's result, which the callbacks fill directly.
    Outcome<Body>& outcome;
    // Largest body accepted, in bytes; on_body stops the transfer before the body would exceed it.
    std::size_t limit = 0;
    bool informational = false;  // the current header block belongs to a 1xx answer
    bool too_long = false;
    // Longest silence allowed after the last body byte; zero leaves on_progress uninstalled.
    std::chrono::milliseconds stall{0};
    // Starts at creation, so a stall before any body byte is counted from when the transfer was
    // set up.
    std::chrono::steady_clock::time_point last_arrival = std::chrono::steady_clock::now();
    // Lets send tell on_progress's abort apart from a cancellation, which ends with the same
    // libcurl code.
    bool stalled = false;
};

// libcurl calls this once per header line, status lines included; returning the full length lets
// the transfer go on.
template <class Body>
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer<Body>*>(user);
    auto& outcome = transfer.outcome;
    const std::size_t length = size * count;
    std::string_view line(data, length);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (outcome.headers_complete) return length;  // trailers of a chunked body
    if (line.starts_with("HTTP/")) {
        // Each status line starts a new header block, so headers of any earlier interim block are
        // dropped.
        outcome.headers.clear();
        const auto space = line.find(' ');
        // Reads the status code's first digit: for "HTTP/1.1 100 Continue" the character after the
        // first space is '1', so the block is informational.
        transfer.informational = space != std::string_view::npos && space + 1 < line.size() && line[space + 1] == '1';
        return length;
    }
    if (line.empty()) {
        // Only the blank line of a final answer marks the headers complete; a 100 block leaves the
        // flag false.
        if (!transfer.informational) outcome.headers_complete = true;
        return length;
    }
    if ((line.front() == ' ' || line.front() == '\t') && !outcome.headers.empty()) {
        auto& value = outcome.headers.back().value;  // an obsolete folded continuation
        value += ' ';
        value += trim_ows(line);
        return length;
    }
    const auto colon = line.find(':');
    // A line without a colon is skipped rather than failing the transfer.
    if (colon == std::string_view::npos) return length;
    outcome.headers.push_back({std::string(line.substr(0, colon)), std::string(trim_ows(line.substr(colon + 1)))});
    return length;
}

// The size check comes before the append, so the body never exceeds the limit: with limit 1000 and
// 900 stored, a 200-byte chunk aborts the transfer and adds nothing.
template <class Body>
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer<Body>*>(user);
    const std::size_t length = size * count;
    if (transfer.outcome.body.size() + length > transfer.limit) {
        transfer.too_long = true;
        return 0;  // makes libcurl stop the transfer
    }
    append(transfer.outcome.body, data, length);
    // Only body bytes reset the stall clock; header lines do not.
    transfer.last_arrival = std::chrono::steady_clock::now();
    return length;
}

// libcurl's own low-speed check averages over several seconds, so a body that
// stops after a burst would go on for that long; this ends it `stall` after
// the last byte.
template <class Body>
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero return aborts the transfer with CURLE_ABORTED_BY_CALLBACK.
    auto& transfer = *static_cast<Transfer<Body>*>(user);
    if (std::chrono::steady_clock::now() - transfer.last_arrival < transfer.stall) return 0;
    transfer.stalled = true;
    return 1;  // makes libcurl stop the transfer
}

// Owns a CURLU parse handle; curl_url can return null when memory runs out, so each user checks it
// before use.
struct UrlHandle {
    CURLU* url = curl_url();
    UrlHandle() = default;
    UrlHandle(const UrlHandle&) = delete;
    UrlHandle& operator=(const UrlHandle&) = delete;
    ~UrlHandle() { curl_url_cleanup(url); }

    // Copies the part out and frees libcurl's string; a part the URL lacks gives nullopt.
    std::optional<std::string> part(CURLUPart which, unsigned flags = 0) const {
        char* text = nullptr;
        if (curl_url_get(url, which, &text, flags) != CURLUE_OK) return std::nullopt;
        std::string result(text);
        curl_free(text);
        return result;
    }
};

// A request's header list, freed with it.
class HeaderList {
public:
    HeaderList() = default;
    ~HeaderList() { curl_slist_free_all(list_); }
    HeaderList(const HeaderList&) = delete;
    HeaderList& operator=(const HeaderList&) = delete;

    // False when memory ran out; the list is then unchanged.
    bool add(const std::string& line) {
        // curl_slist_append returns null on failure without freeing the old list, so list_ is
        // replaced only on success.
        curl_slist* grown = curl_slist_append(list_, line.c_str());
        if (grown == nullptr) return false;
        list_ = grown;
        return true;
    }
    curl_slist* get() const { return list_; }

private:
    curl_slist* list_ = nullptr;
};

bool has_header(const std::vector<Header>& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(), [name](const Header& h) { return equal_no_case(h.name, name); });
}

// Gives the reason a request is refused before any network use, or nullopt when it passes.
std::optional<std::string> check_request(const Request& request) {
    // A zero timeout means no timeout at all to libcurl, so each request must bound itself.
    if (request.timeout.count() <= 0) return "HTTP request without a positive timeout";
    if (!is_token(request.method)) return "invalid HTTP method";
    for (const auto& header : request.headers)
        if (!is_token(header.name) || !is_header_value(header.value)) return "invalid HTTP header `" + header.name + "`";
    // A NUL would cut the URL short when it is passed as a C string.
    if (request.url.find('\0') != std::string::npos) return "invalid URL";
    return std::nullopt;
}

// Maps libcurl result codes onto the program's fault kinds; any code not listed becomes Other.
Fault fault_of(CURLcode code) {
    switch (code) {
        case CURLE_OK: return Fault::None;
        case CURLE_COULDNT_RESOLVE_HOST: return Fault::UnknownName;
        case CURLE_COULDNT_CONNECT: return Fault::NoConnection;
        case CURLE_OPERATION_TIMEDOUT: return Fault::TimedOut;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE: return Fault::ConnectionLost;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_PROXY: return Fault::Proxy;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_SHUTDOWN_FAILED: return Fault::Tls;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM: return Fault::NotHttp;
        default: return Fault::Other;
    }
}

// A description never shows the proxy's user name or password.
std::string without_credentials(std::string text, const std::string& proxy) {
    // With no proxy, or a proxy without user info, the text comes back unchanged.
    if (proxy.empty()) return text;
    const std::string masked = mask_proxy_credentials(proxy);
    if (masked == proxy) return text;
    for (std::size_t at; (at = text.find(proxy)) != std::string::npos;) text.replace(at, proxy.size(), masked);
    const auto scheme_end = proxy.find("://");
    const std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const std::string userinfo = proxy.substr(start, proxy.rfind('@') - start);
    for (std::size_t at; !userinfo.empty() && (at = text.find(userinfo)) != std::string::npos;)
        text.replace(at, userinfo.size(), "***");
    return text;
}

// Sets the method on a handle just reset. With `sends_body`, `body` goes out
// whole (it must outlive the transfer); HEAD asks for no body back; any other
// method goes as a GET under its own name.
void set_method(CURL* curl, const std::string& method, const std::string& body, bool sends_body) {
    // HEAD is sent with no request body, and libcurl reads no response body.
    if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (sends_body) {
        // An explicit size lets an empty body, or one holding NUL bytes, go out whole instead of
        // being measured with strlen.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        // CUSTOMREQUEST only renames the method, so PUT or PATCH still sends its body the way POST
        // does.
        if (method != "POST") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else {
        // Other methods, DELETE for example, go out with no body under their own name.
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        if (method != "GET") curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

// Certificate and host-name checks are always switched on; only the source of the trusted roots
// varies.
void set_trust(CURL* curl, const Trust& trust) {
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trust.file.empty()) {
        // A CA file replaces the default store, and clearing CAPATH keeps a default folder from
        // being added to it.
        curl_easy_setopt(curl, CURLOPT_CAINFO, trust.file.c_str());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    } else if (!trust.roots.empty()) {
        // CURL_BLOB_NOCOPY makes libcurl read trust.roots in place, so the policy must outlive the
        // transfer.
        curl_blob blob{const_cast<char*>(trust.roots.data()), trust.roots.size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
        curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }
    // Otherwise libcurl's defaults: the system's certificate store.
}

}  // namespace

// One easy handle is reused for every request of the connection; a multi handle exists only when a
// cancel flag was given.
struct Connection::Handles {
    CURL* curl = nullptr;
    CURLM* multi = nullptr;
    const std::atomic<bool>* cancel = nullptr;
    // When the requests of this connection first saw the flag set: the grace
    // is counted once for all of them.
    std::optional<std::chrono::steady_clock::time_point> cancelled_at;

    // Either init can fail and leave a null handle. send reports a null easy handle, and run falls
    // back to the blocking call when the multi handle is null.
    explicit Handles(const std::atomic<bool>* flag) : cancel(flag) {
        curl = curl_easy_init();
        if (cancel != nullptr) multi = curl_multi_init();
    }
    ~Handles() {
        // The multi handle holds the cached connections; it goes last.
        if (curl != nullptr) curl_easy_cleanup(curl);
        if (multi != nullptr) curl_multi_cleanup(multi);
    }
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;

    // Without a cancel flag the transfer blocks in curl_easy_perform. Otherwise it is driven on
    // the multi handle in slices, so the flag is seen while the transfer runs.
    CURLcode run() {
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
            // Once set, cancelled_at stays, even if the flag is cleared again.
            if (!cancelled_at && cancel->load()) cancelled_at = now;
            // The transfer goes on for kCancelGrace after the flag was first seen. It then ends
            // with the callback-abort code, which send reads as a cancellation.
            if (cancelled_at && now - *cancelled_at >= kCancelGrace) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            // kCancelCheck is the poll's millisecond timeout, so the flag is checked at least that
            // often even without socket activity.
            if (curl_multi_poll(multi, nullptr, 0, static_cast<int>(kCancelCheck.count()), nullptr) != CURLM_OK)
                result = CURLE_FAILED_INIT;
        }
        // The easy handle leaves the multi handle on every path, so the next request can add it
        // again.
        curl_multi_remove_handle(multi, curl);
        return *result;
    }
};

Connection::Connection(const std::atomic<bool>* cancel) : handles_(std::make_unique<Handles>(cancel)) {}
Connection::~Connection() = default;

Outcome<std::string> Connection::send_for_text(const Policy& policy, const Request& request) {
    return send<std::string>(policy, request);
}

Outcome<std::vector<std::uint8_t>> Connection::send_for_bytes(const Policy& policy, const Request& request) {
    return send<std::vector<std::uint8_t>>(policy, request);
}

// Validates the request and URL, sets up the reset easy handle, runs the transfer, then classifies
// the result. Each failure returns an Outcome with fault and detail set.
template <class Body>
Outcome<Body> Connection::send(const Policy& policy, const Request& request) {
    Outcome<Body> outcome;
    // Moves the partly filled outcome out, so it is used only as a return value.
    const auto fail = [&outcome](Fault fault, std::string detail) {
        outcome.fault = fault;
        outcome.detail = std::move(detail);
        return std::move(outcome);
    };
    CURL* curl = handles_->curl;
    if (auto fault = check_request(request)) return fail(Fault::BadRequest, *std::move(fault));
    if (curl == nullptr) return fail(Fault::Other, "HTTP client could not be created");
    UrlHandle url;
    if (url.url == nullptr) return fail(Fault::Other, "out of memory");
    // The URL is parsed once and the same CURLU is handed to libcurl, so the scheme checked here
    // is the scheme used.
    if (const CURLUcode code = curl_url_set(url.url, CURLUPART_URL, request.url.c_str(), 0); code != CURLUE_OK)
        return fail(Fault::BadAddress, curl_url_strerror(code));
    const auto scheme = url.part(CURLUPART_SCHEME);
    if (!scheme) return fail(Fault::BadAddress, "");
    // A scheme other than the policy's is refused before any connection, for example http under an
    // https policy.
    if (*scheme != policy.scheme) return fail(Fault::SchemeRefused, *scheme);
    // The address is host:port with the scheme's default port filled in: an https URL without a
    // port gives "host:443".
    outcome.address = url.part(CURLUPART_HOST).value_or("") + ":" + url.part(CURLUPART_PORT, CURLU_DEFAULT_PORT).value_or("");

    Transfer<Body> transfer{outcome};
    transfer.limit = request.body_limit;
    transfer.stall = policy.stall;
    // libcurl writes its detailed message here; zero-filling makes an empty buffer recognisable
    // after the transfer.
    char error_text[CURL_ERROR_SIZE] = {};

    // POST and PUT always go out with a body, a zero-length one when the request has none.
    const bool sends_body = !request.body.empty() || request.method == "POST" || request.method == "PUT";
    HeaderList headers;
    bool headers_ok = true;
    // headers_ok short-circuits, so after one failed add no further lines are appended.
    for (const auto& header : request.headers) headers_ok = headers_ok && headers.add(header.name + ": " + header.value);
    if (sends_body) {
        // No "Expect: 100-continue" round trip, and no form content type unless asked for.
        headers_ok = headers_ok && headers.add("Expect:");
        // A header with nothing after its colon removes libcurl's own header of that name.
        if (!has_header(request.headers, "Content-Type")) headers_ok = headers_ok && headers.add("Content-Type:");
    }
    if (!headers_ok) return fail(Fault::Other, "out of memory");

    const std::string scheme_text(policy.scheme);
    const long timeout_ms = static_cast<long>(request.timeout.count());
    // Reset clears every option of the previous request on the reused handle, while its cached
    // connections and DNS entries stay.
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_CURLU, url.url);
    // Only the policy's scheme is allowed, for the request and for redirects. Redirects are not
    // followed; a Location is only reported.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, scheme_text.c_str());
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, scheme_text.c_str());
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Timeouts must not use signals, since the transfer may run on any thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeout_ms);
    // One bound applies both to connecting and to the whole transfer, so connecting may use all of
    // it.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, timeout_ms);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    // An empty string offers every encoding libcurl supports and has libcurl decode the body, so
    // the body limit counts decoded bytes.
    if (policy.decode_content) curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (policy.scheme == "https") set_trust(curl, policy.trust);
    // Set on every request: an empty proxy string turns proxy use off, including proxies named in
    // the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, policy.proxy.proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, policy.proxy.no_proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header<Body>);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body<Body>);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
    // Installed only with a positive stall: with zero, on_progress would abort at its first call.
    if (policy.stall.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress<Body>);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }
    if (request.send_once) {
        // libcurl resends only on a reused connection. The connection is not
        // kept either, so the idle one of the requests before stays the only
        // one in the cache, as it would be without this request.
        curl_easy_setopt(curl, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(curl, CURLOPT_FORBID_REUSE, 1L);
    }
    set_method(curl, request.method, request.body, sends_body);

    const CURLcode code = handles_->run();
    // Nothing of this request may outlive it in the reused handle.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(curl, CURLOPT_CURLU, nullptr);

    long status = 0;
    long connect_status = 0;
    // Both codes are read whatever the result; a transfer that got no answer leaves 0.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connect_status);
    outcome.status = static_cast<int>(status);
    outcome.connect_status = static_cast<int>(connect_status);
    // run's grace timeout and on_progress both yield CURLE_ABORTED_BY_CALLBACK, so the stalled
    // flag tells them apart. Without a cancel flag, that code can only come from a stall.
    if (code == CURLE_ABORTED_BY_CALLBACK && handles_->cancel != nullptr && !transfer.stalled) {
        outcome.fault = Fault::Cancelled;
    } else if (transfer.too_long) {
        outcome.fault = Fault::TooLong;
        outcome.detail = std::to_string(transfer.limit);
    } else if (transfer.stalled) {
        outcome.fault = Fault::Stalled;
    } else if (code != CURLE_OK) {
        outcome.fault = fault_of(code);
        // libcurl's detailed message is preferred over the generic text for the code, and proxy
        // credentials in it are masked.
        outcome.detail =
            without_credentials(error_text[0] != '\0' ? error_text : curl_easy_strerror(code), policy.proxy.proxy);
    } else {
        // Only a successful transfer reports a redirect target: libcurl gives it for a 3xx answer
        // with a Location, since following is off.
        char* location = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
            outcome.redirect_url = location;
    }
    return outcome;
}

// Reads the real environment on each call, so a later change to a variable is seen.
EnvLookup process_environment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
    };
}

// Names are tried in order, and the first one that is set and passes accept wins; a name that is
// set but refused falls through to the next.
std::optional<Variable> first_variable(const EnvLookup& lookup, std::span<const std::string_view> names,
                                       const std::function<bool(const std::string&)>& accept) {
    for (const auto name : names) {
        auto value = lookup(name);
        if (value && accept(*value)) return Variable{name, *std::move(value)};
    }
    return std::nullopt;
}

// The user info runs up to the last '@' inside the authority, so an '@' in the path is not taken
// for it: "user:pw@proxy:8080" becomes "***@proxy:8080".
std::string mask_proxy_credentials(std::string_view address) {
    const auto scheme_end = address.find("://");
    const std::size_t authority = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    const auto authority_end = address.find_first_of("/?#", authority);
    const std::string_view host_part = address.substr(authority, authority_end == std::string_view::npos
                                                                     ? std::string_view::npos
                                                                     : authority_end - authority);
    const auto at = host_part.rfind('@');
    if (at == std::string_view::npos) return std::string(address);
    return std::string(address.substr(0, authority)) + "***" + std::string(address.substr(authority + at));
}

// CURLU_NON_SUPPORT_SCHEME accepts schemes libcurl cannot fetch, and the host is lowercased, so
// hosts differing only in case give one origin. With no port and no known default port, the result
// is nullopt.
std::optional<Origin> url_origin(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const UrlHandle url;
    if (url.url == nullptr) return std::nullopt;
    if (curl_url_set(url.url, CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    auto scheme = url.part(CURLUPART_SCHEME);
    auto host = url.part(CURLUPART_HOST);
    auto port = url.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    std::transform(host->begin(), host->end(), host->begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return Origin{*std::move(scheme), *std::move(host), *std::move(port)};
}

namespace {

// Unlike url_origin, this parses only schemes that libcurl supports.
std::optional<std::string> url_part(std::string_view text, CURLUPart part) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    const UrlHandle url;
    if (url.url == nullptr) return std::nullopt;
    if (curl_url_set(url.url, CURLUPART_URL, std::string(text).c_str(), 0) != CURLUE_OK) return std::nullopt;
    return url.part(part);
}

// Keeps the unreserved characters, the sub-delimiters, ':' and '@'. The test below 0x80 keeps
// locale letters above ASCII escaped.
bool keeps_in_segment(char c) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0 && static_cast<unsigned char>(c) < 0x80) return true;
    return std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
}

// Escapes one byte as %XX in uppercase hex, so a space (0x20) becomes %20.
void append_escape(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

}  // namespace

std::optional<std::string> url_host(std::string_view url) { return url_part(url, CURLUPART_HOST); }

// A URL without a host reports no path.
std::optional<std::string> url_path(std::string_view url) {
    if (!url_host(url)) return std::nullopt;
    return url_part(url, CURLUPART_PATH);
}

std::string encode_path_segment(std::string_view text) {
    std::string out;
    // A segment of only dots would read as the current or parent folder, so its dots are escaped:
    // ".." becomes "%2E%2E".
    if (text == "." || text == "..") {
        for (const char c : text) append_escape(out, static_cast<unsigned char>(c));
        return out;
    }
    for (const char c : text) {
        // Each byte of a multi-byte UTF-8 character is escaped on its own; "a b/c" becomes
        // "a%20b%2Fc".
        if (keeps_in_segment(c)) out += c;
        else append_escape(out, static_cast<unsigned char>(c));
    }
    return out;
}

}  // namespace kavrin::http
