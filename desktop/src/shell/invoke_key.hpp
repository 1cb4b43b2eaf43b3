#pragma once
// The per-launch invoke key: 16 bytes from the kernel's random source written
// as 20 characters of Z85, and the constant-time comparison that checks it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace kavrin::shell {

// Bytes of randomness in one invoke key.
constexpr std::size_t kInvokeKeyBytes = 16;
// Characters of its Z85 text (5 for every 4 bytes).
constexpr std::size_t kInvokeKeyChars = kInvokeKeyBytes / 4 * 5;

// Z85 (ZeroMQ RFC 32): each group of 4 bytes, read big-endian, becomes 5
// base-85 digits, most significant first. `bytes.size()` must be a multiple of 4.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// Fills `out` from getrandom(2); fails only when the kernel refuses.
Status random_bytes(std::span<std::uint8_t> out);

// A fresh key for this launch.
Result<std::string> draw_invoke_key();

// Compares two keys without an early exit, so that the time taken does not
// tell how many leading characters of a guess were right.
bool keys_equal(std::string_view given, std::string_view expected);

}  // namespace kavrin::shell
