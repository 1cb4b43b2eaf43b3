#pragma once
// Who may talk to the loopback server. A request is served only when it names
// this server exactly (Host "127.0.0.1:PORT", which defeats DNS rebinding);
// a call is accepted only when, in addition, no foreign page sent it (Origin
// and Sec-Fetch-Site, when the client sends them) and it carries this
// launch's invoke key. The decisions are pure functions of the headers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrin::shell {

// "http://127.0.0.1:PORT", the only origin of the page.
std::string own_origin(std::uint16_t port);

bool host_allowed(std::string_view host, std::uint16_t port);
// No Origin header (a program such as curl or a test) is allowed; a browser
// always sends one with a WebSocket handshake and a POST, and it must be ours.
bool origin_allowed(std::optional<std::string_view> origin, std::uint16_t port);
// Browsers mark every request with where it came from; only our own page
// ("same-origin") and the user's own navigation ("none") may go on.
bool fetch_site_allowed(std::optional<std::string_view> fetch_site);

// What a request shows of its sender, taken from its headers.
struct Credentials {
    std::string_view host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> fetch_site;
    std::optional<std::string> key;
};

enum class Gate { allowed, wrong_host, foreign_origin, foreign_site, missing_key, wrong_key };

// The decision for a command call (WebSocket handshake or POST).
Gate check_call(const Credentials& sender, std::string_view expected_key, std::uint16_t port);
// The decision for an image of the asset route (no key: an image element sends none).
Gate check_asset(const Credentials& sender, std::uint16_t port);

// Splits a request target into its path and its query (without the "?").
struct Target {
    std::string_view path;
    std::string_view query;
};
Target split_target(std::string_view target);

// Strict percent-decoding: a "%" must start two hex digits; "+" stays "+".
std::optional<std::string> percent_decode(std::string_view text);

// The decoded value of the first `name=value` pair of a query, if any.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

}  // namespace kavrin::shell
