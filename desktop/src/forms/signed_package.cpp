/*
 * Checks vendor-signed texts and turns them into packages. The text is split at its first dot,
 * both halves are base64url-decoded after their '=' padding is stripped, the lengths of signature
 * and key are checked, and then Ed25519 runs over the decoded payload bytes. load_signed_package
 * adds UTF-8 validation and JSON parsing. load_stored_packages applies it to each regular file in
 * the registry folder and installs each package that loads, so a stored package replaces one with
 * the same id only when its version is greater.
 */
#include "forms/signed_package.hpp"

#include <system_error>

#include "common/base64.hpp"
#include "common/ed25519.hpp"
#include "common/files.hpp"
#include "common/utf8.hpp"

namespace kavrin::forms {

namespace {

// Removes any number of trailing '=', so the base64url decoder sees unpadded input.
std::string_view without_trailing_padding(std::string_view part) {
    while (!part.empty() && part.back() == '=') part.remove_suffix(1);
    return part;
}

// Files larger than this cannot be form packages (the largest are about 110 KB);
// reading stops there instead of loading whatever a stray file holds.
constexpr std::size_t kMaxStoredPackageBytes = 16 * 1024 * 1024;

}  // namespace

// The key comes from a build-time macro.
std::string_view vendor_public_key() {
#ifdef KAVRIN_FORMS_PUBLIC_KEY
    return KAVRIN_FORMS_PUBLIC_KEY;
#else
    return "";
#endif
}

Result<std::string> verify_signed(std::string_view text, std::string_view public_key_base64) {
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) return Error("imzalı içerik biçimi bozuk");
    auto payload = decode_base64url(without_trailing_padding(text.substr(0, dot)));
    if (!payload) return payload.error();
    auto signature = decode_base64url(without_trailing_padding(text.substr(dot + 1)));
    if (!signature) return signature.error();
    // The length is checked before verification, so a wrong-sized signature fails with its own
    // message.
    if (signature->size() != kEd25519SignatureBytes) return Error("imza uzunluğu hatalı");
    auto key = decode_base64(public_key_base64);
    if (!key || key->size() != kEd25519PublicKeyBytes) return Error("açık anahtar hatalı");
    if (auto status = ed25519_verify(*key, *payload, *signature); !status)
        return std::move(status).error().context("imza geçersiz");
    return std::move(payload).value();
}

Result<omr::FormPackage> load_signed_package(std::string_view text, std::string_view public_key_base64) {
    auto payload = verify_signed(text, public_key_base64);
    if (!payload) return payload.error();
    if (auto status = validate_utf8(*payload); !status) return status.error();
    return omr::FormPackage::from_json(*payload);
}

// Keeps only ASCII letters, digits, '-' and '_'. For example, "kavrin-160" becomes
// "kavrin-160.imzali", and "a/b c" becomes "abc.imzali". Distinct ids can therefore share a file
// name.
std::string signed_package_file_name(std::string_view form_id) {
    std::string name;
    for (const char c : form_id) {
        const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (keep) name += c;
    }
    return name + std::string(kSignedPackageExtension);
}

void load_stored_packages(FormRegistry& registry, std::string_view public_key_base64) {
    std::error_code error;
    std::filesystem::directory_iterator entries(registry.dir(), error);
    if (error) return;
    // increment takes an error code, so a failure while listing ends the loop instead of throwing.
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        const auto& path = it->path();
        std::error_code size_error;
        // If the check itself fails, is_regular_file returns false and the entry is skipped.
        if (!std::filesystem::is_regular_file(path, size_error)) continue;
        const FileBytes file = read_whole_file(path, kMaxStoredPackageBytes);
        if (file.error != 0) continue;
        auto package = load_signed_package(file.bytes, public_key_base64);
        // Failed loads are dropped, and install's version rule decides against the built-in
        // packages already present.
        if (package) registry.install(std::move(package).value());
    }
}

}  // namespace kavrin::forms
