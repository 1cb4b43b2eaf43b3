/*
 * Draws the per-launch key from getrandom, writes it as Z85, and compares keys without an early
 * exit. draw_invoke_key fills 16 bytes through random_bytes and encodes them as 20 characters.
 */
#include "shell/invoke_key.hpp"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace kavrin::shell {
namespace {

constexpr std::string_view kZ85Alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

}  // namespace

std::string z85_encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() / 4 * 5);
    // Trailing bytes that do not fill a group of four are dropped.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        std::array<char, 5> digits{};
        // Digits are filled from the last position backward, so the most significant digit comes
        // first. Four zero bytes give five copies of the alphabet's first character.
        for (std::size_t d = 5; d-- > 0;) {
            digits[d] = kZ85Alphabet[value % 85];
            value /= 85;
        }
        text.append(digits.data(), digits.size());
    }
    return text;
}

Status random_bytes(std::span<std::uint8_t> out) {
    std::size_t filled = 0;
    // getrandom may return fewer bytes than asked, so this loops until out is full and retries on
    // EINTR.
    while (filled < out.size()) {
        const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Error(std::string("getrandom: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    return ok_status();
}

Result<std::string> draw_invoke_key() {
    std::array<std::uint8_t, kInvokeKeyBytes> bytes{};
    if (Status drawn = random_bytes(bytes); !drawn) return drawn.error();
    return z85_encode(bytes);
}

bool keys_equal(std::string_view given, std::string_view expected) {
    // The length of a key is public (always 20); only its content is secret.
    if (given.size() != expected.size()) return false;
    unsigned char difference = 0;
    // Every position is visited and the differences are ORed together, so the result is zero only
    // when all characters match.
    for (std::size_t i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

}  // namespace kavrin::shell
