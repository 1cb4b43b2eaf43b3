/*
 * Reads the update key and checks a package's signature in the two-layer text format the header
 * describes. Both inputs are base64 of a small text file, which text_lines splits into lines.
 * decoded_line then decodes one line and insists on its exact byte length, so that the fixed
 * offsets sliced afterwards are valid. verify_update_signature checks the tag and the key id,
 * verifies the Ed25519 signature over the package or its BLAKE2b-512 digest, and then verifies the
 * second signature over the first one's raw bytes joined with the trusted comment.
 */
#include "update/update_signature.hpp"

#include <openssl/evp.h>

#include <memory>

#include "common/base64.hpp"
#include "common/ed25519.hpp"

namespace kavrin::update {

namespace {

// The two-byte algorithm tag that leads both the key line and the signature line.
constexpr std::size_t kTagBytes = 2;

// The exact length check lets callers slice the decoded bytes at fixed offsets without further
// bounds checks.
Result<std::string> decoded_line(std::string_view line, std::size_t expected_bytes, std::string_view what) {
    Result<std::string> bytes = decode_base64(line);
    if (!bytes) return std::move(bytes).error().context(std::string(what) + " base64 değil");
    if (bytes->size() != expected_bytes)
        return Error(std::string(what) + " " + std::to_string(expected_bytes) + " bayt olmalı, " +
                     std::to_string(bytes->size()) + " bayt");
    return bytes;
}

}  // namespace

// For example, "a\r\nb\n" gives "a" and "b", "a\n\nb" gives "a", "" and "b", and empty text gives
// no lines.
std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string blake2b512(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Returns an empty string when OpenSSL cannot compute the digest.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_blake2b512(), nullptr) != 1) return {};
    return std::string(reinterpret_cast<const char*>(digest), length);
}

Result<UpdateKey> parse_update_key(std::string_view text) {
    const Error invalid("güncelleme anahtarı geçersiz");
    Result<std::string> file = decode_base64(text);
    if (!file) return std::move(file).error().context(invalid.message());
    const std::vector<std::string> lines = text_lines(*file);
    // Exactly two lines, with a final line end allowed, because text_lines drops it.
    if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix))
        return invalid.context("anahtar dosyası iki satır olmalı: bir açıklama ve anahtar").context(invalid.message());
    // 2 + 8 + 32 = 42 bytes: tag, key id, public key.
    Result<std::string> key = decoded_line(lines[1], kTagBytes + kKeyIdBytes + kEd25519PublicKeyBytes, "anahtar satırı");
    if (!key) return std::move(key).error().context(invalid.message());
    if (key->substr(0, kTagBytes) != kKeyAlgorithm) return Error("anahtarın algoritması desteklenmiyor").context(invalid.message());
    return UpdateKey{key->substr(kTagBytes, kKeyIdBytes), key->substr(kTagBytes + kKeyIdBytes)};
}

Status verify_update_signature(const UpdateKey& key, std::string_view signature_text, std::string_view package) {
    Result<std::string> file = decode_base64(signature_text);
    if (!file) return std::move(file).error().context("imza base64 değil");
    const std::vector<std::string> lines = text_lines(*file);
    if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix))
        return Error("imza dosyası dört satır olmalı: açıklama, imza, güvenilen açıklama, açıklamanın imzası");
    // 2 + 8 + 64 = 74 bytes: tag, key id, signature. The comment's signature is a bare 64 bytes.
    Result<std::string> signature = decoded_line(lines[1], kTagBytes + kKeyIdBytes + kEd25519SignatureBytes, "imza satırı");
    if (!signature) return std::move(signature).error();
    Result<std::string> comment_signature = decoded_line(lines[3], kEd25519SignatureBytes, "açıklamanın imzası");
    if (!comment_signature) return std::move(comment_signature).error();

    const std::string tag = signature->substr(0, kTagBytes);
    if (tag != kSignatureOfBytes && tag != kSignatureOfDigest) return Error("imzanın algoritması desteklenmiyor");
    // The key id is compared before any cryptographic check, so a package signed with another key
    // gets its own error.
    if (signature->substr(kTagBytes, kKeyIdBytes) != key.key_id)
        return Error("imza güncelleme anahtarıyla yapılmamış (anahtar kimliği farklı)");
    const std::string_view raw = std::string_view(*signature).substr(kTagBytes + kKeyIdBytes);
    // The digest is computed only for the "ED" tag. An "Ed" signature is checked over the package
    // bytes themselves.
    const std::string digest = tag == kSignatureOfDigest ? blake2b512(package) : std::string();
    if (Status checked = ed25519_verify(key.public_key, tag == kSignatureOfDigest ? digest : package, raw); !checked)
        return std::move(checked).error().context("paketin imzası doğrulanamadı");
    // The second signature covers the raw 64-byte signature followed by the text after "trusted
    // comment: ", which binds the comment to this very signature.
    const std::string trusted = std::string(raw) + lines[2].substr(kTrustedPrefix.size());
    if (Status checked = ed25519_verify(key.public_key, trusted, *comment_signature); !checked)
        return std::move(checked).error().context("imzanın güvenilen açıklaması doğrulanamadı");
    return ok_status();
}

}  // namespace kavrin::update
