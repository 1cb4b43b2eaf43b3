// The legacy multi-byte encoders against the standard: a table of cases with
// the bytes the standard's encoder steps give, and for every scalar value a
// round trip through a decoder written here from the standard's decoder steps
// (fatal mode: the first error refuses the whole input).

#include "common/text_encoding.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace kavrin {
namespace {

// Two-byte gb18030 index, looked up at (lead - 0x81) * 190 + trail position. An entry of zero
// means the pointer has no code point, and the decoders treat that as an error. GBK is read
// through the same table.
constexpr char16_t kIndexGb18030[] = {
#include "encoding_indexes/index_gb18030.inc"
};
// Big5 index, looked up at (lead - 0x81) * 157 + trail position. Its entries are char32_t because
// some pointers hold code points above U+FFFF; the case for U+2F9D4 at pointer 2340 is one.
constexpr char32_t kIndexBig5[] = {
#include "encoding_indexes/index_big5.inc"
};
// JIS X 0208 index, shared by the EUC-JP, ISO-2022-JP and Shift_JIS decoders. The first two use 94
// cells a row. Shift_JIS packs two rows into each lead byte, 188 cells.
constexpr char16_t kIndexJis0208[] = {
#include "encoding_indexes/index_jis0208.inc"
};
// JIS X 0212 index, reached only through EUC-JP's 0x8F prefix. None of its code points are added
// to any encodable set, so the round-trip test expects the encoders never to write them.
constexpr char16_t kIndexJis0212[] = {
#include "encoding_indexes/index_jis0212.inc"
};
// EUC-KR index, 190 cells for each lead byte from 0x81, with trail bytes counted from 0x41.
constexpr char16_t kIndexEucKr[] = {
#include "encoding_indexes/index_euc_kr.inc"
};
// One row of the gb18030 ranges table. From this pointer, code points run on one by one until the
// next row's pointer.
struct RangeStart {
    // First four-byte pointer of the run. gb18030_ranges_code_point's upper_bound relies on the
    // rows being in ascending pointer order.
    std::uint32_t pointer;
    // Code point that the starting pointer maps to. Later pointers in the run add their distance
    // from the start.
    char32_t code_point;
};
// Searched by gb18030_ranges_code_point to turn four-byte sequences back into code points.
constexpr RangeStart kIndexGb18030Ranges[] = {
#include "encoding_indexes/index_gb18030_ranges.inc"
};

// Builds a string from byte values, so the cases can write bytes of 0x80 and above without escapes
// inside string literals.
std::string bytes(std::initializer_list<unsigned char> values) {
    std::string out;
    for (const unsigned char value : values) out.push_back(static_cast<char>(value));
    return out;
}

// Writes one scalar as UTF-8 by slicing its bits into 1 to 4 bytes. Example: U+015E is 0x15E >> 6
// = 5, giving 0xC5, then 0x15E & 0x3F = 0x1E, giving 0x9E. There is no check for surrogates; the
// round-trip test skips them before calling.
std::string utf8(char32_t scalar) {
    std::string out;
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
    return out;
}

// An unknown label records a non-fatal failure and still returns nullopt. A case that expects
// refusal therefore cannot pass quietly on a mistyped label.
std::optional<std::string> encode(std::string_view label, std::string_view text) {
    const auto encoding = encoding_for_label(label);
    if (!encoding) {
        ADD_FAILURE() << "label not recognised: " << label;
        return std::nullopt;
    }
    return encode_text(*encoding, text);
}

// ---------------------------------------------------------------- decoders

using Decoded = std::optional<std::u32string>;

// The cast through unsigned char keeps bytes of 0x80 and up positive where char is signed.
unsigned byte_at(std::string_view in, std::size_t i) { return static_cast<unsigned char>(in[i]); }
// Both ends are inclusive.
bool in_range(unsigned byte, unsigned first, unsigned last) { return byte >= first && byte <= last; }

// index gb18030 ranges code point
std::optional<char32_t> gb18030_ranges_code_point(std::uint32_t pointer) {
    // Pointers 39420 to 188999 fall in the gap between the BMP ranges and the supplementary ones,
    // and the last valid pointer is 1237575. Example: 0xE3 0x32 0x9A 0x35 gives 98 * 12600 + 2 *
    // 1260 + 25 * 10 + 5 = 1237575, which the cases expect as U+10FFFF.
    if ((pointer > 39419 && pointer < 189000) || pointer > 1237575) return std::nullopt;
    // Bytes 0x81 0x35 0xF4 0x37 give 5 * 1260 + 115 * 10 + 7 = 7457. This pointer is answered
    // directly, and the cases expect U+E7C7 from it.
    if (pointer == 7457) return 0xE7C7;
    // Finds the first row whose start is above the pointer; the row before it holds the pointer.
    // Example: 0x90 0x30 0x81 0x30 gives 15 * 12600 = 189000, and the cases expect U+10000.
    const auto after = std::upper_bound(std::begin(kIndexGb18030Ranges), std::end(kIndexGb18030Ranges), pointer,
                                        [](std::uint32_t value, const RangeStart& range) { return value < range.pointer; });
    const RangeStart& range = *std::prev(after);
    return range.code_point + (pointer - range.pointer);
}

// gb18030 decoder (GBK's too).
Decoded decode_gb18030(std::string_view in) {
    // Reads one character per pass and stops with nullopt at the first error. The whole input is
    // refused rather than decoded in part.
    std::u32string out;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned first = byte_at(in, i);
        if (first < 0x80) {
            out.push_back(first);
            ++i;
            continue;
        }
        // A lone 0x80 is the single-byte euro sign that GBK writes. The gbk encodable set adds
        // U+20AC for it.
        if (first == 0x80) {
            out.push_back(0x20AC);
            ++i;
            continue;
        }
        // 0xFF is never a lead byte, and a lead byte at the end of the input has no second byte.
        if (first == 0xFF || i + 1 >= in.size()) return std::nullopt;
        const unsigned second = byte_at(in, i + 1);
        // A digit as second byte selects the four-byte form. Its third byte must be 0x81 to 0xFE
        // and its fourth another digit.
        if (in_range(second, 0x30, 0x39)) {
            // Needs three more bytes after the lead; a four-byte sequence cut short refuses the
            // input.
            if (i + 3 >= in.size()) return std::nullopt;
            const unsigned third = byte_at(in, i + 2);
            const unsigned fourth = byte_at(in, i + 3);
            if (!in_range(third, 0x81, 0xFE) || !in_range(fourth, 0x30, 0x39)) return std::nullopt;
            // Mixed radix of 126 * 10 * 126 * 10. Example: 0x81 0x30 0x94 0x35 gives 0 + 0 + 19 *
            // 10 + 5 = 195, which the cases expect as U+015E.
            const auto code_point = gb18030_ranges_code_point((first - 0x81) * (10 * 126 * 10) +
                                                              (second - 0x30) * (10 * 126) + (third - 0x81) * 10 +
                                                              fourth - 0x30);
            if (!code_point) return std::nullopt;
            out.push_back(*code_point);
            i += 4;
            continue;
        }
        // Two-byte trail bytes skip 0x7F, leaving 190 values for each lead byte.
        if (!in_range(second, 0x40, 0x7E) && !in_range(second, 0x80, 0xFE)) return std::nullopt;
        // Subtracting 0x41 above 0x7F closes the hole left by 0x7F. Example: 0xD6 0xD0 gives 85 *
        // 190 + (0xD0 - 0x41) = 16150 + 143 = 16293, which the cases expect as 中.
        const unsigned offset = second < 0x7F ? 0x40 : 0x41;
        const char32_t code_point = kIndexGb18030[(first - 0x81) * 190 + (second - offset)];
        if (code_point == 0) return std::nullopt;
        out.push_back(code_point);
        i += 2;
    }
    return out;
}

Decoded decode_big5(std::string_view in) {
    // Same fatal handling as the gb18030 decoder: ASCII passes through, and everything else is a
    // lead and trail pair looked up in the Big5 index.
    std::u32string out;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned lead = byte_at(in, i);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // A lead byte outside 0x81 to 0xFE, or one with no byte after it, refuses the input.
        if (!in_range(lead, 0x81, 0xFE) || i + 1 >= in.size()) return std::nullopt;
        const unsigned trail = byte_at(in, i + 1);
        // Trail bytes are 63 values in 0x40 to 0x7E plus 94 in 0xA1 to 0xFE, 157 in all.
        if (!in_range(trail, 0x40, 0x7E) && !in_range(trail, 0xA1, 0xFE)) return std::nullopt;
        // 0x62 is 0xA1 - 63, so 0xA1 follows 0x7E's position. Example: 0xA4 0xA4 gives 35 * 157 +
        // 66 = 5561, expected as 中; 0xA4 0x40 gives 5495, expected as 一.
        const unsigned offset = trail < 0x7F ? 0x40 : 0x62;
        const std::uint32_t pointer = (lead - 0x81) * 157 + (trail - offset);
        // Four pointers decode to a letter and a combining mark.
        static const std::map<std::uint32_t, std::u32string> kPairs = {
            {1133, U"\u00CA\u0304"}, {1135, U"\u00CA\u030C"}, {1164, U"\u00EA\u0304"}, {1166, U"\u00EA\u030C"}};
        // These pointers give two scalars each. Example: 0x88 0x62 gives 7 * 157 + 34 = 1133,
        // which is U+00CA followed by U+0304.
        if (const auto pair = kPairs.find(pointer); pair != kPairs.end()) {
            out += pair->second;
        } else {
            const char32_t code_point = kIndexBig5[pointer];
            if (code_point == 0) return std::nullopt;
            out.push_back(code_point);
        }
        i += 2;
    }
    return out;
}

Decoded decode_euc_jp(std::string_view in) {
    // Three shapes after ASCII: 0x8E plus a halfwidth katakana byte, 0x8F plus two bytes from JIS
    // X 0212, or two bytes from JIS X 0208.
    std::u32string out;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned lead = byte_at(in, i);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Only 0x8E, 0x8F and 0xA1 to 0xFE can start a multi-byte character.
        if (lead != 0x8E && lead != 0x8F && !in_range(lead, 0xA1, 0xFE)) return std::nullopt;
        if (i + 1 >= in.size()) return std::nullopt;
        const unsigned second = byte_at(in, i + 1);
        // Maps 0xA1 to 0xDF onto U+FF61 to U+FF9F. Example: 0x8E 0xB1 gives 0xFF61 + 0x10 =
        // U+FF71.
        if (lead == 0x8E && in_range(second, 0xA1, 0xDF)) {
            out.push_back(0xFF61 - 0xA1 + second);
            i += 2;
            continue;
        }
        bool jis0212 = false;
        unsigned row = lead;
        unsigned cell = second;
        std::size_t length = 2;
        // A 0x8F with an invalid second byte stays in the two-byte path. There, row 0x8F fails the
        // range check below.
        if (lead == 0x8F && in_range(second, 0xA1, 0xFE)) {
            if (i + 2 >= in.size()) return std::nullopt;
            jis0212 = true;
            row = second;
            cell = byte_at(in, i + 2);
            length = 3;
        }
        // This check also refuses 0x8E followed by a byte outside 0xA1 to 0xDF, because row 0x8E
        // is out of range.
        if (!in_range(row, 0xA1, 0xFE) || !in_range(cell, 0xA1, 0xFE)) return std::nullopt;
        // Example: 0xC6 0xFC gives 37 * 94 + 91 = 3569, expected as 日.
        const std::uint32_t pointer = (row - 0xA1) * 94 + cell - 0xA1;
        const char32_t code_point = jis0212 ? kIndexJis0212[pointer] : kIndexJis0208[pointer];
        if (code_point == 0) return std::nullopt;
        out.push_back(code_point);
        i += length;
    }
    return out;
}

Decoded decode_iso_2022_jp(std::string_view in) {
    // Modes are switched only by escape sequences. kEscapeStart and kEscape track an escape being
    // read, and kTrailByte waits for the second byte of a JIS X 0208 pair.
    enum class State { kAscii, kRoman, kKatakana, kLeadByte, kTrailByte, kEscapeStart, kEscape };
    State state = State::kAscii;
    State output_state = State::kAscii;
    // Holds the JIS lead byte while in kTrailByte, and the escape's second byte while in kEscape.
    unsigned lead = 0;
    // Set by each completed escape and cleared by each character written. An escape that arrives
    // while it is still set means two escapes in a row.
    bool output = false;
    std::u32string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        const unsigned byte = byte_at(in, i);
        switch (state) {
            case State::kAscii:
            case State::kRoman:
                // ESC may start a switch from any character mode except between the two bytes of a
                // pair.
                if (byte == 0x1B) {
                    state = State::kEscapeStart;
                    break;
                }
                // SO and SI, and any byte above 0x7F, are errors in ASCII and Roman mode.
                if (byte > 0x7F || byte == 0x0E || byte == 0x0F) return std::nullopt;
                output = false;
                // Roman mode differs from ASCII only at 0x5C (yen sign) and 0x7E (overline).
                if (state == State::kRoman && byte == 0x5C) {
                    out.push_back(0x00A5);
                } else if (state == State::kRoman && byte == 0x7E) {
                    out.push_back(0x203E);
                } else {
                    out.push_back(byte);
                }
                break;
            case State::kKatakana:
                if (byte == 0x1B) {
                    state = State::kEscapeStart;
                    break;
                }
                // 0x21 to 0x5F map onto U+FF61 to U+FF9F.
                if (!in_range(byte, 0x21, 0x5F)) return std::nullopt;
                output = false;
                out.push_back(0xFF61 - 0x21 + byte);
                break;
            case State::kLeadByte:
                if (byte == 0x1B) {
                    state = State::kEscapeStart;
                    break;
                }
                if (!in_range(byte, 0x21, 0x7E)) return std::nullopt;
                output = false;
                lead = byte;
                state = State::kTrailByte;
                break;
            case State::kTrailByte: {
                if (!in_range(byte, 0x21, 0x7E)) return std::nullopt;
                state = State::kLeadByte;
                // Example: 0x46 0x7C gives 37 * 94 + 91 = 3569, the same pointer as EUC-JP's 0xC6
                // 0xFC.
                const char32_t code_point = kIndexJis0208[(lead - 0x21) * 94 + byte - 0x21];
                if (code_point == 0) return std::nullopt;
                out.push_back(code_point);
                break;
            }
            case State::kEscapeStart:
                // Only ESC $ and ESC ( begin a recognised sequence.
                if (byte != 0x24 && byte != 0x28) return std::nullopt;
                lead = byte;
                state = State::kEscape;
                break;
            case State::kEscape: {
                std::optional<State> next;
                if (lead == 0x28 && byte == 0x42) next = State::kAscii;
                if (lead == 0x28 && byte == 0x4A) next = State::kRoman;
                if (lead == 0x28 && byte == 0x49) next = State::kKatakana;
                if (lead == 0x24 && (byte == 0x40 || byte == 0x42)) next = State::kLeadByte;
                lead = 0;
                if (!next) return std::nullopt;
                state = output_state = *next;
                // Two escapes with nothing between them are an error.
                if (output) return std::nullopt;
                output = true;
                break;
            }
        }
    }
    // End of input inside a character or an escape is an error.
    if (state == State::kTrailByte || state == State::kEscapeStart || state == State::kEscape) return std::nullopt;
    return out;
}

Decoded decode_shift_jis(std::string_view in) {
    // Single bytes up to 0x80 and 0xA1 to 0xDF are one character each. Other lead bytes take a
    // trail byte and index JIS X 0208 at 188 cells a lead.
    std::u32string out;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned lead = byte_at(in, i);
        // 0x80 decodes to U+0080. This is why the shift_jis encodable set adds U+0080.
        if (lead <= 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // Example: 0xB1 gives 0xFF61 + 0x10 = U+FF71.
        if (in_range(lead, 0xA1, 0xDF)) {
            out.push_back(0xFF61 - 0xA1 + lead);
            ++i;
            continue;
        }
        if (!in_range(lead, 0x81, 0x9F) && !in_range(lead, 0xE0, 0xFC)) return std::nullopt;
        if (i + 1 >= in.size()) return std::nullopt;
        const unsigned trail = byte_at(in, i + 1);
        if (!in_range(trail, 0x40, 0x7E) && !in_range(trail, 0x80, 0xFC)) return std::nullopt;
        // Trail bytes skip 0x7F like gb18030's. Lead bytes 0xE0 and up continue after 0x9F's rows.
        const unsigned offset = trail < 0x7F ? 0x40 : 0x41;
        const unsigned lead_offset = lead < 0xA0 ? 0x81 : 0xC1;
        // Example: 0x93 0xFA gives 18 * 188 + 185 = 3569 (日). 0xFA 0x40 gives 57 * 188 = 10716
        // (ⅰ), one above the Private Use block.
        const std::uint32_t pointer = (lead - lead_offset) * 188 + trail - offset;
        // Pointers 8836 to 10715 decode to U+E000 onward, but the encoder is expected to refuse
        // them; the cases include U+E000.
        if (pointer >= 8836 && pointer <= 10715) {
            out.push_back(0xE000 - 8836 + pointer);
        } else {
            const char32_t code_point = kIndexJis0208[pointer];
            if (code_point == 0) return std::nullopt;
            out.push_back(code_point);
        }
        i += 2;
    }
    return out;
}

Decoded decode_euc_kr(std::string_view in) {
    // Single lead and trail pairs, both above ASCII, with 190 trail values from 0x41.
    std::u32string out;
    std::size_t i = 0;
    while (i < in.size()) {
        const unsigned lead = byte_at(in, i);
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        if (!in_range(lead, 0x81, 0xFE) || i + 1 >= in.size()) return std::nullopt;
        const unsigned trail = byte_at(in, i + 1);
        // Example: 0xB0 0xA1 gives 47 * 190 + 96 = 9026, expected as 가.
        if (!in_range(trail, 0x41, 0xFE)) return std::nullopt;
        const char32_t code_point = kIndexEucKr[(lead - 0x81) * 190 + (trail - 0x41)];
        if (code_point == 0) return std::nullopt;
        out.push_back(code_point);
        i += 2;
    }
    return out;
}

// ---------------------------------------------------------------- the standard's cases

struct EncodeCase {
    // Any label the standard lists.
    std::string label;
    std::string text;  // UTF-8
    // nullopt means the encoder must refuse the whole text.
    std::optional<std::string> encoded;
};

// An ASSERT failure returns from this helper, so the cases after it in the same list are not run.
void run_cases(const std::vector<EncodeCase>& cases) {
    for (const auto& c : cases) {
        const auto encoded = encode(c.label, c.text);
        if (c.encoded) {
            ASSERT_TRUE(encoded.has_value()) << c.label << " \"" << c.text << "\"";
            EXPECT_EQ(*encoded, *c.encoded) << c.label << " \"" << c.text << "\"";
        } else {
            EXPECT_FALSE(encoded.has_value()) << c.label << " \"" << c.text << "\"";
        }
    }
}

// The gb2312 label reaches the GBK encoder, and gbk and gb18030 differ only where the comments
// say.
TEST(EncodeMultiByte, Gb18030AndGbkFollowTheStandardsSteps) {
    run_cases({
        {"gbk", "ABC 123", "ABC 123"},
        {"gbk", "中", bytes({0xD6, 0xD0})},
        {"gb18030", "中", bytes({0xD6, 0xD0})},
        {"gb2312", "中文", bytes({0xD6, 0xD0, 0xCE, 0xC4})},
        // GBK writes the euro sign as one byte, gb18030 from its index.
        {"gbk", "€", bytes({0x80})},
        {"gb18030", "€", bytes({0xA2, 0xE3})},
        // Letters outside the two-byte index: four bytes from the ranges, or refused by GBK.
        {"gb18030", "Ş", bytes({0x81, 0x30, 0x94, 0x35})},
        {"gb18030", "AYŞE", bytes({'A', 'Y', 0x81, 0x30, 0x94, 0x35, 'E'})},
        {"gbk", "Ş", std::nullopt},
        {"gb18030", "\xC2\x80", bytes({0x81, 0x30, 0x81, 0x30})},             // U+0080, the first range
        {"gb18030", "\xEF\xBF\xBF", bytes({0x84, 0x31, 0xA4, 0x39})},         // U+FFFF
        {"gb18030", "\xF0\x90\x80\x80", bytes({0x90, 0x30, 0x81, 0x30})},     // U+10000
        {"gb18030", "\xF4\x8F\xBF\xBF", bytes({0xE3, 0x32, 0x9A, 0x35})},     // U+10FFFF
        {"gbk", "\xF0\x90\x80\x80", std::nullopt},
        // U+E7C7 is the one exception of the ranges; U+1E3F took its two bytes.
        {"gb18030", "\xEE\x9F\x87", bytes({0x81, 0x35, 0xF4, 0x37})},
        {"gb18030", "\xE1\xB8\xBF", bytes({0xA8, 0xBC})},
        // 0xA3 0xA0 decodes to U+3000, so U+E5E5 cannot be written; U+3000 keeps 0xA1 0xA1.
        {"gb18030", "\xEE\x97\xA5", std::nullopt},
        {"gbk", "\xEE\x97\xA5", std::nullopt},
        {"gb18030", "\xE3\x80\x80", bytes({0xA1, 0xA1})},
        // GB18030-2022: the vertical forms have two bytes, and the Private Use code
        // points those bytes held before still write them.
        {"gb18030", "\xEF\xB8\x90", bytes({0xA6, 0xD9})},  // U+FE10
        {"gb18030", "\xEE\x9E\x8D", bytes({0xA6, 0xD9})},  // U+E78D
        {"gb18030", "\xEF\xB8\x91", bytes({0xA6, 0xDB})},  // U+FE11
        {"gb18030", "\xEF\xB8\x92", bytes({0xA6, 0xDA})},  // U+FE12
        {"gb18030", "\xEE\x9E\x96", bytes({0xA6, 0xF3})},  // U+E796
        {"gb18030", "\xE9\xBE\xB4", bytes({0xFE, 0x59})},  // U+9FB4
        {"gbk", "\xEE\xA0\x9E", bytes({0xFE, 0x59})},      // U+E81E
        {"gb18030", "\xEE\xA1\xA4", bytes({0xFE, 0xA0})},  // U+E864
        {"gb18030", "\xEE\x93\x85", bytes({0xFE, 0xFE})},  // U+E4C5, the last pointer
    });
}

// The big5-hkscs label names the same Big5 encoder.
TEST(EncodeMultiByte, Big5LeavesOutTheHongKongExtensionsAndTakesTheLastOfSixDuplicates) {
    run_cases({
        {"big5", "中", bytes({0xA4, 0xA4})},
        {"big5-hkscs", "一", bytes({0xA4, 0x40})},
        {"big5", "\xE3\x80\x80", bytes({0xA1, 0x40})},  // the first pointer written, U+3000
        {"big5", "€", bytes({0xA3, 0xE1})},
        {"big5", "兀", bytes({0xA4, 0x61})},
        // Listed twice: these six take their last pointer...
        {"big5", "═", bytes({0xF9, 0xF9})},
        {"big5", "╞", bytes({0xF9, 0xE9})},
        {"big5", "╡", bytes({0xF9, 0xEB})},
        {"big5", "╪", bytes({0xF9, 0xEA})},
        {"big5", "十", bytes({0xA4, 0x51})},
        {"big5", "卅", bytes({0xA4, 0xCA})},
        // ...and the pointers before lead 0xA1 are never written.
        {"big5", "\xF0\xAF\xA7\x94", std::nullopt},  // U+2F9D4, only at pointer 2340
        {"big5", "Ê̄", std::nullopt},                   // decodes from 0x88 0x62, not written
        {"big5", "Ş", std::nullopt},
        {"big5", "¢", std::nullopt},
    });
}

// The three Japanese encoders share JIS X 0208 but differ in framing, duplicates, and the
// single-byte forms.
TEST(EncodeMultiByte, JapaneseEncodersFollowTheStandardsSteps) {
    run_cases({
        {"euc-jp", "日本", bytes({0xC6, 0xFC, 0xCB, 0xDC})},
        {"shift_jis", "日本", bytes({0x93, 0xFA, 0x96, 0x7B})},
        {"iso-2022-jp", "日本", "\x1B$B" + bytes({0x46, 0x7C, 0x4B, 0x5C}) + "\x1B(B"},
        // Yen sign and overline are JIS X 0201 Roman's 0x5C and 0x7E.
        {"euc-jp", "¥‾", "\\~"},
        {"shift_jis", "¥‾", "\\~"},
        {"iso-2022-jp", "¥", "\x1B(J\\\x1B(B"},  // the standard's own example
        {"iso-2022-jp", "¥a\\", "\x1B(J\\a\x1B(B\\"},
        {"iso-2022-jp", "‾¥", "\x1B(J~\\\x1B(B"},
        // Minus sign is written as fullwidth hyphen-minus.
        {"euc-jp", "−", bytes({0xA1, 0xDD})},
        {"shift_jis", "−", bytes({0x81, 0x7C})},
        {"iso-2022-jp", "−", "\x1B$B" + bytes({0x21, 0x5D}) + "\x1B(B"},
        // Halfwidth katakana: one byte in Shift_JIS, 0x8E and a byte in EUC-JP,
        // fullwidth in ISO-2022-JP.
        {"shift_jis", "ｱﾟ", bytes({0xB1, 0xDF})},
        {"euc-jp", "ｱﾟ", bytes({0x8E, 0xB1, 0x8E, 0xDF})},
        {"iso-2022-jp", "｡ｱﾞﾟ", "\x1B$B" + bytes({0x21, 0x23, 0x25, 0x22, 0x21, 0x2B, 0x21, 0x2C}) + "\x1B(B"},
        // Shift_JIS writes U+0080 as itself; EUC-JP has no such byte.
        {"shift_jis", "\xC2\x80", bytes({0x80})},
        {"euc-jp", "\xC2\x80", std::nullopt},
        // Listed more than once: EUC-JP takes the first pointer, Shift_JIS leaves
        // out the NEC selection of IBM extensions (8272 to 8835).
        {"euc-jp", "≒", bytes({0xA2, 0xE2})},
        {"shift_jis", "≒", bytes({0x81, 0xE0})},
        {"euc-jp", "ⅰ", bytes({0xFC, 0xF1})},
        {"shift_jis", "ⅰ", bytes({0xFA, 0x40})},
        {"euc-jp", "Ⅰ", bytes({0xAD, 0xB5})},
        {"shift_jis", "Ⅰ", bytes({0x87, 0x54})},
        {"shift_jis", "纊", bytes({0xFA, 0x5C})},
        {"shift_jis", "￢", bytes({0x81, 0xCA})},
        // The ISO-2022-JP encoder refuses the bytes that would switch its state,
        // in any state.
        {"iso-2022-jp", "ABC\r\n", "ABC\r\n"},
        {"iso-2022-jp", "A\x1B(B", std::nullopt},
        {"iso-2022-jp", "\x0E", std::nullopt},
        {"iso-2022-jp", "\x0F", std::nullopt},
        {"iso-2022-jp", "¥\x0E", std::nullopt},
        {"iso-2022-jp", "日\x1B", std::nullopt},
        // Nothing else: the Private Use area that Shift_JIS decodes is not written.
        {"shift_jis", "\xEE\x80\x80", std::nullopt},
        {"euc-jp", "Ş", std::nullopt},
        {"shift_jis", "Ş", std::nullopt},
        {"iso-2022-jp", "Ş", std::nullopt},
        {"iso-2022-jp", "日本Ş", std::nullopt},
    });
}

// windows-949 and korean are labels of EUC-KR. 0x81 0x41 shows the lead bytes below 0xA1.
TEST(EncodeMultiByte, EucKrWritesTheWholeHangulBlock) {
    run_cases({
        {"euc-kr", "한국", bytes({0xC7, 0xD1, 0xB1, 0xB9})},
        {"windows-949", "가", bytes({0xB0, 0xA1})},
        {"korean", "갂", bytes({0x81, 0x41})},
        {"euc-kr", "詰", bytes({0xFD, 0xFE})},
        {"euc-kr", "\xE3\x80\x80", bytes({0xA1, 0xA1})},
        {"euc-kr", "Ş", std::nullopt},
        {"euc-kr", "中", bytes({0xF1, 0xE9})},
    });
}

// ---------------------------------------------------------------- every character

struct MultiByteEncoder {
    // Label passed to encode for every scalar.
    std::string_view label;
    // The decoder in this file used to read the output back.
    Decoded (*decode)(std::string_view);
    // What the decoder gives back for a scalar the encoder writes, where the
    // standard does not round-trip it.
    std::map<char32_t, char32_t> decodes_as;
    // Scalars the encoder writes, from the standard's steps and indexes.
    std::set<char32_t> encodable;
};

// Collects every nonzero entry from pointer first on, skipping excluded_first to excluded_last
// inclusive. The default of 1 to 0 is an empty range, so nothing is skipped. Code points listed at
// several pointers appear once in the set.
std::set<char32_t> code_points_of(std::span<const char16_t> index, std::uint32_t first = 0,
                                  std::uint32_t excluded_first = 1, std::uint32_t excluded_last = 0) {
    std::set<char32_t> out;
    for (std::uint32_t pointer = first; pointer < index.size(); ++pointer) {
        if (pointer >= excluded_first && pointer <= excluded_last) continue;
        if (index[pointer] != 0) out.insert(index[pointer]);
    }
    return out;
}

// Surrogates are not scalar values and have no UTF-8 form, so the loop never encodes them.
constexpr bool is_surrogate(char32_t scalar) { return scalar >= 0xD800 && scalar <= 0xDFFF; }

// The GB18030-2022 side table: former Private Use code point -> what its bytes decode to now.
const std::map<char32_t, char32_t> kGb18030Revised = {
    {0xE78D, 0xFE10}, {0xE78E, 0xFE12}, {0xE78F, 0xFE11}, {0xE790, 0xFE13}, {0xE791, 0xFE14}, {0xE792, 0xFE15},
    {0xE793, 0xFE16}, {0xE794, 0xFE17}, {0xE795, 0xFE18}, {0xE796, 0xFE19}, {0xE81E, 0x9FB4}, {0xE826, 0x9FB5},
    {0xE82B, 0x9FB6}, {0xE82C, 0x9FB7}, {0xE832, 0x9FB8}, {0xE843, 0x9FB9}, {0xE854, 0x9FBA}, {0xE864, 0x9FBB},
};

// index ISO-2022-JP katakana, as the standard publishes it.
constexpr char16_t kFullwidthOfHalfwidthKatakana[] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C,
};

std::vector<MultiByteEncoder> encoders() {
    std::vector<MultiByteEncoder> all;

    // GBK writes every index entry, the euro as 0x80, and the former Private Use code points of
    // kGb18030Revised.
    std::set<char32_t> gbk = code_points_of(kIndexGb18030);
    gbk.insert(0x20AC);
    for (const auto& [former, revised] : kGb18030Revised) gbk.insert(former);
    // The former Private Use code points decode to their revised code points, so they are listed
    // as exceptions to the round trip.
    all.push_back({"gbk", decode_gb18030, kGb18030Revised, gbk});
    // The encodable set is left empty; expected for this label is computed inline in the test.
    all.push_back({"gb18030", decode_gb18030, kGb18030Revised, {}});  // every scalar but U+E5E5, checked below

    std::set<char32_t> big5;
    // Starts at pointer 32 * 157 = 5024, the first with lead 0xA1. Entries before it can be
    // decoded but are never written.
    for (std::uint32_t pointer = (0xA1 - 0x81) * 157; pointer < std::size(kIndexBig5); ++pointer) {
        if (kIndexBig5[pointer] != 0) big5.insert(kIndexBig5[pointer]);
    }
    all.push_back({"big5", decode_big5, {}, big5});

    // Yen sign and overline are written as 0x5C and 0x7E and read back as ASCII. Minus sign is
    // written as fullwidth hyphen-minus and read back as U+FF0D.
    const std::map<char32_t, char32_t> roman_to_ascii = {{0x00A5, 0x5C}, {0x203E, 0x7E}, {0x2212, 0xFF0D}};
    // JIS X 0208 plus the three special scalars and the 63 halfwidth katakana from U+FF61 to
    // U+FF9F.
    std::set<char32_t> japanese = code_points_of(kIndexJis0208);
    japanese.insert({0x00A5, 0x203E, 0x2212});
    for (char32_t katakana = 0xFF61; katakana <= 0xFF9F; ++katakana) japanese.insert(katakana);
    all.push_back({"euc-jp", decode_euc_jp, roman_to_ascii, japanese});

    // Pointers 8272 to 8835 are left out, so code points that appear only there are refused by
    // Shift_JIS.
    std::set<char32_t> shift_jis = code_points_of(kIndexJis0208, 0, 8272, 8835);
    shift_jis.insert({0x0080, 0x00A5, 0x203E, 0x2212});
    for (char32_t katakana = 0xFF61; katakana <= 0xFF9F; ++katakana) shift_jis.insert(katakana);
    all.push_back({"shift_jis", decode_shift_jis, roman_to_ascii, shift_jis});

    // Halfwidth katakana come back as their fullwidth forms from the table. Yen and overline are
    // not exceptions, because the decoder's Roman mode returns them unchanged.
    std::map<char32_t, char32_t> iso_2022_jp = {{0x2212, 0xFF0D}};
    for (char32_t katakana = 0xFF61; katakana <= 0xFF9F; ++katakana) {
        iso_2022_jp[katakana] = kFullwidthOfHalfwidthKatakana[katakana - 0xFF61];
    }
    all.push_back({"iso-2022-jp", decode_iso_2022_jp, iso_2022_jp, japanese});

    all.push_back({"euc-kr", decode_euc_kr, {}, code_points_of(kIndexEucKr)});
    return all;
}

// Every scalar value above ASCII: written exactly when the standard's steps
// write it, and read back by the standard's decoder as itself (or as the
// standard's exceptions say).
TEST(EncodeMultiByte, EveryScalarRoundTripsThroughTheStandardsDecoder) {
    // Every encoder is tried on all 1,112,064 scalar values above ASCII less the surrogates. An
    // ASSERT failure ends the whole test at the first mismatch.
    for (const MultiByteEncoder& encoder : encoders()) {
        const bool gb18030 = encoder.label == "gb18030";
        std::size_t written = 0;
        for (char32_t scalar = 0x80; scalar <= 0x10FFFF; ++scalar) {
            if (is_surrogate(scalar)) continue;
            const std::string text = utf8(scalar);
            const auto encoded = encode(encoder.label, text);
            // gb18030 must write every scalar but U+E5E5; the others must write exactly their
            // encodable set.
            const bool expected = gb18030 ? scalar != 0xE5E5 : encoder.encodable.contains(scalar);
            ASSERT_EQ(encoded.has_value(), expected) << encoder.label << " U+" << std::hex << std::uppercase
                                                     << static_cast<std::uint32_t>(scalar);
            if (!encoded) continue;
            ++written;
            // The output must decode, in fatal mode, to exactly one scalar: the input or its
            // listed exception.
            const Decoded decoded = encoder.decode(*encoded);
            const auto exception = encoder.decodes_as.find(scalar);
            const char32_t expected_back = exception == encoder.decodes_as.end() ? scalar : exception->second;
            ASSERT_TRUE(decoded.has_value()) << encoder.label << " U+" << std::hex << std::uppercase
                                             << static_cast<std::uint32_t>(scalar);
            ASSERT_EQ(*decoded, std::u32string(1, expected_back))
                << encoder.label << " U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(scalar);
        }
        // Guards against an encoder whose loop wrote nothing at all.
        EXPECT_GT(written, 0u) << encoder.label;
    }
}

// A whole export line: the encoders keep their state across scalars, and
// ISO-2022-JP returns to ASCII before each ASCII character and at the end.
TEST(EncodeMultiByte, MixedTextRoundTrips) {
    // The expected text differs from the input only in the katakana, which ISO-2022-JP writes
    // fullwidth. The yen sign survives through Roman mode.
    const std::u32string text = U"No 0123 日本語 ¥100 ｶﾀｶﾅ abc\r\n";
    std::string utf8_text;
    for (const char32_t scalar : text) utf8_text += utf8(scalar);
    const auto encoded = encode("iso-2022-jp", utf8_text);
    ASSERT_TRUE(encoded.has_value());
    const Decoded decoded = decode_iso_2022_jp(*encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, U"No 0123 日本語 ¥100 カタカナ abc\r\n");
    // The line ends in ASCII mode with the CR LF as its last bytes, so no escape follows them.
    EXPECT_EQ(encoded->substr(encoded->size() - 2), "\r\n");

    const std::u32string chinese = U"AYŞE 中文 €\r\n";
    std::string chinese_utf8;
    for (const char32_t scalar : chinese) chinese_utf8 += utf8(scalar);
    // Mixes ASCII, a four-byte range character (Ş) and a two-byte one (€, written 0xA2 0xE3).
    const auto gb = encode("gb18030", chinese_utf8);
    ASSERT_TRUE(gb.has_value());
    EXPECT_EQ(decode_gb18030(*gb), chinese);
}

}  // namespace
}  // namespace kavrin
