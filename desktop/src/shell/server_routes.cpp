/*
 * Serves the GET side of the loopback server and reads request heads for the rules. respond_get
 * sorts a request by path into the asset route, the boot address or a page file. Each route first
 * passes a gate (check_asset or check_page_file) fed with the Host, Origin and Sec-Fetch-Site
 * headers before any content is read. head_of gives the rules the method, target, upgrade flag,
 * credentials and whether a credential header came twice. text_response builds the short
 * plain-text replies that the refusals share.
 */
#include "shell/asset_access.hpp"
#include "shell/invoke_key.hpp"
#include "shell/server_internal.hpp"

namespace kavrin::shell::server_detail {
namespace {

constexpr std::string_view kAssetPrefix = "/asset/";
constexpr std::string_view kBootPrefix = "/boot/";
// Where the boot address sends the browser: the page itself.
constexpr std::string_view kEntryPath = "/";

// Gives a view into the header storage, valid only while the request lives; an absent header gives
// nullopt, which stays distinct from an empty value.
std::optional<std::string_view> header(const http::fields& headers, std::string_view name) {
    const auto found = headers.find(name);
    if (found == headers.end()) return std::nullopt;
    return std::string_view(found->value().data(), found->value().size());
}

// The token is compared before the flag is flipped, so a wrong token never uses up the one
// redirect. exchange(true) lets exactly one request through even when two with the right token
// arrive together: the first sees false and is redirected, and the second sees true and gets
// not_found.
Response boot(const Request& request, ServerState& state, std::string_view token) {
    // The address works once: a copy of it found later (in a history, a log)
    // gives nothing.
    if (!keys_equal(token, state.settings.boot_token) || state.boot_used.exchange(true))
        return text_response(request, http::status::not_found, "Bu açılış adresi artık geçerli değil.");
    Response response = text_response(request, http::status::see_other, "");
    // Example: the location becomes "/#kavrin-key=" followed by the percent-encoded key, so the
    // key stays in the browser's fragment.
    response.set(http::field::location, std::string(kEntryPath) + "#" + std::string(kKeyFragment) + "=" + percent_encode(state.settings.key));
    return response;
}

// The capability from the query must match the launch key and the decoded path before any folder
// is read. Forbidden covers a path that does not decode, a missing capability and a wrong one; not
// found covers every load failure.
Response asset(const Request& request, ServerState& state, std::string_view encoded_path, std::string_view query) {
    const std::optional<std::string> path = percent_decode(encoded_path);
    const std::optional<std::string> capability = query_param(query, kAssetCapabilityName);
    if (!path || !capability || !asset_capability_valid(*capability, state.settings.key, *path))
        return text_response(request, http::status::forbidden, "forbidden");
    // A copy taken under the scope's lock, so folders added while this file loads do not change
    // this request.
    const std::vector<std::filesystem::path> folders = state.assets->folders();
    // load_asset is handed the still-encoded path, not the decoded one checked above.
    Result<AssetImage> image = load_asset(encoded_path, folders);
    if (!image) return text_response(request, http::status::not_found, "not found");
    Response response{http::status::ok, request.version()};
    response.set(http::field::content_type, image->content_type);
    response.set(http::field::cache_control, "no-cache");
    add_security_headers(response, state);
    response.keep_alive(request.keep_alive());
    response.body() = std::move(image).value().bytes;
    response.prepare_payload();
    return response;
}

}  // namespace

Credentials credentials_of(const http::fields& headers, std::optional<std::string> key) {
    // A missing Host becomes an empty view; Origin and Sec-Fetch-Site stay optional, so the rules
    // can tell absent from empty.
    return Credentials{header(headers, "Host").value_or(std::string_view{}), header(headers, "Origin"),
                       header(headers, "Sec-Fetch-Site"), std::move(key)};
}

RequestHead head_of(const http::request_header<>& head) {
    const std::string_view target(head.target().data(), head.target().size());
    const bool upgrade = websocket::is_upgrade(head);
    // The socket's key rides in its address (a browser's WebSocket cannot set
    // a header); a single call's in its header.
    std::optional<std::string> key;
    // An upgrade takes its key only from the "key" query member, any other request only from the
    // key header; with neither, the key is nullopt.
    if (upgrade) key = query_param(split_target(target).query, "key");
    else if (const auto given = header(head, kKeyHeader)) key = std::string(*given);
    bool repeated = false;
    // Each of the four credential headers is counted, and one seen twice sets the flag the rules
    // receive.
    for (const std::string_view name : {std::string_view("Host"), std::string_view("Origin"),
                                        std::string_view("Sec-Fetch-Site"), kKeyHeader})
        repeated = repeated || head.count(name) > 1;
    return RequestHead{std::string_view(head.method_string().data(), head.method_string().size()), target, upgrade,
                       credentials_of(head, std::move(key)), repeated};
}

void add_security_headers(Response& response, const ServerState& state) {
    response.set("Content-Security-Policy", state.settings.content_security_policy);
    response.set("X-Content-Type-Options", "nosniff");
    response.set("X-Frame-Options", "DENY");
    response.set("Referrer-Policy", "no-referrer");
}

Response text_response(const Request& request, http::status status, std::string_view text) {
    Response response{status, request.version()};
    response.set(http::field::content_type, "text/plain; charset=utf-8");
    response.set(http::field::cache_control, "no-store");
    response.keep_alive(request.keep_alive());
    response.body() = std::string(text);
    response.prepare_payload();
    return response;
}

Response respond_get(const Request& request, ServerState& state) {
    const Target target = split_target(std::string_view(request.target().data(), request.target().size()));
    const std::string_view path = target.path;

    // substr clamps to the path's length, so a path shorter than the prefix simply compares
    // unequal.
    if (path.substr(0, kAssetPrefix.size()) == kAssetPrefix) {
        if (check_asset(credentials_of(request, std::nullopt), state.port) != Gate::allowed)
            return text_response(request, http::status::forbidden, "forbidden");
        return asset(request, state, path.substr(kAssetPrefix.size()), target.query);
    }
    // Any path under the boot prefix skips the file lookup and reaches boot, which answers
    // not_found for a bad or used token.
    const bool boot_address = path.substr(0, kBootPrefix.size()) == kBootPrefix;
    const PageFile* file = boot_address ? nullptr : find_page_file(state.settings.page_files, path);
    if (!boot_address && file == nullptr) return text_response(request, http::status::not_found, "not found");
    const FetchPurpose purpose{header(request, "Sec-Fetch-Mode"), header(request, "Sec-Fetch-Dest")};
    // The boot address and the entry path "/" are marked alike for the check, apart from the other
    // page files.
    if (check_page_file(credentials_of(request, std::nullopt), purpose, boot_address || path == kEntryPath,
                        state.port) != Gate::allowed)
        return text_response(request, http::status::forbidden, "forbidden");
    if (boot_address) return boot(request, state, path.substr(kBootPrefix.size()));
    // A page file is copied into the body and sent with no-cache.
    Response response{http::status::ok, request.version()};
    response.set(http::field::content_type, file->content_type);
    response.set(http::field::cache_control, "no-cache");
    response.keep_alive(request.keep_alive());
    response.body() = std::string(file->bytes);
    response.prepare_payload();
    return response;
}

}  // namespace kavrin::shell::server_detail
