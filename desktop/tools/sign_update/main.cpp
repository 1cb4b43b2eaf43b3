// kavrin-sign-update: makes an update key pair, and signs an update package
// (an installer, or a ZIP archive holding one) with the secret key.
//
//   kavrin-sign-update make-key FOLDER
//       writes FOLDER/update-key.pub (the public key text the build is given)
//       and FOLDER/update-key.secret (readable by its owner only)
//   kavrin-sign-update sign SECRET-KEY-FILE PACKAGE [TRUSTED-COMMENT]
//       prints the package's signature text (the release's "signature")

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "common/atomic_file.hpp"
#include "update_signing.hpp"

namespace {

int fail(const std::string& text) {
    std::cerr << "kavrin-sign-update: " << text << "\n";
    return 1;
}

bool read_file(const std::filesystem::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

int make_key(const std::filesystem::path& folder) {
    kavrin::Result<kavrin::update::UpdateKeyPair> pair = kavrin::update::make_update_key_pair();
    if (!pair) return fail(pair.error().full());
    if (const int failed = kavrin::create_private_folders(folder); failed != 0) return fail(folder.string() + ": klasör oluşturulamadı");
    if (auto written = kavrin::write_file_atomic(folder / "update-key.secret", pair->secret_text + "\n"); !written)
        return fail(written.error().full());
    if (auto written = kavrin::write_file_atomic(folder / "update-key.pub", pair->public_text + "\n"); !written)
        return fail(written.error().full());
    ::chmod((folder / "update-key.pub").c_str(), 0644);
    return 0;
}

int sign(const std::filesystem::path& secret_file, const std::filesystem::path& package_file, std::string comment) {
    std::string secret;
    std::string package;
    if (!read_file(secret_file, secret)) return fail(secret_file.string() + " okunamadı");
    if (!read_file(package_file, package)) return fail(package_file.string() + " okunamadı");
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    if (comment.empty())
        comment = "timestamp:" + std::to_string(std::time(nullptr)) + "\tfile:" + package_file.filename().string();
    kavrin::Result<std::string> signature = kavrin::update::sign_update(secret, package, comment);
    if (!signature) return fail(signature.error().full());
    std::cout << *signature << "\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "make-key" && argc == 3) return make_key(argv[2]);
    if (command == "sign" && (argc == 4 || argc == 5)) return sign(argv[2], argv[3], argc == 5 ? argv[4] : "");
    std::cerr << "kullanım: kavrin-sign-update make-key KLASÖR\n"
                 "          kavrin-sign-update sign GİZLİ-ANAHTAR PAKET [GÜVENİLEN-AÇIKLAMA]\n";
    return 2;
}
