#pragma once
// Character sets of the WHATWG Encoding Standard, in the direction an export
// needs: a label names an encoding, and text is encoded into its bytes.
//
// Every label of the standard is recognised, and every encoding encodes as the
// standard's encoder does: UTF-8 (and the encodings whose output encoding is
// UTF-8), every single-byte encoding, x-user-defined and the legacy multi-byte
// encodings (GBK, gb18030, Big5, EUC-JP, ISO-2022-JP, Shift_JIS, EUC-KR).

#include <optional>
#include <string>
#include <string_view>

namespace kavrin {

// One encoding of the standard, known by its name as the standard writes it
// ("UTF-8", "IBM866", "windows-1254", "Shift_JIS", "UTF-16LE", "replacement").
struct TextEncoding {
    std::string_view name;

    friend bool operator==(const TextEncoding&, const TextEncoding&) = default;
};

// The standard's "get an encoding": leading and trailing ASCII white space
// (TAB, LF, FF, CR, SPACE) removed, then an ASCII case-insensitive match
// against every label of the standard. An unknown label gives nullopt.
std::optional<TextEncoding> encoding_for_label(std::string_view label);

// Encodes UTF-8 text with the standard's encoder for `encoding`, in its fatal
// mode. UTF-16BE, UTF-16LE and replacement encode as UTF-8 (their output
// encoding); UTF-8 text is returned as it is, without a byte-order mark.
// Gives nullopt, and no partial output, if any character cannot be
// represented, if `utf8` is not valid UTF-8, or if `encoding` did not come
// from encoding_for_label.
std::optional<std::string> encode_text(const TextEncoding& encoding, std::string_view utf8);

}  // namespace kavrin
