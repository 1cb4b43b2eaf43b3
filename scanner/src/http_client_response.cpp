/*
 * Reads an HTTP response: header lookup ignores ASCII case, text gives the body as UTF-8, and
 * take_bytes hands over the raw body.
 */
#include <algorithm>
#include <cctype>
#include <string_view>

#include "common/utf8.hpp"
#include "scanner/http_client.hpp"

namespace kavrin::scanner {

// Returns a pointer into headers, or null when no header matches. When a name repeats, the first
// match wins. The pointer stays valid only while headers is unchanged.
const std::string* HttpResponse::header(std::string_view name) const {
    const auto same = [name](const HttpHeader& h) {
        return h.name.size() == name.size() && std::equal(h.name.begin(), h.name.end(), name.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    const auto found = std::find_if(headers.begin(), headers.end(), same);
    return found == headers.end() ? nullptr : &found->value;
}

Result<std::string> HttpResponse::text() const {
    if (body_error) return *body_error;
    const std::string_view raw(reinterpret_cast<const char*>(body.data()), body.size());
    if (validate_utf8(raw)) return std::string(raw);
    // Device text goes into records that are written as JSON: it must be UTF-8.
    return scalars_to_utf8(utf8_to_scalars(raw));
}

// Moves the body out. Do not read body afterwards.
Result<std::vector<std::uint8_t>> HttpResponse::take_bytes() {
    if (body_error) return *body_error;
    return std::move(body);
}

}  // namespace kavrin::scanner
