// The vendor's policy of the program's HTTP client: https only, the trust
// of the build (the system's store or the roots shipped in the program, in a
// test build only the test CA), compressed answers offered, the proxy chosen
// when the agent is made.
//
// Redirects are followed here rather than by libcurl, because libcurl cannot
// refuse one by its target host: each hop is one transfer, judged by
// `refuse_redirect` before it is sent, all within the one overall time limit.

#include <mutex>

#include "net/agent.hpp"
#include "net/shipped_roots.hpp"
#include "net/vendor_config.hpp"

namespace kavrin::net {

namespace {

// The kinds of failure after which no answer could be had on this road.
bool is_transport_fault(http::Fault fault) {
    // These faults set the transport flag of the failure perform returns. Any other fault, TooLong
    // for one, yields either an answer with a body error or a failure that is not marked as
    // transport.
    switch (fault) {
        case http::Fault::UnknownName:
        case http::Fault::NoConnection:
        case http::Fault::ConnectionLost:
        case http::Fault::Tls:
        case http::Fault::TimedOut:
        case http::Fault::NotHttp:
        case http::Fault::Stalled:
            return true;
        default:
            return false;
    }
}

// The only statuses follow treats as redirects; any other status, 300 or 304 for example, is
// returned as the answer.
bool is_redirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// The configured trust file is always passed on. Only when there is none and the stack is Portable
// are the shipped roots added, so the System stack without a file relies on the library's default
// store.
http::Policy vendor_policy(const AgentOptions& options) {
    http::Policy policy;
    policy.scheme = "https";
    policy.proxy = options.proxy;
    policy.trust.file = options.trust_file;
    if (options.trust_file.empty() && options.stack == TlsStack::Portable) policy.trust.roots = shipped_roots_pem();
    policy.decode_content = true;
    policy.stall = options.stall;
    return policy;
}

class CurlAgent final : public Agent {
public:
    // policy_ is built from options_, which is declared first and so is already initialised at
    // that point.
    explicit CurlAgent(AgentOptions options) : options_(std::move(options)), policy_(vendor_policy(options_)) {}

    // A connection is taken from the idle pool, or made anew, for this one request and then
    // returned. Concurrent sends therefore each hold their own connection, and the mutex is held
    // only while the pool changes.
    Exchange send(const Request& request) override {
        std::unique_ptr<http::Connection> connection = take();
        Exchange result = follow(*connection, request);
        give_back(std::move(connection));
        return result;
    }

private:
    // Either `answer` is set, or `failure` describes the hop; `redirect_url` is filled only for an
    // answer whose body was read without a fault.
    struct Hop {
        std::optional<Answer> answer;
        RequestFailure failure;
        std::string redirect_url;
    };

    Exchange follow(http::Connection& connection, const Request& request) {
        // One deadline covers the whole chain of hops. With a 12 s limit and a first hop of 5 s,
        // the second hop is given about 7000 ms.
        const auto deadline = std::chrono::steady_clock::now() + options_.limit;
        const std::optional<Origin> first = http::url_origin(request.url);
        // A first address that is not https fails before any transfer, marked as not a transport
        // failure.
        if (!first || first->scheme != "https") return RequestFailure{false, "geçersiz adres: yalnızca https kullanılır"};
        // Decided once from the original request, so a POST turned into a GET by a 303 is still
        // kept from leaving its first host.
        const bool carries_body = !request.body.empty() || request.method == "POST";
        Request current = request;
        for (int redirects = 0;; ++redirects) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return RequestFailure{true, "zaman aşımı: yanıt süresinde gelmedi"};
            Hop hop = perform(connection, current, left);
            if (!hop.answer) return hop.failure;
            // A redirect status without a target address is returned as the answer itself.
            if (!is_redirect(hop.answer->status) || hop.redirect_url.empty()) return *std::move(hop.answer);
            // `redirects` counts the hops already followed; once kMaxRedirects have been followed,
            // the next redirect fails.
            if (redirects == kMaxRedirects) return RequestFailure{false, "çok fazla yönlendirme (en çok 10)"};
            const std::optional<Origin> target = http::url_origin(hop.redirect_url);
            if (!target) return RequestFailure{false, "yönlendirme adresi geçersiz"};
            if (auto refusal = refuse_redirect(carries_body, *first, *target)) return RequestFailure{false, *refusal};
            current.url = hop.redirect_url;
            const int status = hop.answer->status;
            // 303 always becomes a GET without a body, and 301 or 302 only does so for a POST; 307
            // and 308 keep both method and body.
            if (status == 303 || ((status == 301 || status == 302) && current.method == "POST")) {
                current.method = "GET";
                current.body.clear();
            }
        }
    }

    Hop perform(http::Connection& connection, const Request& request, std::chrono::milliseconds left) {
        http::Request sent;
        sent.method = request.method;
        sent.url = request.url;
        for (const auto& [name, value] : request.headers) sent.headers.push_back({name, value});
        sent.body = request.body;
        sent.timeout = left;
        sent.body_limit = request.body_limit;
        auto outcome = connection.send_for_text(policy_, sent);

        Hop hop;
        std::optional<std::string> failure;
        // TooLong's detail is the byte limit, put into the sentence. Stalled names the configured
        // stall seconds and how many bytes had arrived.
        switch (outcome.fault) {
            case http::Fault::None: break;
            case http::Fault::TooLong: failure = "yanıt gövdesi " + outcome.detail + " bayttan uzun"; break;
            case http::Fault::Stalled:
                failure = "sunucu " + std::to_string(options_.stall.count()) + " saniyedir veri göndermiyor (" +
                          std::to_string(outcome.body.size()) + " bayt alındı)";
                break;
            default: failure = outcome.detail;
        }
        // A proxy that refused the tunnel answered, but the server did not.
        const bool tunnel_refused = outcome.connect_status != 0 && outcome.connect_status != 200;
        // A fault becomes a hop failure only when no HTTP status came back or the proxy refused
        // the tunnel. A CONNECT answered with 407 fails with the transport flag off. Otherwise the
        // status is kept as an answer carrying a body_error, for example a 200 whose body passed
        // the limit.
        if (failure && (outcome.status == 0 || tunnel_refused)) {
            hop.failure = RequestFailure{is_transport_fault(outcome.fault) && !tunnel_refused, *failure};
            return hop;
        }
        hop.answer = Answer{outcome.status, std::move(outcome.body), std::nullopt};
        if (failure) hop.answer->body_error = Error(*failure);
        else hop.redirect_url = std::move(outcome.redirect_url);
        return hop;
    }

    // The most recently returned connection is reused first.
    std::unique_ptr<http::Connection> take() {
        {
            std::lock_guard lock(idle_mutex_);
            if (!idle_.empty()) {
                auto connection = std::move(idle_.back());
                idle_.pop_back();
                return connection;
            }
        }
        return std::make_unique<http::Connection>();
    }

    // Every connection taken is returned, so the pool grows to the largest number of sends that
    // ran at once and is never trimmed.
    void give_back(std::unique_ptr<http::Connection> connection) {
        std::lock_guard lock(idle_mutex_);
        idle_.push_back(std::move(connection));
    }

    AgentOptions options_;
    http::Policy policy_;
    std::mutex idle_mutex_;
    // Connections not in use, each keeping its open connections for reuse.
    std::vector<std::unique_ptr<http::Connection>> idle_;
};

}  // namespace

// A body error takes precedence, so a partial body is never handed out as text.
Result<std::string> Answer::text() const {
    if (body_error) return *body_error;
    return body;
}

// Any non-https target is refused. A request with a body may only be redirected to the same host
// and port, so a POST sent on to another host is refused.
std::optional<std::string> refuse_redirect(bool carries_body, const Origin& first, const Origin& target) {
    if (target.scheme != "https") return "yönlendirme reddedildi: yalnızca https adreslerine gidilir";
    if (carries_body && (target.host != first.host || target.port != first.port))
        return "yönlendirme reddedildi: gövdeli istek başka bir sunucuya gönderilmez";
    return std::nullopt;
}

std::unique_ptr<Agent> make_curl_agent(AgentOptions options) { return std::make_unique<CurlAgent>(std::move(options)); }

// The proxy is chosen once, here, when the agent is made; later changes to the environment or the
// desktop settings do not reach this agent.
std::unique_ptr<Agent> build_agent(std::chrono::seconds limit, TlsStack stack, const VendorConfig& config,
                                   const ProxySources& proxies) {
    AgentOptions options;
    options.limit = limit;
    options.stack = stack;
    options.proxy = choose_proxy(proxies, config.base).choice;
    options.trust_file = config.trust_file;
    return make_curl_agent(std::move(options));
}

}  // namespace kavrin::net
