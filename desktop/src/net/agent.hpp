#pragma once
// One HTTP/1.1 agent of the vendor client. It sends a whole request and gives
// either the server's answer, whatever its status, or a request failure with
// the client's own description. A failure says whether it is a transport
// failure (no answer could be had on this road: name, connection, TLS
// handshake, time limit, not HTTP), after which the client may try its other
// agent, or any other kind (a bad address or proxy, a refused redirect, a
// local certificate problem), after which it does not.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/error.hpp"
#include "net/proxy.hpp"

namespace kavrin::net {

struct VendorConfig;

// An answer's body is read up to this size (bytes); more is a body failure.
// No answer of the vendor's API comes near it.
constexpr std::size_t kBodyLimit = 10'485'760;

// Which trust an agent uses. `System`: the operating system's store.
// `Portable`: the root list shipped inside the program. In a test build both
// trust only the build's test CA.
enum class TlsStack { System, Portable };

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "GET";
    std::string url;  // absolute https address
    HttpHeaders headers;
    std::string body;  // sent when not empty, or always for POST
    std::size_t body_limit = kBodyLimit;
};

struct Answer {
    int status = 0;
    std::string body;
    // Set when the body could not be read whole (too long, cut short, time
    // limit); `body` then holds what came.
    std::optional<Error> body_error;

    // The body, or the reason it could not be read.
    Result<std::string> text() const;
};

struct RequestFailure {
    bool transport = false;
    std::string description;
};

using Exchange = std::variant<Answer, RequestFailure>;

inline const Answer* answer_of(const Exchange& exchange) { return std::get_if<Answer>(&exchange); }
inline const RequestFailure* failure_of(const Exchange& exchange) { return std::get_if<RequestFailure>(&exchange); }

class Agent {
public:
    virtual ~Agent() = default;
    // Sends the whole request; may be called from several threads at once.
    virtual Exchange send(const Request& request) = 0;
};

struct AgentOptions {
    std::chrono::seconds limit{15};  // overall, from the start to the end of the body
    // When not zero: a transfer that receives nothing for this long fails
    // (long downloads, whose overall limit is generous).
    std::chrono::seconds stall{0};
    TlsStack stack = TlsStack::System;
    ProxyChoice proxy;
    std::filesystem::path trust_file;  // see VendorConfig::trust_file
};

std::unique_ptr<Agent> make_curl_agent(AgentOptions options);

// An agent for the vendor's service: the proxy from the environment of
// `proxies`, else from its desktop settings; the trust of `config`. Never fails.
std::unique_ptr<Agent> build_agent(std::chrono::seconds limit, TlsStack stack, const VendorConfig& config,
                                   const ProxySources& proxies = process_proxy_sources());

// Redirects the agent follows: at most this many per request.
constexpr int kMaxRedirects = 10;

// The parts of an address a redirect is judged by.
using http::Origin;

// Why a redirect from a request to `target` is refused, or none when it may be
// followed: only to https, and, for a request that carries a body, never to
// another host or port.
std::optional<std::string> refuse_redirect(bool carries_body, const Origin& first, const Origin& target);

}  // namespace kavrin::net
