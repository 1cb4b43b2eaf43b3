#pragma once
// Ed25519 signature verification (RFC 8032, no context, no prehash), through
// OpenSSL: S must be canonical, R is compared by its encoding, no small-order
// checks (the cofactorless equation).

#include <string_view>

#include "common/error.hpp"

namespace kavrin {

constexpr std::size_t kEd25519PublicKeyBytes = 32;
constexpr std::size_t kEd25519SignatureBytes = 64;

// Fails when the key is not a curve point or the signature does not verify.
Status ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature);

}  // namespace kavrin
