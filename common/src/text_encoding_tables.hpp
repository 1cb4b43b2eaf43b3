#pragma once
// Tables and encoders shared by the label lookup and the encoders of text_encoding.

#include <array>
#include <optional>
#include <span>
#include <string>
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

// The legacy multi-byte encodings, each with its own encoder (GBK's is
// gb18030's with its "is GBK" set).
enum class MultiByteEncoding { kGbk, kGb18030, kBig5, kEucJp, kIso2022Jp, kShiftJis, kEucKr };

// The multi-byte encoding the standard names `name` ("GBK", "Shift_JIS", ...),
// or nullopt.
std::optional<MultiByteEncoding> multi_byte_encoding(std::string_view name);

// Appends the standard's encoding of `scalars` (scalar values, no surrogates)
// to `out`. Returns false at the first scalar the encoding cannot represent,
// with `out` holding a partial result the caller must drop.
bool encode_multi_byte(MultiByteEncoding encoding, std::u32string_view scalars, std::string& out);

}  // namespace kavrin::text_encoding_detail
