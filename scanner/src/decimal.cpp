/*
 * Strict decimal reading of an unsigned 32-bit value: one optional '+', then only digits; empty
 * text, any other character or a value above 4294967295 gives none.
 */
#include "scanner/decimal.hpp"

namespace kavrin::scanner {

std::optional<std::uint32_t> parse_u32_decimal(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after every digit, so the 64-bit accumulator can never overflow.
        if (value > 0xFFFF'FFFFull) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

}  // namespace kavrin::scanner
