#pragma once
// Who may talk to the loopback server. A request is served only when it names
// this server exactly (Host "127.0.0.1:PORT", which defeats DNS rebinding);
// a call is accepted only when, in addition, no foreign page sent it (Origin
// and Sec-Fetch-Site, when the client sends them) and it carries this
// launch's invoke key. The decisions are pure functions of the headers.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kavrin::shell {

// A request head larger than this, all its lines together, is refused
// (Beast's own default; the page's requests carry a few hundred bytes of
// headers).
constexpr std::uint32_t kMaxHeadBytes = 8u << 10;
// The largest call, as a POST body or a socket message. Calls carry paths,
// names, settings and texts the page made (a CSV of results); a job's sheets
// never travel whole (an export names the stored pages). A call costs many
// times its size once parsed, so the bound keeps one caller with the key
// from taking the machine's memory. The page socket refuses a larger call
// by its id, in Turkish, and goes on.
constexpr std::size_t kMaxCallBytes = 8u << 20;

// Where the page socket and single calls are served.
constexpr std::string_view kSocketPath = "/ipc";
constexpr std::string_view kCallPrefix = "/ipc/";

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

// How a browser says what a request is for (Sec-Fetch-Mode, Sec-Fetch-Dest):
// a page opened in a tab or window is "navigate" for a "document".
struct FetchPurpose {
    std::optional<std::string_view> mode;
    std::optional<std::string_view> dest;
};
bool top_level_navigation(const FetchPurpose& purpose);

// The decision for a file of the page, or the boot address. Any web page
// could otherwise load them from its own site and so learn that the program
// runs and on which port; only our own page and the user's own navigation
// get them. A top-level navigation to an entry address (the page's "/" and
// the boot address) comes from another site too, from the private start
// file or from a link the user followed; it shows nothing to the site that
// caused it.
Gate check_page_file(const Credentials& sender, const FetchPurpose& purpose, bool entry_address,
                     std::uint16_t port);

// The decision for a command call (WebSocket handshake or POST).
Gate check_call(const Credentials& sender, std::string_view expected_key, std::uint16_t port);
// The decision for an image of the asset route (no key: an image element sends none).
Gate check_asset(const Credentials& sender, std::uint16_t port);

// What the head of a request shows, as far as the rules need it.
struct RequestHead {
    std::string_view method;  // "GET", "POST", …
    std::string_view target;
    bool upgrade = false;     // asks for the page socket
    Credentials sender;       // `key` from the socket address's query or the key header
    // Host, Origin, Sec-Fetch-Site or the key header given more than once:
    // two values would let one check read one and another check the other.
    bool repeated_credentials = false;
};

struct Refusal {
    int status;
    std::string_view text;
};

// Taken on the head alone, before any body is read: a refusal, or the
// largest body the request may bring.
struct HeadDecision {
    std::optional<Refusal> refusal;
    std::size_t body_limit = 0;
};
HeadDecision decide_head(const RequestHead& head, std::string_view expected_key, std::uint16_t port);

// Splits a request target into its path and its query (without the "?").
struct Target {
    std::string_view path;
    std::string_view query;
};
Target split_target(std::string_view target);

// Strict percent-decoding: a "%" must start two hex digits; "+" stays "+".
std::optional<std::string> percent_decode(std::string_view text);

// Percent-encodes every byte but the unreserved ones (letters, digits, "-._~"),
// as the page's encodeURIComponent does for those and more.
std::string percent_encode(std::string_view text);

// The decoded value of the first `name=value` pair of a query, if any.
std::optional<std::string> query_param(std::string_view query, std::string_view name);

}  // namespace kavrin::shell
