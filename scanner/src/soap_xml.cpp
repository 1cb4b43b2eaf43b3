// The element scanner walks the text once from left to right: it looks at each
// '<', reads the tag name, and for a tag whose local name matches it jumps to
// the closing tag written with the same qualified name. Tags that do not match
// are stepped over by their name only, so elements nested in them are found.

#include "scanner/soap_xml.hpp"

#include <cstdint>

#include "common/utf8.hpp"

namespace kavrin::scanner {

// Only the six C whitespace bytes count; non-ASCII spaces and bytes above 0x7F never match.
bool is_ascii_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The result is a view into the same storage; all-space input gives an empty view.
std::string_view trim_ascii(std::string_view text) {
    while (!text.empty() && is_ascii_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_ascii_space(text.back())) text.remove_suffix(1);
    return text;
}

// Runs of spaces separate pieces, so " a  b " gives {"a", "b"} with no empty pieces. The views
// point into text, which must outlive them.
std::vector<std::string_view> split_ascii_space(std::string_view text) {
    std::vector<std::string_view> pieces;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_ascii_space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_ascii_space(text[i])) ++i;
        if (i > start) pieces.push_back(text.substr(start, i - start));
    }
    return pieces;
}

// Only A to Z change; every other byte, non-ASCII included, is copied unchanged.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

namespace {

// The scan itself; it stops after `limit` matches.
std::vector<std::string_view> scan_elements(std::string_view text, std::string_view local_name,
                                            std::size_t limit) {
    std::vector<std::string_view> found;
    std::size_t pos = 0;
    while (found.size() < limit) {
        const std::size_t open = text.find('<', pos);
        if (open == std::string_view::npos) break;
        const std::size_t name_start = open + 1;
        std::size_t name_end = name_start;
        // The name ends at '/', '>' or an ASCII space, so "<a:Value x='1'>" reads "a:Value" and
        // "<br/>" reads "br".
        while (name_end < text.size() && text[name_end] != '/' && text[name_end] != '>' &&
               !is_ascii_space(text[name_end])) {
            ++name_end;
        }
        // A tag name that runs to the end of the text ends the scan, keeping the matches found so
        // far.
        if (name_end >= text.size()) break;
        const std::string_view name = text.substr(name_start, name_end - name_start);
        // Scanning resumes right after the name, not after the tag, so the children of a
        // non-matching element are still visited.
        pos = name_end;
        // Closing tags, comments, declarations and processing instructions are skipped.
        if (name.empty() || name.front() == '!' || name.front() == '/' || name.front() == '?') continue;
        const std::size_t colon = name.rfind(':');
        const std::string_view local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        // The prefix is dropped at the last colon, and the comparison is exact and case-sensitive:
        // "<s:Fault>" matches "Fault" but not "fault".
        if (local != local_name) continue;
        const std::size_t close = text.find('>', name_end);
        if (close == std::string_view::npos) break;
        // A "/>" inside the start tag marks an empty element; it is not reported, and the scan
        // goes on after it.
        if (text.substr(name_end, close + 1 - name_end).find("/>") != std::string_view::npos) {
            pos = close + 1;
            continue;
        }
        std::string closing_tag = "</";
        closing_tag.append(name);
        closing_tag += '>';
        // The closing tag must repeat the same qualified name, written exactly like "</s:Fault>".
        // The first such tag ends the content, so a nested element with the same name would cut it
        // short. If no closing tag is found, the scan stops.
        const std::size_t end = text.find(closing_tag, close + 1);
        if (end == std::string_view::npos) break;
        // Content is returned trimmed but raw: child markup is kept and entities are not decoded.
        found.push_back(trim_ascii(text.substr(close + 1, end - close - 1)));
        // The scan resumes after the closing tag, so matches nested inside this one are found only
        // by scanning its content again.
        pos = end + closing_tag.size();
    }
    return found;
}

}  // namespace

std::vector<std::string_view> xml_elements(std::string_view text, std::string_view local_name) {
    // SIZE_MAX means no limit.
    return scan_elements(text, local_name, SIZE_MAX);
}

std::optional<std::string_view> xml_first(std::string_view text, std::string_view local_name) {
    // A limit of 1 makes the scan stop at the first match.
    auto first = scan_elements(text, local_name, 1);
    if (first.empty()) return std::nullopt;
    return first.front();
}

namespace {

// Characters XML 1.0 allows in a document.
bool xml_char_allowed(std::uint32_t cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Longest character reference we accept between '&' and ';' ("#x10FFFF").
constexpr std::size_t kMaxReferenceLength = 8;

std::optional<std::uint32_t> parse_char_reference(std::string_view ref) {
    // ref is what stands between "&#" and ';'.
    int base = 10;
    // Only a lowercase x marks hexadecimal. "X41" fails because 'X' is not a decimal digit.
    if (!ref.empty() && ref.front() == 'x') {
        base = 16;
        ref.remove_prefix(1);
    }
    // An empty reference, or "x" with no digits, is refused.
    if (ref.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : ref) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        // The check runs after every digit, so value never overflows. The largest accepted value,
        // 0x10FFFF, times 16 plus 15 still fits 32 bits.
        if (value > 0x10FFFF) return std::nullopt;
    }
    return value;
}

}  // namespace

// Decodes an element's text content: the five predefined entities and character references are
// decoded. A literal '<', a control byte other than tab, LF or CR, DEL, or any other entity makes
// the whole text invalid. For example, "a&amp;b" gives "a&b". Non-ASCII bytes are copied without
// UTF-8 checking.
std::optional<std::string> xml_text_value(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        const char c = raw[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '<') return std::nullopt;
        if (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') return std::nullopt;
        if (byte == 0x7F) return std::nullopt;
        if (c != '&') {
            out += c;
            ++i;
            continue;
        }
        const std::size_t semi = raw.find(';', i + 1);
        // The reference between '&' and ';' may be at most 8 characters long, so "&#x0010FFFF;" is
        // refused even though its value is allowed.
        if (semi == std::string_view::npos || semi - i - 1 > kMaxReferenceLength) return std::nullopt;
        const std::string_view ref = raw.substr(i + 1, semi - i - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (!ref.empty() && ref.front() == '#') {
            const auto cp = parse_char_reference(ref.substr(1));
            // A reference to a control character such as "&#0;" or "&#1;" is refused, as well as
            // values outside XML's character ranges.
            if (!cp || !xml_char_allowed(*cp) || (*cp < 0x20 && *cp != 0x9 && *cp != 0xA && *cp != 0xD)) {
                return std::nullopt;
            }
            append_utf8(out, static_cast<char32_t>(*cp));
        } else {
            return std::nullopt;
        }
        i = semi + 1;
    }
    return out;
}

std::string utf8_lossy(std::string_view bytes) {
    // Input that already validates is returned as it is; only broken input takes the slow path
    // below.
    if (validate_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t min = 0;
        // C0, C1 and F5 to FF are never leads, and neither is a lone continuation byte (80 to BF):
        // they keep length 0 and are invalid.
        if (b0 >= 0xC2 && b0 <= 0xDF) { length = 2; min = 0x80; }
        else if (b0 >= 0xE0 && b0 <= 0xEF) { length = 3; min = 0x800; }
        else if (b0 >= 0xF0 && b0 <= 0xF4) { length = 4; min = 0x10000; }
        // 0x7F shifted right by the length masks the lead's payload bits: 0x1F for two bytes, 0x0F
        // for three, 0x07 for four.
        std::uint32_t cp = length ? (b0 & (0x7Fu >> length)) : 0;
        // A sequence cut off by the end of input is invalid.
        bool valid = length != 0 && i + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80) valid = false;
            else cp = (cp << 6) | (b & 0x3Fu);
        }
        // Overlong forms (E0 80 80 gives 0 < 0x800), values above 0x10FFFF (F4 90 80 80) and
        // surrogates (ED A0 80 gives 0xD800) are rejected.
        if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
        if (!valid) {
            // Each bad byte becomes one U+FFFD and only one byte is consumed, so "\xC3(" gives
            // U+FFFD followed by '('.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(bytes.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace kavrin::scanner
