#pragma once
// The vendor's signing of form packages, for the tests: an Ed25519 key pair
// made when a test starts (or the test build's forms key, read from the build
// folder), and signed package texts "<payload>.<signature>" in base64url.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

typedef struct evp_pkey_st EVP_PKEY;

namespace kavrin::vendor_fake {

class FormSigner {
public:
    // A new key pair. Throws std::runtime_error when OpenSSL fails.
    FormSigner();
    // The private key of a PEM file (the test build's forms key).
    static FormSigner from_pem_file(const std::filesystem::path& path);

    // The raw 64-byte signature of `payload`.
    std::string signature(std::string_view payload) const;
    // The signed package text of `payload`.
    std::string sign(std::string_view payload) const;
    // The public key as the program carries it: standard base64 of 32 bytes.
    const std::string& public_key() const { return public_base64_; }

private:
    explicit FormSigner(EVP_PKEY* key);
    std::shared_ptr<EVP_PKEY> key_;
    std::string public_base64_;
};

// A small valid form package with this id and version (JSON text).
std::string test_package_json(std::string_view id, std::uint32_t version);

}  // namespace kavrin::vendor_fake
