/*
 * Builds a case-insensitive glob from an extension by bracketing each letter with both of its
 * cases and escaping glob specials.
 */
#include "platform/glob_pattern.hpp"

namespace kavrin::platform {

std::string extension_glob(std::string_view extension) {
    if (extension == "*") return "*";
    std::string glob = "*.";
    for (const char c : extension) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
            // For example, 'g' and 'G' both give "[gG]", with the lower case first.
            const char other = lower ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c - 'A' + 'a');
            glob += '[';
            glob += lower ? c : other;
            glob += lower ? other : c;
            glob += ']';
        } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
            glob += '[';
            glob += c;
            glob += ']';
        } else {
            glob += c;
        }
    }
    return glob;
}

}  // namespace kavrin::platform
