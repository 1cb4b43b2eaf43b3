// The agents on libcurl. Every option a request relies on is set after a
// reset of the handle (which keeps its open connections), so neither a libcurl
// default nor an environment variable libcurl reads on its own can change a
// request: the proxy and its exceptions are set even when empty, and the
// certificate checks are set on, with no way to turn them off.
//
// Redirects are followed here rather than by libcurl, because libcurl cannot
// refuse one by its target host: each hop is one transfer, judged by
// `refuse_redirect` before it is sent, all within the one overall time limit.

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <mutex>

#include "net/agent.hpp"
#include "net/shipped_roots.hpp"
#include "net/vendor_config.hpp"
#include "scanner/curl_easy.hpp"

namespace kavrin::net {

namespace {

struct Transfer {
    std::size_t limit = 0;
    bool too_long = false;
    std::string body;
    // Stall detection (when `stall` is not zero): the time anything last arrived.
    std::chrono::milliseconds stall{0};
    std::chrono::steady_clock::time_point last_arrival = std::chrono::steady_clock::now();
    bool stalled = false;
};

// libcurl's own low-speed check averages over several seconds, so a body that
// stops after a burst would go on for that long; this ends it `stall` after
// the last byte.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    if (std::chrono::steady_clock::now() - transfer.last_arrival < transfer.stall) return 0;
    transfer.stalled = true;
    return 1;  // makes libcurl stop the transfer
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (transfer.body.size() + length > transfer.limit) {
        transfer.too_long = true;
        return 0;  // makes libcurl stop the transfer
    }
    transfer.body.append(data, length);
    transfer.last_arrival = std::chrono::steady_clock::now();
    return length;
}

// The kinds of failure after which no answer could be had on this road.
bool is_transport_code(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_SSL_SHUTDOWN_FAILED:
            return true;
        default:
            return false;
    }
}

std::optional<Origin> origin_of(const std::string& address) {
    CURLU* url = curl_url();
    if (url == nullptr) return std::nullopt;
    std::optional<Origin> origin;
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin = Origin{scheme, host, port};
            std::transform(origin->host.begin(), origin->host.end(), origin->host.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(url);
    return origin;
}

// A failure's text never shows the proxy's user name or password.
std::string without_credentials(std::string text, const std::string& proxy) {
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

bool is_redirect(long status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

class CurlAgent final : public Agent {
public:
    explicit CurlAgent(AgentOptions options) : options_(std::move(options)) { curl::init_once(); }
    ~CurlAgent() override {
        for (CURL* curl : idle_) curl_easy_cleanup(curl);
    }

    Exchange send(const Request& request) override {
        CURL* curl = take();
        if (curl == nullptr) return RequestFailure{false, "HTTP istemcisi oluşturulamadı"};
        Exchange result = follow(curl, request);
        give_back(curl);
        return result;
    }

private:
    struct Hop {
        std::optional<Answer> answer;
        RequestFailure failure;
        std::string redirect_url;
    };

    Exchange follow(CURL* curl, const Request& request) {
        const auto deadline = std::chrono::steady_clock::now() + options_.limit;
        const std::optional<Origin> first = origin_of(request.url);
        if (!first || first->scheme != "https") return RequestFailure{false, "geçersiz adres: yalnızca https kullanılır"};
        const bool carries_body = !request.body.empty() || request.method == "POST";
        Request current = request;
        for (int redirects = 0;; ++redirects) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return RequestFailure{true, "zaman aşımı: yanıt süresinde gelmedi"};
            Hop hop = perform(curl, current, left);
            if (!hop.answer) return hop.failure;
            if (!is_redirect(hop.answer->status) || hop.redirect_url.empty()) return *std::move(hop.answer);
            if (redirects == kMaxRedirects) return RequestFailure{false, "çok fazla yönlendirme (en çok 10)"};
            const std::optional<Origin> target = origin_of(hop.redirect_url);
            if (!target) return RequestFailure{false, "yönlendirme adresi geçersiz"};
            if (auto refusal = refuse_redirect(carries_body, *first, *target)) return RequestFailure{false, *refusal};
            current.url = hop.redirect_url;
            const int status = hop.answer->status;
            if (status == 303 || ((status == 301 || status == 302) && current.method == "POST")) {
                current.method = "GET";
                current.body.clear();
            }
        }
    }

    Hop perform(CURL* curl, const Request& request, std::chrono::milliseconds left) {
        Transfer transfer;
        transfer.limit = request.body_limit;
        char error_text[CURL_ERROR_SIZE] = {};
        const bool sends_body = !request.body.empty() || request.method == "POST";
        curl::HeaderList headers;
        for (const auto& [name, value] : request.headers) headers.add(name + ": " + value);
        if (sends_body) headers.add("Expect:");

        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
        if (options_.stall.count() > 0) {
            transfer.stall = options_.stall;
            curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
            curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
            curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        }
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        set_trust(curl);
        curl_easy_setopt(curl, CURLOPT_PROXY, options_.proxy.proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_NOPROXY, options_.proxy.no_proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        curl::set_method(curl, request.method, request.body, sends_body);

        const CURLcode code = curl_easy_perform(curl);
        curl::release_request(curl);

        long status = 0;
        long connect_status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connect_status);
        Hop hop;
        std::optional<std::string> failure;
        if (transfer.too_long) {
            failure = "yanıt gövdesi " + std::to_string(transfer.limit) + " bayttan uzun";
        } else if (transfer.stalled) {
            failure = "sunucu " + std::to_string(options_.stall.count()) + " saniyedir veri göndermiyor (" +
                      std::to_string(transfer.body.size()) + " bayt alındı)";
        } else if (code != CURLE_OK) {
            failure = without_credentials(error_text[0] != '\0' ? error_text : curl_easy_strerror(code), options_.proxy.proxy);
        }
        // A proxy that refused the tunnel answered, but the server did not.
        const bool tunnel_refused = connect_status != 0 && connect_status != 200;
        if (failure && (status == 0 || tunnel_refused)) {
            hop.failure = RequestFailure{(is_transport_code(code) || transfer.stalled) && !tunnel_refused, *failure};
            return hop;
        }
        hop.answer = Answer{static_cast<int>(status), std::move(transfer.body), std::nullopt};
        if (failure) hop.answer->body_error = Error(*failure);
        char* location = nullptr;
        if (!failure && curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location != nullptr)
            hop.redirect_url = location;
        return hop;
    }

    void set_trust(CURL* curl) const {
        if (!options_.trust_file.empty()) {
            curl_easy_setopt(curl, CURLOPT_CAINFO, options_.trust_file.c_str());
            curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
            return;
        }
        if (options_.stack == TlsStack::Portable) {
            const std::string_view roots = shipped_roots_pem();
            curl_blob blob{const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(curl, CURLOPT_CAINFO_BLOB, &blob);
            curl_easy_setopt(curl, CURLOPT_CAINFO, nullptr);
            curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
        }
        // The system agent keeps libcurl's defaults: the system's certificate store.
    }

    CURL* take() {
        {
            std::lock_guard lock(idle_mutex_);
            if (!idle_.empty()) {
                CURL* curl = idle_.back();
                idle_.pop_back();
                return curl;
            }
        }
        return curl_easy_init();
    }

    void give_back(CURL* curl) {
        std::lock_guard lock(idle_mutex_);
        idle_.push_back(curl);
    }

    AgentOptions options_;
    std::mutex idle_mutex_;
    // Handles not in use, each with the connections it keeps open for reuse.
    std::vector<CURL*> idle_;
};

}  // namespace

Result<std::string> Answer::text() const {
    if (body_error) return *body_error;
    return body;
}

std::optional<std::string> refuse_redirect(bool carries_body, const Origin& first, const Origin& target) {
    if (target.scheme != "https") return "yönlendirme reddedildi: yalnızca https adreslerine gidilir";
    if (carries_body && (target.host != first.host || target.port != first.port))
        return "yönlendirme reddedildi: gövdeli istek başka bir sunucuya gönderilmez";
    return std::nullopt;
}

std::unique_ptr<Agent> make_curl_agent(AgentOptions options) { return std::make_unique<CurlAgent>(std::move(options)); }

std::unique_ptr<Agent> build_agent(std::chrono::seconds limit, TlsStack stack, const VendorConfig& config,
                                   const EnvLookup& environment) {
    AgentOptions options;
    options.limit = limit;
    options.stack = stack;
    options.proxy = choose_proxy(environment, system_proxy());
    options.trust_file = config.trust_file;
    return make_curl_agent(std::move(options));
}

}  // namespace kavrin::net
