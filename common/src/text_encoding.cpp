// Encoders of the WHATWG Encoding Standard, in its fatal error mode.
//
// The text is first decoded strictly into scalar values; a malformed sequence
// refuses the whole text. Encodings whose output encoding is UTF-8 then return
// the text unchanged. Every other encoder turns each scalar into bytes and the
// first scalar it cannot represent refuses the whole text, so a caller never
// sees a partial result.
//
// Single-byte encoders search the standard's index backwards (code point to
// pointer); the reverse tables are built once, on first use, from the indexes.
// The legacy multi-byte encoders live in text_encoding_multi_byte.cpp.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/text_encoding.hpp"
#include "text_encoding_tables.hpp"

namespace kavrin {

namespace {

using text_encoding_detail::MultiByteEncoding;
using text_encoding_detail::single_byte_encodings;
using text_encoding_detail::SingleByteEncoding;

// Scalars below this are ASCII and every encoder here writes them as one byte.
constexpr char32_t kAsciiEnd = 0x80;
// Single-byte indexes start at this byte (pointer 0).
constexpr unsigned kSingleByteIndexStart = 0x80;
// x-user-defined writes U+F780..U+F7FF as the bytes 0x80..0xFF.
constexpr char32_t kUserDefinedFirst = 0xF780;
constexpr char32_t kUserDefinedLast = 0xF7FF;

enum class Encoder { kUtf8, kSingleByte, kUserDefined, kMultiByte };

struct ReverseEntry {
    char32_t code_point;
    unsigned char byte;
};
// Sorted by code point.
using ReverseIndex = std::vector<ReverseEntry>;

ReverseIndex build_reverse_index(const SingleByteEncoding& encoding) {
    ReverseIndex reverse;
    for (unsigned pointer = 0; pointer < encoding.index.size(); ++pointer) {
        const char32_t code_point = encoding.index[pointer];
        if (code_point == 0) continue;
        reverse.push_back({code_point, static_cast<unsigned char>(kSingleByteIndexStart + pointer)});
    }
    // The standard encodes a code point listed twice with its first pointer:
    // a stable sort keeps pointer order among equals, and unique keeps the first.
    std::stable_sort(reverse.begin(), reverse.end(),
                     [](const ReverseEntry& a, const ReverseEntry& b) { return a.code_point < b.code_point; });
    reverse.erase(std::unique(reverse.begin(), reverse.end(),
                              [](const ReverseEntry& a, const ReverseEntry& b) {
                                  return a.code_point == b.code_point;
                              }),
                  reverse.end());
    return reverse;
}

// The reverse table of the single-byte encoding `name`, or nullptr if `name`
// is not a single-byte encoding. Built once; safe to call from any thread.
const ReverseIndex* single_byte_reverse_index(std::string_view name) {
    static const std::vector<ReverseIndex> reverse_indexes = [] {
        std::vector<ReverseIndex> all;
        for (const SingleByteEncoding& encoding : single_byte_encodings()) {
            all.push_back(build_reverse_index(encoding));
        }
        return all;
    }();
    // ISO-8859-8-I differs from ISO-8859-8 only in how text is laid out, not in its bytes.
    if (name == "ISO-8859-8-I") name = "ISO-8859-8";
    const auto encodings = single_byte_encodings();
    for (std::size_t i = 0; i < encodings.size(); ++i) {
        if (encodings[i].name == name) return &reverse_indexes[i];
    }
    return nullptr;
}

std::optional<Encoder> encoder_for(std::string_view name) {
    // The standard's "get an output encoding".
    if (name == "UTF-8" || name == "UTF-16BE" || name == "UTF-16LE" || name == "replacement") {
        return Encoder::kUtf8;
    }
    if (name == "x-user-defined") return Encoder::kUserDefined;
    if (text_encoding_detail::multi_byte_encoding(name)) return Encoder::kMultiByte;
    if (single_byte_reverse_index(name) != nullptr) return Encoder::kSingleByte;
    return std::nullopt;
}

constexpr bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above
// U+10FFFF. Returns false on the first malformed sequence.
bool decode_utf8(std::string_view text, std::u32string& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t scalar = 0;
        unsigned char lower = 0x80;  // bounds of the second byte
        unsigned char upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            scalar = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            scalar = lead & 0x0Fu;
            if (lead == 0xE0) lower = 0xA0;  // overlong
            if (lead == 0xED) upper = 0x9F;  // surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            scalar = lead & 0x07u;
            if (lead == 0xF0) lower = 0x90;  // overlong
            if (lead == 0xF4) upper = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        if (text.size() - i < length) return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        if (second < lower || second > upper) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto byte = static_cast<unsigned char>(text[i + k]);
            if (!is_continuation(byte)) return false;
            scalar = (scalar << 6) | (byte & 0x3Fu);
        }
        out.push_back(scalar);
        i += length;
    }
    return true;
}

std::optional<unsigned char> encode_single_byte(const ReverseIndex& reverse, char32_t scalar) {
    if (scalar < kAsciiEnd) return static_cast<unsigned char>(scalar);
    const auto it = std::lower_bound(reverse.begin(), reverse.end(), scalar,
                                     [](const ReverseEntry& entry, char32_t value) { return entry.code_point < value; });
    if (it == reverse.end() || it->code_point != scalar) return std::nullopt;
    return it->byte;
}

std::optional<unsigned char> encode_user_defined(char32_t scalar) {
    if (scalar < kAsciiEnd) return static_cast<unsigned char>(scalar);
    if (scalar >= kUserDefinedFirst && scalar <= kUserDefinedLast) {
        return static_cast<unsigned char>(scalar - kUserDefinedFirst + kSingleByteIndexStart);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> encode_text(const TextEncoding& encoding, std::string_view utf8) {
    const auto encoder = encoder_for(encoding.name);
    if (!encoder) return std::nullopt;
    std::u32string scalars;
    if (!decode_utf8(utf8, scalars)) return std::nullopt;
    if (*encoder == Encoder::kUtf8) return std::string(utf8);
    if (*encoder == Encoder::kMultiByte) {
        std::string bytes;
        bytes.reserve(scalars.size());
        const MultiByteEncoding multi_byte = *text_encoding_detail::multi_byte_encoding(encoding.name);
        if (!text_encoding_detail::encode_multi_byte(multi_byte, scalars, bytes)) return std::nullopt;
        return bytes;
    }

    const ReverseIndex* reverse =
        *encoder == Encoder::kSingleByte ? single_byte_reverse_index(encoding.name) : nullptr;
    std::string bytes;
    bytes.reserve(scalars.size());
    for (const char32_t scalar : scalars) {
        std::optional<unsigned char> byte;
        switch (*encoder) {
            case Encoder::kSingleByte: byte = encode_single_byte(*reverse, scalar); break;
            case Encoder::kUserDefined: byte = encode_user_defined(scalar); break;
            case Encoder::kUtf8:
            case Encoder::kMultiByte: break;
        }
        if (!byte) return std::nullopt;
        bytes.push_back(static_cast<char>(*byte));
    }
    return bytes;
}

}  // namespace kavrin
