/*
 * Checks an Ed25519 signature over a message through OpenSSL's EVP interface. Each refusal becomes
 * an Error whose text comes from OpenSSL's error queue when that queue holds one.
 */
#include "common/ed25519.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>

namespace kavrin {

namespace {

// Takes the oldest queued OpenSSL error and then empties the whole queue, so a later failure
// cannot report a stale code. An empty queue gives the generic text.
std::string openssl_error() {
    const unsigned long code = ERR_get_error();
    if (code == 0) return "signature error";
    char text[256];
    ERR_error_string_n(code, text, sizeof text);
    ERR_clear_error();
    return text;
}

const unsigned char* bytes(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

}  // namespace

Status ed25519_verify(std::string_view public_key, std::string_view message, std::string_view signature) {
    // Wrong lengths are refused before OpenSSL is called, with the same text that a failed check
    // gives.
    if (public_key.size() != kEd25519PublicKeyBytes || signature.size() != kEd25519SignatureBytes)
        return Error("signature error");
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(public_key), public_key.size()), EVP_PKEY_free);
    if (!key) return Error(openssl_error());
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 takes no separate digest, so the digest argument is null and the whole message goes
    // to the one-shot EVP_DigestVerify.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return Error(openssl_error());
    if (EVP_DigestVerify(context.get(), bytes(signature), signature.size(), bytes(message), message.size()) != 1)
        return Error(openssl_error());
    return ok_status();
}

}  // namespace kavrin
