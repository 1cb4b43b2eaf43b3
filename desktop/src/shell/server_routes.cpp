#include "shell/asset_access.hpp"
#include "shell/invoke_key.hpp"
#include "shell/server_internal.hpp"

namespace kavrin::shell::server_detail {
namespace {

constexpr std::string_view kAssetPrefix = "/asset/";
constexpr std::string_view kBootPrefix = "/boot/";

std::optional<std::string_view> header(const Request& request, std::string_view name) {
    const auto found = request.find(name);
    if (found == request.end()) return std::nullopt;
    return std::string_view(found->value().data(), found->value().size());
}

Response boot(const Request& request, ServerState& state, std::string_view token) {
    // The address works once: a copy of it found later (in a history, a log)
    // gives nothing.
    if (!keys_equal(token, state.settings.boot_token) || state.boot_used.exchange(true))
        return text_response(request, http::status::not_found, "Bu açılış adresi artık geçerli değil.");
    Response response = text_response(request, http::status::see_other, "");
    response.set(http::field::location, "/");
    std::string encoded;
    for (const char c : state.settings.key) {
        // Z85 has no separator of cookies, but "%" must not be read as an escape by the page.
        if (c == '%') encoded += "%25";
        else encoded += c;
    }
    response.set(http::field::set_cookie,
                 std::string(kKeyCookie) + "=" + encoded + "; Path=/; SameSite=Strict");
    return response;
}

Response asset(const Request& request, ServerState& state, std::string_view encoded_path) {
    const std::vector<std::filesystem::path> folders = state.assets->folders();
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

Credentials credentials_of(const Request& request, std::optional<std::string> key) {
    return Credentials{header(request, "Host").value_or(std::string_view{}), header(request, "Origin"),
                       header(request, "Sec-Fetch-Site"), std::move(key)};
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

    if (path.substr(0, kAssetPrefix.size()) == kAssetPrefix) {
        if (check_asset(credentials_of(request, std::nullopt), state.port) != Gate::allowed)
            return text_response(request, http::status::forbidden, "forbidden");
        return asset(request, state, path.substr(kAssetPrefix.size()));
    }
    if (path.substr(0, kBootPrefix.size()) == kBootPrefix) return boot(request, state, path.substr(kBootPrefix.size()));

    const PageFile* file = find_page_file(state.settings.page_files, path);
    if (file == nullptr) return text_response(request, http::status::not_found, "not found");
    Response response{http::status::ok, request.version()};
    response.set(http::field::content_type, file->content_type);
    response.set(http::field::cache_control, "no-cache");
    response.keep_alive(request.keep_alive());
    response.body() = std::string(file->bytes);
    response.prepare_payload();
    return response;
}

}  // namespace kavrin::shell::server_detail
