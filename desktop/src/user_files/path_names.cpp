/*
 * Takes the last component and its extension out of path text, with '/' as the only separator, and
 * compares extensions with ASCII-only case folding. last_component feeds every other function
 * here, and no function touches the file system.
 */
#include "user_files/path_names.hpp"

#include "common/utf8.hpp"

namespace kavrin::user_files {

namespace {

// Bytes outside A–Z, including multibyte UTF-8, pass through unchanged, so only ASCII letters
// fold.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// Trailing separators are dropped first, so "a/b/" yields "b". A path of "/" or "" leaves nothing
// and yields none.
std::optional<std::string_view> last_component(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    const std::string_view component = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (component.empty() || component == "." || component == "..") return std::nullopt;
    return component;
}

std::optional<std::string_view> path_extension(std::string_view path) {
    const std::optional<std::string_view> component = last_component(path);
    if (!component) return std::nullopt;
    const std::size_t dot = component->rfind('.');
    // A leading full stop belongs to the name, so ".pdf" has no extension. "a." has an empty
    // extension, which matches no non-empty one.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return component->substr(dot + 1);
}

bool extension_is(std::string_view path, std::string_view lower_extension) {
    const std::optional<std::string_view> extension = path_extension(path);
    // Only the path's side is lowered, so lower_extension must already be lower case. With that,
    // "Scan.JPG" matches "jpg".
    if (!extension || extension->size() != lower_extension.size()) return false;
    for (std::size_t i = 0; i < lower_extension.size(); ++i)
        if (ascii_lower((*extension)[i]) != lower_extension[i]) return false;
    return true;
}

bool names_pdf(std::string_view path) { return extension_is(path, "pdf"); }

bool names_jpeg(std::string_view path) { return extension_is(path, "jpg") || extension_is(path, "jpeg"); }

std::string file_name_text(std::string_view path) {
    const std::optional<std::string_view> component = last_component(path);
    if (!component) return {};
    return scalars_to_utf8(utf8_to_scalars(*component));
}

}  // namespace kavrin::user_files
