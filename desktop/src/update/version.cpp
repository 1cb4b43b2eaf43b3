/*
 * Parses version text into a numeric core plus pre-release and build identifier lists, and orders
 * two parsed versions. parse_version cuts off the build part at the first '+', then the
 * pre-release part at the first '-', splits each part at full stops and checks every identifier.
 * The three core numbers go through number, which refuses leading zeros and values beyond 64 bits.
 * compare_versions orders the core numbers first, then puts a version with a pre-release below one
 * without, then hands the pre-release lists and then the build lists to compare_identifiers.
 */
#include "update/version.hpp"

#include <algorithm>
#include <charconv>

namespace kavrin::update {

namespace {

// Empty text counts as not numeric, so an empty core part such as the middle one in "1..2" fails
// in number.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_characters(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    });
}

// Only "0" itself may start with a zero: "01" is refused, "0" is accepted.
Result<std::uint64_t> number(std::string_view text) {
    if (!all_digits(text) || (text.size() > 1 && text.front() == '0')) return Error("sayı geçersiz: " + std::string(text));
    std::uint64_t value = 0;
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports result_out_of_range for 18446744073709551616 (2^64) and leaves value
    // unset, so that case is reported as too large.
    if (failure != std::errc() || end != text.data() + text.size()) return Error("sayı çok büyük: " + std::string(text));
    return value;
}

// Always returns at least one part: "" gives [""] and "a..b" gives ["a", "", "b"]. The callers
// reject the empty parts.
std::vector<std::string> split_dots(std::string_view text) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dot = text.find('.', start);
        parts.emplace_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// Numeric identifiers by value (then by length, for build parts with leading
// zeros), numeric before alphanumeric, alphanumeric by their bytes; a shorter
// list that is a prefix of the other is lower.
int compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const bool a_numeric = all_digits(a[i]);
        const bool b_numeric = all_digits(b[i]);
        if (a_numeric && b_numeric) {
            // Leading zeros are cut off for the value. find_first_not_of gives npos for "000", and
            // the min turns that into an empty view, which stands for zero.
            const std::string_view a_value = std::string_view(a[i]).substr(std::min(a[i].find_first_not_of('0'), a[i].size()));
            const std::string_view b_value = std::string_view(b[i]).substr(std::min(b[i].find_first_not_of('0'), b[i].size()));
            // With the zeros gone, a longer digit string is the greater number, so "10" beats "9"
            // on length alone. Equal lengths are then compared digit by digit, which matches
            // numeric order.
            if (a_value.size() != b_value.size()) return a_value.size() < b_value.size() ? -1 : 1;
            if (const int order = a_value.compare(b_value); order != 0) return order;
            // Same value in a different spelling: "01" ranks above "1", which keeps the order
            // total for build parts with leading zeros.
            if (a[i].size() != b[i].size()) return a[i].size() < b[i].size() ? -1 : 1;
        } else if (a_numeric != b_numeric) {
            return a_numeric ? -1 : 1;
        } else if (const int order = a[i].compare(b[i]); order != 0) {
            return order < 0 ? -1 : 1;
        }
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

}  // namespace

Result<Version> parse_version(std::string_view text) {
    const Error invalid("sürüm geçersiz: \"" + std::string(text) + "\"");
    Version version;
    std::string_view rest = text;
    // The build part is cut off first so that a hyphen inside it, as in "1.2.3+a-b", is not read
    // as the start of a pre-release.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        version.build = split_dots(rest.substr(plus + 1));
        rest = rest.substr(0, plus);
        for (const std::string& part : version.build)
            if (!identifier_characters(part)) return invalid;
    }
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        version.pre = split_dots(rest.substr(dash + 1));
        rest = rest.substr(0, dash);
        // Pre-release numbers may not carry leading zeros; build identifiers may.
        for (const std::string& part : version.pre)
            if (!identifier_characters(part) || (all_digits(part) && part.size() > 1 && part.front() == '0')) return invalid;
    }
    const std::vector<std::string> core = split_dots(rest);
    if (core.size() != 3) return invalid;
    std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        Result<std::uint64_t> value = number(core[i]);
        // Any failure of number, overflow included, becomes the single invalid-version error that
        // quotes the whole text.
        if (!value) return invalid;
        *fields[i] = *value;
    }
    return version;
}

int compare_versions(const Version& a, const Version& b) {
    if (a.major != b.major) return a.major < b.major ? -1 : 1;
    if (a.minor != b.minor) return a.minor < b.minor ? -1 : 1;
    if (a.patch != b.patch) return a.patch < b.patch ? -1 : 1;
    // With equal core numbers, the side with a pre-release is lower, so 1.2.3-beta < 1.2.3.
    if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? 1 : -1;
    if (const int order = compare_identifiers(a.pre, b.pre); order != 0) return order;
    // Reached only when the pre-release lists are equal. For 1.0.0 against 1.0.0+5, the empty
    // build list is a prefix of the other, so 1.0.0 is lower.
    return compare_identifiers(a.build, b.build);
}

}  // namespace kavrin::update
