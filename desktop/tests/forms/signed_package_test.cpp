/*
 * Tests signed form packages. verify_signed takes text of the form payload "." signature, both
 * base64url, checks it against a 32-byte public key and returns the payload. load_signed_package
 * adds UTF-8 and package parsing on top. signed_package_file_name turns an id into a file name,
 * and load_stored_packages fills a registry from a folder. A second default TestSigner signs with
 * a key other than the first's, which the wrong-key cases rely on.
 */
#include "forms/signed_package.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "common/base64.hpp"
#include "form_signer.hpp"
#include "test_files.hpp"

namespace kavrin::forms {
namespace {

namespace fs = std::filesystem;

using TestSigner = vendor_fake::FormSigner;

std::string package_json(const std::string& id, std::uint32_t version) {
    return vendor_fake::test_package_json(id, version);
}

// S + L, where L is the order of the base point: the same group equation, but not canonical.
std::string with_non_canonical_s(std::string signature) {
    static const unsigned char kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                             0xa2, 0xde, 0xf9, 0xde, 0x14, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10};
    // Adds the table to the last 32 bytes of the signature as little-endian numbers, lowest byte
    // first, carrying into the next byte; a carry out of the top byte is dropped.
    unsigned carry = 0;
    for (int i = 0; i < 32; ++i) {
        const unsigned sum = static_cast<unsigned char>(signature[32 + i]) + kOrder[i] + carry;
        signature[32 + i] = static_cast<char>(sum & 0xFF);
        carry = sum >> 8;
    }
    return signature;
}

TEST(SignedPackage, VerificationCases) {
    const TestSigner signer;
    const std::string payload = package_json("kavrin-160", 2);
    const std::string good = signer.sign(payload);
    // The text before the first dot of a good signed text is the encoded payload, reused to build
    // the malformed variants.
    const std::string payload_part = good.substr(0, good.find('.'));
    const std::string signature = signer.signature(payload);
    std::string flipped_payload = payload;
    // Flipping the low bit of byte 5 changes the payload but not its length.
    flipped_payload[5] ^= 1;
    // A signature part with a character of the standard alphabet only.
    std::string standard_alphabet_signature = encode_base64url(signature);
    // '+' belongs to standard base64 but not to base64url, so verification must refuse this part.
    standard_alphabet_signature[0] = '+';
    std::string flipped_r = signature;
    // Byte 3 lies in the first 32 bytes of the 64-byte signature, the half the case calls R.
    flipped_r[3] ^= 1;

    const struct { std::string what; std::string text; const char* error; } cases[] = {
        {"valid", good, nullptr},
        {"padding on the payload", payload_part + "==." + encode_base64url(signature), nullptr},
        {"padding on both", payload_part + "=." + encode_base64url(signature) + "==", nullptr},
        {"no dot", payload_part, "imzalı içerik biçimi bozuk"},
        {"two dots", good + ".x", ""},
        {"line end", good + "\n", ""},
        {"CR LF", good + "\r\n", ""},
        {"space", " " + good, ""},
        {"standard alphabet", payload_part + "." + standard_alphabet_signature, ""},
        {"63-byte signature", payload_part + "." + encode_base64url(signature.substr(0, 63)), "imza uzunluğu hatalı"},
        {"65-byte signature", payload_part + "." + encode_base64url(signature + "x"), "imza uzunluğu hatalı"},
        {"changed payload", encode_base64url(flipped_payload) + "." + encode_base64url(signature), "imza geçersiz"},
        {"changed R", payload_part + "." + encode_base64url(flipped_r), "imza geçersiz"},
        {"S + L", payload_part + "." + encode_base64url(with_non_canonical_s(signature)), "imza geçersiz"},
    };
    for (const auto& c : cases) {
        auto result = verify_signed(c.text, signer.public_key());
        if (c.error == nullptr) {
            ASSERT_TRUE(result) << c.what << ": " << result.error().full();
            EXPECT_EQ(*result, payload) << c.what;
        } else {
            ASSERT_FALSE(result) << c.what;
            // An empty expected message checks only that verification failed, whatever it says.
            if (*c.error) {
                EXPECT_EQ(result.error().message(), c.error) << c.what;
            }
        }
    }
}

TEST(SignedPackage, KeyMustBeThirtyTwoBytes) {
    const TestSigner signer;
    const std::string text = signer.sign(package_json("a", 1));
    // An empty key and a 31-byte key fail as a bad key, while a well-formed 32-byte key of another
    // signer gets through to verification and fails as a bad signature.
    EXPECT_EQ(verify_signed(text, "").error().message(), "açık anahtar hatalı");
    EXPECT_EQ(verify_signed(text, encode_base64(std::string(31, 'k'))).error().message(), "açık anahtar hatalı");
    EXPECT_EQ(verify_signed(text, TestSigner().public_key()).error().message(), "imza geçersiz");
}

TEST(SignedPackage, PayloadMustBeUtf8AndAPackage) {
    const TestSigner signer;
    EXPECT_EQ(load_signed_package(signer.sign(package_json("a", 1)), signer.public_key())->id, "a");
    // 0xff never occurs in UTF-8, so this validly signed payload is refused; only the start of the
    // message is compared.
    auto not_utf8 = load_signed_package(signer.sign("{\"id\":\"\xff\"}"), signer.public_key());
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().message().rfind("invalid utf-8", 0), 0u);
    // An empty JSON object passes the UTF-8 check but does not parse as a form package.
    auto not_package = load_signed_package(signer.sign("{}"), signer.public_key());
    ASSERT_FALSE(not_package);
    EXPECT_EQ(not_package.error().message(), "form paketi okunamadı");
}

TEST(SignedPackage, FileNames) {
    // In these cases dots, slashes, backslashes, spaces and non-ASCII letters are dropped while
    // letters, digits, '_' and '-' stay, so "../../x" becomes "x" and an id with nothing left
    // gives the bare suffix.
    const struct { const char* id; const char* name; } cases[] = {
        {"kavrin-160", "kavrin-160.imzali"}, {"Optik_129", "Optik_129.imzali"}, {"a.b/c\\d e", "abcde.imzali"},
        {"şğü", ".imzali"}, {"../../x", "x.imzali"},
    };
    for (const auto& c : cases) EXPECT_EQ(signed_package_file_name(c.id), c.name);
}

using kavrin::test::TempDir;
using kavrin::test::write_file;

TEST(SignedPackage, StartUpLoadingSkipsWhatFails) {
    const TestSigner signer;
    TempDir dir;
    const fs::path forms = dir.path() / "formlar";
    std::vector<omr::FormPackage> builtin;
    builtin.push_back(*omr::FormPackage::from_json(package_json("kavrin-40", 3)));
    {
        FormRegistry registry(forms, builtin);
        // A missing folder must add nothing and leave the built-in package in place.
        load_stored_packages(registry, signer.public_key());  // the folder does not exist yet
        EXPECT_EQ(registry.list().size(), 1u);
    }
    // The folder gets a subfolder, a signed file named .txt, three versions of b in no order,
    // lower and higher versions of the built-in kavrin-40, a trailing line end, garbage and a
    // foreign signature.
    fs::create_directories(forms / "alt-klasor");
    write_file(forms / "yeni.txt", signer.sign(package_json("yeni", 1)));
    write_file(forms / "b1.imzali", signer.sign(package_json("b", 1)));
    write_file(forms / "b5.imzali", signer.sign(package_json("b", 5)));
    write_file(forms / "b3.imzali", signer.sign(package_json("b", 3)));
    write_file(forms / "eski.imzali", signer.sign(package_json("kavrin-40", 2)));
    write_file(forms / "daha-yeni.imzali", signer.sign(package_json("kavrin-40", 4)));
    write_file(forms / "satir-sonu.imzali", signer.sign(package_json("satir", 1)) + "\n");
    write_file(forms / "bozuk.imzali", "çöp");
    write_file(forms / "yabanci.imzali", TestSigner().sign(package_json("yabanci", 1)));
    // A new registry from the same built-in list, so the first one's state plays no part.
    FormRegistry registry(forms, builtin);
    load_stored_packages(registry, signer.public_key());
    auto list = registry.list();
    // Three forms remain: kavrin-40 raised to 4 in its first place, b at its greatest version
    // whatever the file order, and yeni despite its .txt name; the bad files are each skipped
    // without stopping the load.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->id, "kavrin-40");
    EXPECT_EQ(list[0]->version, 4u);
    EXPECT_EQ(registry.find("b")->version, 5u);
    EXPECT_NE(registry.find("yeni"), nullptr);
    EXPECT_EQ(registry.find("satir"), nullptr);
    EXPECT_EQ(registry.find("yabanci"), nullptr);
}

}  // namespace
}  // namespace kavrin::forms

#ifdef KAVRIN_TEST_FORMS_KEY
namespace kavrin::forms {
namespace {

// A test build carries the public half of the key kept in its build folder,
// so the fake vendor's packages install end to end.
TEST(SignedPackage, TheTestBuildCarriesItsOwnFormsKey) {
    // The build names a PEM key file; the program's carried key must equal its public half, and
    // the one-argument load_signed_package must accept a package it signed.
    const auto signer = vendor_fake::FormSigner::from_pem_file(KAVRIN_TEST_FORMS_KEY);
    EXPECT_EQ(vendor_public_key(), signer.public_key());
    EXPECT_EQ(load_signed_package(signer.sign(package_json("yeni", 1)))->id, "yeni");
}

}  // namespace
}  // namespace kavrin::forms
#endif
