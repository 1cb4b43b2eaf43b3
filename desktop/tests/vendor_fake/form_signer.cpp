/*
 * Signs form package texts with Ed25519 through OpenSSL. The key is either generated here or read
 * from a PEM file; both paths end in the private constructor, which takes ownership and derives
 * the base64 public key once. `signature` makes a raw signature in one pass, and `sign` joins the
 * base64url payload and signature with a dot. `test_package_json` builds a fixed small package
 * whose template carries the same id as the package.
 */
#include "form_signer.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdio>
#include <stdexcept>

#include "common/base64.hpp"

namespace kavrin::vendor_fake {

namespace {

EVP_PKEY* new_key() {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                       EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &key) != 1)
        throw std::runtime_error("Ed25519 key pair could not be made");
    return key;
}

}  // namespace

// If key generation fails, `new_key` throws before any FormSigner exists, so no half-made signer
// is left behind.
FormSigner::FormSigner() : FormSigner(new_key()) {}

// `key_` owns the key from the first step, so the key is still freed when the length check below
// throws.
FormSigner::FormSigner(EVP_PKEY* key) : key_(key, EVP_PKEY_free) {
    unsigned char raw[32];
    std::size_t length = sizeof raw;
    // Fails for key types with no raw public form or with a raw key of another length.
    if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &length) != 1 || length != sizeof raw)
        throw std::runtime_error("not an Ed25519 key");
    public_base64_ = encode_base64(std::string_view(reinterpret_cast<char*>(raw), length));
}

FormSigner FormSigner::from_pem_file(const std::filesystem::path& path) {
    std::unique_ptr<FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) throw std::runtime_error("cannot open " + path.string());
    // With no password callback, an encrypted key file yields null and so this error.
    EVP_PKEY* key = PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr);
    if (key == nullptr) throw std::runtime_error("no private key in " + path.string());
    return FormSigner(key);
}

std::string FormSigner::signature(std::string_view payload) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned char signature[64];
    std::size_t length = sizeof signature;
    // Ed25519 needs a null digest and the one-shot `EVP_DigestSign`. `length` goes in as the
    // buffer size and comes back as the bytes written.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), signature, &length, reinterpret_cast<const unsigned char*>(payload.data()),
                       payload.size()) != 1)
        throw std::runtime_error("Ed25519 signing failed");
    return std::string(reinterpret_cast<char*>(signature), length);
}

std::string FormSigner::sign(std::string_view payload) const {
    return encode_base64url(payload) + "." + encode_base64url(signature(payload));
}

std::string test_package_json(std::string_view id, std::uint32_t version) {
    const std::string quoted_id = "\"" + std::string(id) + "\"";
    return R"({"id":)" + quoted_id + R"(,"name":"Deneme","version":)" + std::to_string(version) +
           R"(,"template":{"id":)" + quoted_id +
           R"(,"name":"D","ref_width":2480,"ref_height":3508,"radius":20,"marks":[[1,1],[1,2]],"fields":[]},)"
           R"("profiles":[["p",10,"windows-1254",true," ","*",[]]]})";
}

}  // namespace kavrin::vendor_fake
