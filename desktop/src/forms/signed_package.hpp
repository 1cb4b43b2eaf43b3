#pragma once
// Form packages signed by the vendor: "<payload>.<signature>", both in
// base64url, the signature an Ed25519 signature of the payload bytes under
// the vendor key that the build carries. Stored in the forms folder as
// "<id>.imzali" and loaded again at every start.

#include <filesystem>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "forms/form_registry.hpp"
#include "omr/form_package.hpp"

namespace kavrin::forms {

// The vendor's public key as the build carries it: 44 characters of standard
// base64 (32 bytes). Empty when the build names none; every check then fails.
std::string_view vendor_public_key();

// The payload bytes of a signed package text, when its signature checks
// against `public_key_base64`.
Result<std::string> verify_signed(std::string_view text, std::string_view public_key_base64 = vendor_public_key());

// The package inside a signed package text.
Result<omr::FormPackage> load_signed_package(std::string_view text,
                                             std::string_view public_key_base64 = vendor_public_key());

inline constexpr std::string_view kSignedPackageExtension = ".imzali";

// "<id without characters other than ASCII letters, digits, '-' and '_'>.imzali"
std::string signed_package_file_name(std::string_view form_id);

// Installs every valid signed package stored in the registry's folder; what
// cannot be listed, read, verified or parsed is skipped without a word.
void load_stored_packages(FormRegistry& registry, std::string_view public_key_base64 = vendor_public_key());

}  // namespace kavrin::forms
