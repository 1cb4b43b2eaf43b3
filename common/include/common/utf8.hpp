#pragma once
// Conversions between UTF-8 text and Unicode scalar values. Input that is not
// valid UTF-8 decodes each bad byte as U+FFFD.

#include <cstddef>
#include <string>
#include <string_view>

namespace kavrin {

std::u32string utf8_to_scalars(std::string_view text);
std::string scalars_to_utf8(std::u32string_view scalars);
void append_utf8(std::string& out, char32_t scalar);
// The length of the well-formed, shortest UTF-8 sequence of one scalar value
// at `pos` of `text`, with that value in `scalar`; 0 when there is none.
std::size_t utf8_sequence_at(std::string_view text, std::size_t pos, char32_t& scalar);
// Whether the scalar has Unicode's White_Space property.
bool is_unicode_white_space(char32_t scalar);
// `text` without the characters of the White_Space property at either end.
// Bytes that are not one well-formed UTF-8 sequence are no white space and
// stay as they are.
std::string_view trim_unicode_white_space(std::string_view text);
// The first `count` Unicode scalar values of `text`; a shorter text whole.
std::string take_chars(std::string_view text, std::size_t count);

}  // namespace kavrin

#include "common/error.hpp"

namespace kavrin {

// Fails, naming the offset of the first bad sequence, when `bytes` is not valid UTF-8.
Status validate_utf8(std::string_view bytes);

}  // namespace kavrin
