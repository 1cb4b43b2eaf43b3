#pragma once
// The update key and the signature of an update package, in the text forms of
// the vendor's signing tool. Both are standard base64 of a small text file:
//
//   key file:        a comment line, then base64 of "Ed" + key id (8 bytes) + Ed25519 public key (32)
//   signature file:  a comment line, then base64 of the algorithm tag + key id (8) + signature (64),
//                    "trusted comment: " + a text, then base64 of a signature (64) over the first
//                    signature followed by that text
//
// The tag "Ed" signs the package's bytes, "ED" their BLAKE2b-512 digest.

#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace kavrin::update {

constexpr std::size_t kKeyIdBytes = 8;
inline constexpr std::string_view kKeyAlgorithm = "Ed";
inline constexpr std::string_view kSignatureOfBytes = "Ed";
inline constexpr std::string_view kSignatureOfDigest = "ED";
inline constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
inline constexpr std::string_view kTrustedPrefix = "trusted comment: ";

struct UpdateKey {
    std::string key_id;      // 8 bytes
    std::string public_key;  // 32 bytes
};

// `text`: the base64 of the key file.
Result<UpdateKey> parse_update_key(std::string_view text);

// Whether `signature_text` (the base64 of a signature file) signs `package`
// under `key`: the tag must be known, the key id the key's, and both the
// signature and the trusted comment's signature must verify.
Status verify_update_signature(const UpdateKey& key, std::string_view signature_text, std::string_view package);

// The BLAKE2b-512 digest that an "ED" signature signs.
std::string blake2b512(std::string_view bytes);

// The lines of a small text file (LF or CRLF; a final line end is optional).
std::vector<std::string> text_lines(std::string_view text);

}  // namespace kavrin::update
