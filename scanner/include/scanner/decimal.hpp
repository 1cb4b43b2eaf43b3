#pragma once
// Whole numbers as devices write them in their XML and in service addresses.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kavrin::scanner {

// An optional '+' and one or more ASCII digits whose value fits 32 bits;
// nothing else, no white space.
std::optional<std::uint32_t> parse_u32_decimal(std::string_view text);

}  // namespace kavrin::scanner
