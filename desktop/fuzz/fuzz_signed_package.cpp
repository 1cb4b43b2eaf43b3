// Any text offered as a signed form package is refused or verified; its name
// on disk never leaves the forms folder.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "forms/signed_package.hpp"

namespace {
// A fixed Ed25519 public key: random input verifies under no key, but the
// text is taken apart (parts, base64url, lengths) before the signature check.
constexpr std::string_view kPublicKey = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)kavrin::forms::verify_signed(text, kPublicKey);
    (void)kavrin::forms::load_signed_package(text, kPublicKey);
    const std::string name = kavrin::forms::signed_package_file_name(text);
    if (name.find('/') != std::string::npos || !name.ends_with(".imzali")) std::abort();
    return 0;
}
