#pragma once
// Tables shared by the label lookup and the encoders of text_encoding.

#include <array>
#include <span>
#include <string_view>

namespace kavrin::text_encoding_detail {

// Code points of the bytes 0x80 to 0xFF of a single-byte encoding, in byte
// order; 0 where the byte has none.
using SingleByteIndex = std::array<char16_t, 128>;

struct SingleByteEncoding {
    std::string_view name;
    SingleByteIndex index;
};

// Every single-byte encoding with its own index (all but ISO-8859-8-I).
std::span<const SingleByteEncoding> single_byte_encodings();

}  // namespace kavrin::text_encoding_detail
