/*
 * Converts bytes to and from Base64 in the standard alphabet (padded with '=') and the URL-safe
 * alphabet (unpadded). A reverse table is built once per alphabet to map each character back to
 * its six-bit value.
 */
#include "common/base64.hpp"

#include <array>

namespace kavrin {

namespace {

constexpr std::string_view kStandard = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kUrlSafe = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Every byte outside the alphabet maps to -1, which decoding reports as an invalid symbol at its
// offset.
std::array<int, 256> reverse_table(std::string_view alphabet) {
    std::array<int, 256> table{};
    table.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i) table[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
    return table;
}

Error invalid_symbol(std::size_t offset, char c) {
    return Error("Invalid symbol " + std::to_string(static_cast<unsigned char>(c)) + ", offset " + std::to_string(offset) + ".");
}

// Decodes unpadded data in `alphabet`; `padding_offset` is where padding began
// in the original text, for the error positions only.
Result<std::string> decode_unpadded(std::string_view text, const std::array<int, 256>& table) {
    // A lone character after full groups carries six bits, too few for a byte.
    if (text.size() % 4 == 1) return Error("Invalid input length.");
    std::string out;
    out.reserve(text.size() / 4 * 3 + 2);
    std::uint32_t accumulator = 0;
    int bits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int value = table[static_cast<unsigned char>(text[i])];
        if (value < 0) return invalid_symbol(i, text[i]);
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        // Each character adds six bits, and every full eight leave as one byte. For example, "QQ"
        // gives 0x41 plus four zero bits, while "QR" leaves 0001 and is refused as an invalid last
        // symbol.
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((accumulator >> bits) & 0xFF);
        }
    }
    // The bits left over in the last character carry no data and must be zero.
    if (bits > 0 && (accumulator & ((1u << bits) - 1)) != 0)
        return Error("Invalid last symbol " + std::to_string(static_cast<unsigned char>(text.back())) + ", offset " +
                     std::to_string(text.size() - 1) + ".");
    return out;
}

std::string encode(std::string_view bytes, std::string_view alphabet, bool pad) {
    std::string out;
    std::size_t i = 0;
    const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])); };
    // Each three bytes form 24 bits, written as four characters from the top six bits down.
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        for (int shift = 18; shift >= 0; shift -= 6) out += alphabet[(n >> shift) & 63];
    }
    const std::size_t rest = bytes.size() - i;
    // One byte left gives two characters and "=="; two bytes give three characters and "=". For
    // example, "A" (0x41) gives indices 16 and 16, which is "QQ==".
    if (rest > 0) {
        std::uint32_t n = byte(i) << 16;
        if (rest == 2) n |= byte(i + 1) << 8;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        if (rest == 2) out += alphabet[(n >> 6) & 63];
        if (pad) out.append(rest == 1 ? "==" : "=");
    }
    return out;
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
    static const auto table = reverse_table(kStandard);
    if (text.size() % 4 != 0) return Error("Invalid input length.");
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    // At most two '=' are stripped. Any '=' left earlier is refused, so "Q===" keeps "Q=" and
    // fails at offset 1.
    const std::string_view data = text.substr(0, text.size() - padding);
    if (padding > 0 && data.size() % 4 == 0) return invalid_symbol(data.size(), '=');
    return decode_unpadded(data, table);
}

// Padding is refused because '=' is not in the URL-safe alphabet, and the length need not be a
// multiple of four.
Result<std::string> decode_base64url(std::string_view text) {
    static const auto table = reverse_table(kUrlSafe);
    return decode_unpadded(text, table);
}

std::string encode_base64(std::string_view bytes) { return encode(bytes, kStandard, true); }
std::string encode_base64url(std::string_view bytes) { return encode(bytes, kUrlSafe, false); }

}  // namespace kavrin
