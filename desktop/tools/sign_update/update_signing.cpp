/*
 * Makes Ed25519 update keys and signs packages with them, writing each key or signature as a text
 * file that is itself base64-encoded. The key pair comes from one random draw split into a seed
 * and a key id, and the same seed is later rebuilt into the OpenSSL key when signing. Signing
 * checks the secret file's shape, signs the package bytes or their BLAKE2b-512 digest, then signs
 * that signature together with the trusted comment. The result is a four-line file: an untrusted
 * comment, the tagged signature, the trusted comment and the comment's signature.
 */
#include "update_signing.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "common/base64.hpp"
#include "common/ed25519.hpp"
#include "update/update_signature.hpp"

namespace kavrin::update {

namespace {

// The seed is the raw Ed25519 private key OpenSSL takes; the tag opens each decoded key or
// signature line, so the secret line must be exactly kTagBytes + kKeyIdBytes + kSeedBytes long.
constexpr std::size_t kSeedBytes = 32;
constexpr std::size_t kTagBytes = 2;

// Upper-case, two digits per byte, high nibble first: byte 0x3A gives kHex[3] then kHex[10], "3A".
std::string hex(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char byte : bytes) {
        out += kHex[byte >> 4];
        out += kHex[byte & 0x0F];
    }
    return out;
}

using KeyHandle = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The handle holds null when OpenSSL refuses the seed, which callers test before use.
KeyHandle key_from_seed(std::string_view seed) {
    return KeyHandle(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                  reinterpret_cast<const unsigned char*>(seed.data()), seed.size()),
                     EVP_PKEY_free);
}

// Ed25519 takes the whole message in one call with no digest named, so `message` is signed as
// given. The const_cast is only for the init call's signature.
Result<std::string> ed25519_sign(const EVP_PKEY* key, std::string_view message) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(kEd25519SignatureBytes, '\0');
    std::size_t length = signature.size();
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, const_cast<EVP_PKEY*>(key)) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
        return Error("imzalanamadı");
    return signature;
}

}  // namespace

Result<UpdateKeyPair> make_update_key_pair() {
    // One RAND_bytes call fills the seed and the key id together; they are split afterwards by
    // position.
    unsigned char random[kSeedBytes + kKeyIdBytes];
    if (RAND_bytes(random, sizeof random) != 1) return Error("rastgele bayt alınamadı");
    const std::string seed(reinterpret_cast<const char*>(random), kSeedBytes);
    const std::string key_id(reinterpret_cast<const char*>(random) + kSeedBytes, kKeyIdBytes);
    KeyHandle key = key_from_seed(seed);
    std::string public_key(kEd25519PublicKeyBytes, '\0');
    std::size_t length = public_key.size();
    if (!key || EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(public_key.data()), &length) != 1)
        return Error("anahtar çifti oluşturulamadı");
    // The key id appears in hex in the public file's comment line only; the secret file's comment
    // carries no id.
    const std::string comment = std::string(kUntrustedPrefix) + "kavrin update key id " + hex(key_id) + "\n";
    UpdateKeyPair pair;
    // Both files share one layout: a comment line, then base64 of tag, key id and key material
    // (public key or seed), with the whole text base64-encoded again.
    pair.public_text = encode_base64(comment + encode_base64(std::string(kKeyAlgorithm) + key_id + public_key) + "\n");
    pair.secret_text = encode_base64(std::string(kUntrustedPrefix) + "kavrin update secret key\n" +
                                     encode_base64(std::string(kKeyAlgorithm) + key_id + seed) + "\n");
    return pair;
}

Result<std::string> sign_update(std::string_view secret_text, std::string_view package,
                                std::string_view trusted_comment, bool of_bytes) {
    Result<std::string> file = decode_base64(secret_text);
    if (!file) return std::move(file).error().context("gizli anahtar okunamadı");
    // Exactly two lines are accepted: the comment line and the key line.
    const std::vector<std::string> lines = text_lines(*file);
    Result<std::string> secret = lines.size() == 2 ? decode_base64(lines[1]) : Result<std::string>(Error("iki satır değil"));
    if (!secret || secret->size() != kTagBytes + kKeyIdBytes + kSeedBytes || secret->substr(0, kTagBytes) != kKeyAlgorithm)
        return Error("gizli anahtar dosyası geçersiz");
    const std::string key_id = secret->substr(kTagBytes, kKeyIdBytes);
    // What follows the tag and key id is the 32-byte seed.
    KeyHandle key = key_from_seed(secret->substr(kTagBytes + kKeyIdBytes));
    if (!key) return Error("gizli anahtar geçersiz");
    const std::string_view tag = of_bytes ? kSignatureOfBytes : kSignatureOfDigest;
    // In the bytes form `digest` stays empty and unused; in the digest form only the 64-byte
    // BLAKE2b-512 of the package is signed.
    const std::string digest = of_bytes ? std::string() : blake2b512(package);
    Result<std::string> signature = ed25519_sign(key.get(), of_bytes ? package : std::string_view(digest));
    if (!signature) return signature;
    // Signing the first signature followed by the comment ties the trusted comment to that
    // signature.
    Result<std::string> comment_signature = ed25519_sign(key.get(), *signature + std::string(trusted_comment));
    if (!comment_signature) return comment_signature;
    const std::string text = std::string(kUntrustedPrefix) + "signature from kavrin update secret key\n" +
                             encode_base64(std::string(tag) + key_id + *signature) + "\n" + std::string(kTrustedPrefix) +
                             std::string(trusted_comment) + "\n" + encode_base64(*comment_signature) + "\n";
    // The four-line text is base64-encoded once more, so the release's signature is a single
    // string.
    return encode_base64(text);
}

}  // namespace kavrin::update
