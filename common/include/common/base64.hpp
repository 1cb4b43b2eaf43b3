#pragma once
// Strict base64 decoding (RFC 4648): the standard alphabet with canonical
// padding, and the URL-safe alphabet without padding. Every character must
// belong to the alphabet, a final group of one character is refused and the
// unused low bits of the last character must be zero.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace kavrin {

// Standard alphabet; the text's length must be a multiple of four with "="
// padding exactly where the data ends.
Result<std::string> decode_base64(std::string_view text);
// URL-safe alphabet, no padding.
Result<std::string> decode_base64url(std::string_view text);
std::string encode_base64(std::string_view bytes);
std::string encode_base64url(std::string_view bytes);

}  // namespace kavrin
