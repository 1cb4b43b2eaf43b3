// The signature check of update packages, with packages signed by the signing tool's code.

#include <gtest/gtest.h>

#include "common/base64.hpp"
#include "update/update_signature.hpp"
#include "update_signing.hpp"

namespace kavrin::update {
namespace {

// Signs a fixed package with key pairs made by the signing tool's code and checks that
// verify_update_signature accepts both signature forms and refuses any change. A signature is
// base64 text of a line-based file; with_line decodes it, swaps one line and encodes it again, so
// a single field can be altered while the rest stays well formed. gtest builds the fixture anew
// for each test, so every test signs with its own fresh pair. Key parsing is checked the same way,
// with altered public key texts.
const std::string kPackage = "#!/bin/sh\necho kurulum\n";

class UpdateSignature : public ::testing::Test {
protected:
    UpdateKeyPair pair = *make_update_key_pair();
    UpdateKey key = *parse_update_key(pair.public_text);
};

// Rewrites one line of a signature file (0-based) and encodes it again.
std::string with_line(const std::string& signature, std::size_t index, const std::string& line) {
    std::vector<std::string> lines = text_lines(*decode_base64(signature));
    // at() throws if the signature has fewer lines than the index.
    lines.at(index) = line;
    std::string file;
    // A newline is appended to each line, so the file ends with one.
    for (const std::string& one : lines) file += one + "\n";
    return encode_base64(file);
}

TEST_F(UpdateSignature, KeyTextHasTheConfiguredLength) {
    EXPECT_EQ(pair.public_text.size(), 152u);
    EXPECT_EQ(key.key_id.size(), kKeyIdBytes);
}

TEST_F(UpdateSignature, BothSignatureFormsVerify) {
    // Signing either the package bytes or its digest, depending on of_bytes; both must verify with
    // the same key.
    for (bool of_bytes : {false, true}) {
        auto signature = sign_update(pair.secret_text, kPackage, "timestamp:1\tfile:kur", of_bytes);
        ASSERT_TRUE(signature);
        EXPECT_TRUE(verify_update_signature(key, *signature, kPackage)) << of_bytes;
    }
}

TEST_F(UpdateSignature, RefusesEveryChange) {
    const std::string signature = *sign_update(pair.secret_text, kPackage, "timestamp:1");
    const std::vector<std::string> lines = text_lines(*decode_base64(signature));
    // lines[1] is the base64 signature line. Overwriting its first two bytes changes the algorithm
    // tag, and flipping one bit of byte 3 gives a key id that differs from the key's.
    std::string other_tag = *decode_base64(lines[1]);
    other_tag.replace(0, 2, "Xx");
    std::string other_id = *decode_base64(lines[1]);
    other_id[3] = static_cast<char>(other_id[3] ^ 1);
    const UpdateKeyPair stranger = *make_update_key_pair();

    struct Case {
        const char* name;
        std::string signature;
        std::string package;
        const UpdateKey* key;
    };
    const Case cases[] = {
        {"package changed", signature, kPackage + " ", &key},
        {"trusted comment changed", with_line(signature, 2, "trusted comment: timestamp:2"), kPackage, &key},
        {"unknown algorithm tag", with_line(signature, 1, encode_base64(other_tag)), kPackage, &key},
        {"other key id", with_line(signature, 1, encode_base64(other_id)), kPackage, &key},
        {"signed by another key", *sign_update(stranger.secret_text, kPackage, "timestamp:1"), kPackage, &key},
        {"not base64", "@@@@", kPackage, &key},
        {"three lines", encode_base64("untrusted comment: x\n" + lines[1] + "\ntrusted comment: y\n"), kPackage, &key},
        {"empty", "", kPackage, &key},
    };
    for (const Case& one : cases) EXPECT_FALSE(verify_update_signature(*one.key, one.signature, one.package)) << one.name;
}

TEST_F(UpdateSignature, RefusesKeysOfAnotherFormOrAlgorithm) {
    // Refused keys: plain base64 too short to hold a key, the key line without its comment line, a
    // changed algorithm tag, and a key line with its first four base64 characters dropped.
    const std::vector<std::string> lines = text_lines(*decode_base64(pair.public_text));
    std::string other_algorithm = *decode_base64(lines[1]);
    other_algorithm.replace(0, 2, "RS");
    for (const std::string& text : {std::string("AAAA"), encode_base64(lines[1] + "\n"),
                                    encode_base64(lines[0] + "\n" + encode_base64(other_algorithm) + "\n"),
                                    encode_base64(lines[0] + "\n" + lines[1].substr(4) + "\n")})
        EXPECT_FALSE(parse_update_key(text)) << text;
}

}  // namespace
}  // namespace kavrin::update
