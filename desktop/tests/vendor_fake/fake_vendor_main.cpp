// The fake vendor service as a program, for the page's journeys against the
// real program of a test build:
//
//   kavrin-fake-vendor --make-ca DIR
//       makes a new test CA in DIR (ca.pem, and ca-key.pem for the fake only);
//   kavrin-fake-vendor --ca-dir DIR --port N [--account EMAIL:PASSWORD]...
//       serves HTTPS on 127.0.0.1:N with a certificate from that CA, prints
//       "ready" on standard output when it listens, and runs until its
//       standard input closes.
//   ... --forms-key FILE --form ID:VERSION...
//   ... --update VERSION --update-package FILE --update-key SECRET-KEY-FILE
//       also offers these forms at /v1/forms, each a small package signed
//       with the Ed25519 private key in FILE (the test build's forms key).

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fake_updates.hpp"
#include "fake_vendor.hpp"
#include "form_signer.hpp"
#include "test_ca.hpp"

namespace {

using kavrin::vendor_fake::FakeVendor;
using kavrin::vendor_fake::PemPair;
using kavrin::vendor_fake::TestCa;

int usage() {
    std::cerr << "usage: kavrin-fake-vendor --make-ca DIR | --ca-dir DIR --port N [--account EMAIL:PASSWORD]... [--forms-key FILE --form ID:VERSION...] [--update VERSION --update-package FILE --update-key FILE]\n";
    return 2;
}

std::string read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& text, mode_t mode) {
    const auto temporary = path.string() + ".yeni";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
    }
    ::chmod(temporary.c_str(), mode);
    std::filesystem::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--make-ca") {
        const std::filesystem::path folder = args[1];
        std::filesystem::create_directories(folder);
        const TestCa ca;
        write_file(folder / "ca-key.pem", ca.pem().private_key, 0600);
        write_file(folder / "ca.pem", ca.certificate(), 0644);
        return 0;
    }
    std::filesystem::path folder;
    int port = -1;
    std::vector<std::pair<std::string, std::string>> accounts;
    std::filesystem::path forms_key;
    std::vector<std::pair<std::string, std::uint32_t>> forms;
    kavrin::vendor_fake::OfferedUpdate update;
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == "--ca-dir") {
            folder = args[i + 1];
        } else if (args[i] == "--port") {
            port = std::stoi(args[i + 1]);
        } else if (args[i] == "--forms-key") {
            forms_key = args[i + 1];
        } else if (args[i] == "--form" && args[i + 1].find(':') != std::string::npos) {
            const auto colon = args[i + 1].rfind(':');
            forms.emplace_back(args[i + 1].substr(0, colon),
                               static_cast<std::uint32_t>(std::stoul(args[i + 1].substr(colon + 1))));
        } else if (args[i] == "--update") {
            update.version = args[i + 1];
        } else if (args[i] == "--update-package") {
            update.package = args[i + 1];
        } else if (args[i] == "--update-key") {
            update.secret_key = args[i + 1];
        } else if (args[i] == "--account" && args[i + 1].find(':') != std::string::npos) {
            const auto colon = args[i + 1].find(':');
            accounts.emplace_back(args[i + 1].substr(0, colon), args[i + 1].substr(colon + 1));
        } else {
            return usage();
        }
    }
    if (folder.empty() || port < 0 || port > 65535 || args.size() % 2 != 0) return usage();
    if (!forms.empty() && forms_key.empty()) return usage();
    const TestCa ca = TestCa::from_pem(PemPair{read_all(folder / "ca.pem"), read_all(folder / "ca-key.pem")});
    FakeVendor vendor(ca, static_cast<std::uint16_t>(port));
    for (auto& [email, password] : accounts) vendor.add_account(email, password);
    if (!forms.empty()) {
        const auto signer = kavrin::vendor_fake::FormSigner::from_pem_file(forms_key);
        std::string list = "[";
        for (const auto& [id, version] : forms) {
            if (list.size() > 1) list += ",";
            list += R"({"id":")" + id + R"(","version":)" + std::to_string(version) + "}";
            const std::string reply = R"({"signed":")" + signer.sign(kavrin::vendor_fake::test_package_json(id, version)) + "\"}";
            vendor.on("GET", "/v1/forms/" + id, [reply](const kavrin::vendor_fake::VendorRequest&) {
                return kavrin::vendor_fake::VendorReply::json(200, reply);
            });
        }
        list += "]";
        vendor.on("GET", "/v1/forms", [list](const kavrin::vendor_fake::VendorRequest&) {
            return kavrin::vendor_fake::VendorReply::json(200, list);
        });
    }
    if (!update.version.empty()) kavrin::vendor_fake::offer_update(vendor, update);
    std::cout << "ready " << vendor.port() << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    return 0;
}
