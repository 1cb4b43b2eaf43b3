/*
 * Sets up the fake vendor's update routes from files. An empty version makes the check answer 204.
 * Otherwise the package file and the secret key file are read whole, trailing line ends are
 * stripped from the key, and the package is signed. The check route then answers a release naming
 * the package route with that signature, and the package route serves exactly the signed bytes. An
 * unreadable file or a failed signature throws std::runtime_error before any route is set.
 */
#include "fake_updates.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "update_signing.hpp"

namespace kavrin::vendor_fake {

namespace {

// The check path ends in 0.9.5, so only an updater reporting that version reaches this route.
constexpr const char* kCheckPath = "/v1/updates/linux/x86_64/0.9.5";
constexpr const char* kPackagePath = "/indir/kavrin-guncelleme";

std::string read_all_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path.string() + " okunamadı");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void offer_update(FakeVendor& vendor, const OfferedUpdate& update) {
    if (update.version.empty()) {
        vendor.on("GET", kCheckPath, [](const VendorRequest&) { return VendorReply::text(204, ""); });
        return;
    }
    const std::string package = read_all_bytes(update.package);
    std::string secret = read_all_bytes(update.secret_key);
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    Result<std::string> signature = update::sign_update(secret, package, "timestamp:0\tfile:kavrin-guncelleme");
    if (!signature) throw std::runtime_error(signature.error().full());
    const std::string release = R"({"version":")" + update.version +
                                R"(","notes":"Hata düzeltmeleri.","platforms":{"linux-x86_64":{"url":")" + vendor.base() +
                                kPackagePath + R"(","signature":")" + *signature + R"("}}})";
    vendor.on("GET", kCheckPath, [release](const VendorRequest&) { return VendorReply::json(200, release); });
    vendor.on("GET", kPackagePath, [package](const VendorRequest&) {
        VendorReply reply = VendorReply::text(200, package);
        reply.headers = {{"Content-Type", "application/octet-stream"}};
        return reply;
    });
}

}  // namespace kavrin::vendor_fake
