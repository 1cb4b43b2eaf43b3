/*
 * Converts between UTF-8 bytes and Unicode scalar values, and checks UTF-8. utf8_sequence_at
 * decodes one strictly well-formed sequence. It serves utf8_to_scalars, which turns each bad byte
 * into U+FFFD, and validate_utf8, which skips ASCII runs eight bytes at a time and reports the
 * first bad offset. trim_unicode_white_space steps over whole sequences from either end with a
 * separate, looser decoder. take_chars cuts text to a count of scalars.
 */
#include "common/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace kavrin {

// Nothing is checked here, so callers pass scalar values. For example, U+00E9 becomes C3 A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Returns the sequence length and sets `scalar`, or returns 0 and leaves `scalar` untouched. `pos`
// must be inside `text`. Leads C0, C1 and F5 to FF are refused outright, and a sequence cut short
// by the end of the text gives 0.
std::size_t utf8_sequence_at(std::string_view text, std::size_t pos, char32_t& scalar) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) {
        scalar = b0;
        return 1;
    }
    std::size_t length = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) { length = 2; min = 0x80; }
    else if (b0 >= 0xE0 && b0 <= 0xEF) { length = 3; min = 0x800; }
    else if (b0 >= 0xF0 && b0 <= 0xF4) { length = 4; min = 0x10000; }
    else return 0;
    if (pos + length > text.size()) return 0;
    // 0x7F >> length keeps the lead's payload bits: 0x1F for two bytes, 0x0F for three and 0x07
    // for four.
    char32_t cp = b0 & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i) & 0x3F);
    }
    // Catches overlong forms that the lead ranges let through (E0 80 80 decodes to 0), values
    // above U+10FFFF from F4 90 onward, and surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    scalar = cp;
    return length;
}

std::u32string utf8_to_scalars(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        const std::size_t length = utf8_sequence_at(text, i, cp);
        // A bad sequence consumes one byte, so each following byte is tried as a new start. E2 82
        // 'A' gives U+FFFD, U+FFFD, 'A'.
        if (length == 0) { out += U'\uFFFD'; ++i; continue; }
        out += cp;
        i += length;
    }
    return out;
}

std::string scalars_to_utf8(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (char32_t cp : scalars) append_utf8(out, cp);
    return out;
}

}  // namespace kavrin

namespace kavrin {

namespace {

// Where the run of ASCII bytes from `from` ends. Most text checked here (a
// job file read back whole before every change of it) is nearly all ASCII,
// so eight bytes are tested at once for a high bit.
std::size_t ascii_run_end(std::string_view bytes, std::size_t from) {
    // A word holding any byte of 0x80 or more has a bit of kHighBits set. memcpy reads the word
    // without an aligned pointer. The byte loop below then finds the exact end, inside that word
    // or in the last few bytes.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
    std::size_t i = from;
    for (; i + sizeof(std::uint64_t) <= bytes.size(); i += sizeof(std::uint64_t)) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if ((word & kHighBits) != 0) break;
    }
    while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    return i;
}

}  // namespace

Status validate_utf8(std::string_view bytes) {
    // Each step skips ASCII, then checks one non-ASCII sequence. Empty input is valid.
    for (std::size_t i = ascii_run_end(bytes, 0); i < bytes.size(); i = ascii_run_end(bytes, i)) {
        char32_t cp = 0;
        const std::size_t length = utf8_sequence_at(bytes, i, cp);
        // The index is the byte offset of the bad sequence's first byte.
        if (length == 0) return Error("invalid utf-8 sequence from index " + std::to_string(i));
        i += length;
    }
    return ok_status();
}

// These are the code points with Unicode's White_Space property.
bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The scalar whose UTF-8 sequence is `bytes`, or U+FFFD (no space) when the
// bytes are not one well-formed, shortest sequence.
char32_t scalar_of(std::string_view bytes) {
    constexpr char32_t kReplacement = 0xFFFD;
    const auto lead = static_cast<unsigned char>(bytes.front());
    const std::size_t length = bytes.size();
    if (length == 1) return lead < 0x80 ? lead : kReplacement;
    const std::size_t expected = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (expected != length) return kReplacement;
    // Trailing bytes are not checked here because front_length and back_length gather only
    // continuation bytes. A continuation byte as lead gives `expected` 0 and fails above.
    char32_t value = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < length; ++i) value = (value << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    const char32_t shortest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    // Surrogates are not refused here. None of them is white space, so trimming is unaffected.
    return value < shortest || value > 0x10FFFF ? kReplacement : value;
}

// Length of the UTF-8 sequence that starts at the front of `text`.
std::size_t front_length(std::string_view text) {
    std::size_t length = 1;
    while (length < text.size() && length < 4 && is_continuation(static_cast<unsigned char>(text[length]))) ++length;
    return length;
}

// Length of the UTF-8 sequence that ends at the back of `text`.
std::size_t back_length(std::string_view text) {
    std::size_t length = 1;
    // Counts back over continuation bytes and includes the byte before them as the lead. Text
    // ending in E3 80 80 (U+3000) gives 3 and is trimmed.
    while (length < text.size() && length < 4 &&
           is_continuation(static_cast<unsigned char>(text[text.size() - length])))
        ++length;
    return length;
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
    while (!text.empty()) {
        const auto length = front_length(text);
        if (!is_unicode_white_space(scalar_of(text.substr(0, length)))) break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        const auto length = back_length(text);
        if (!is_unicode_white_space(scalar_of(text.substr(text.size() - length)))) break;
        text.remove_suffix(length);
    }
    return text;
}

std::string take_chars(std::string_view text, std::size_t count) {
    // Counts scalars after replacement, so each invalid byte counts as one. A cut result turns
    // such bytes into U+FFFD, while text within the count comes back byte for byte.
    const std::u32string scalars = utf8_to_scalars(text);
    if (scalars.size() <= count) return std::string(text);
    return scalars_to_utf8(std::u32string_view(scalars).substr(0, count));
}

}  // namespace kavrin
