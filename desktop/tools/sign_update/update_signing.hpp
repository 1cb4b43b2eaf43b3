#pragma once
// Making update keys and signing update packages, in the forms the updater
// checks (update/update_signature.hpp). For the release and the tests; never
// part of the program.

#include <string>
#include <string_view>

#include "common/error.hpp"

namespace kavrin::update {

struct UpdateKeyPair {
    std::string public_text;  // base64 of the key file: what the build is given
    std::string secret_text;  // base64 of the secret key file: stays with whoever signs
};

Result<UpdateKeyPair> make_update_key_pair();

// The signature text (base64 of the signature file) of `package`, signed with
// the digest form ("ED") unless `of_bytes` asks for the bytes form ("Ed").
Result<std::string> sign_update(std::string_view secret_text, std::string_view package,
                                std::string_view trusted_comment, bool of_bytes = false);

}  // namespace kavrin::update
