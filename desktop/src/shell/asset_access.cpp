/*
 * Serves image files to the page through load_asset, a chain of checks in a fixed order: decode
 * the percent-encoded path, require it absolute and free of NUL bytes, resolve it to its canonical
 * form, require it below a canonical allowed folder and named with an image extension, read it as
 * a regular file within kMaxAssetBytes, and take the content type from its first bytes. The
 * capability helpers stand apart; they only sign paths and check those signatures.
 */
#include "shell/asset_access.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "common/files.hpp"
#include "shell/invoke_key.hpp"
#include "shell/request_rules.hpp"

namespace kavrin::shell {
namespace {

namespace fs = std::filesystem;

struct ImageKind {
    std::string_view extension;
    std::string_view content_type;
};

// SVG is left out on purpose: opened directly it would run script in the page's origin.
constexpr std::array<ImageKind, 7> kImageKinds{{
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".jpe", "image/jpeg"},
    {".bmp", "image/bmp"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
}};

// A head shorter than magic, such as an empty file, matches nothing.
bool starts_with_bytes(std::string_view head, std::string_view magic) {
    return head.size() >= magic.size() && head.substr(0, magic.size()) == magic;
}

// ASCII only: extensions are compared as bytes, whatever the locale.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Turns read_whole_file's error codes into the asset error texts, so callers never see raw errno
// values.
Result<std::string> read_regular_file(const fs::path& path) {
    // The path was resolved already: a link appearing now is refused.
    FileBytes file = read_whole_file(path, kMaxAssetBytes, LastLink::Refuse);
    if (file.error == EISDIR || file.error == kNotRegularFile) return Error("asset: not a regular file");
    if (file.error == EFBIG) return Error("asset: file too large");
    if (file.error != 0) return Error("asset: cannot open the file");
    return std::move(file.bytes);
}

}  // namespace

// HMAC reports the digest length, 32 bytes for SHA-256; each byte becomes two hex digits, high
// half first, so byte 0xa7 gives "a7".
std::string asset_capability(std::string_view key, std::string_view path) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> mac{};
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(path.data()),
         path.size(), mac.data(), &length);
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[mac[i] >> 4];
        text += kHex[mac[i] & 0xf];
    }
    return text;
}

bool asset_capability_valid(std::string_view given, std::string_view key, std::string_view path) {
    return keys_equal(given, asset_capability(key, path));
}

// extension() keeps the dot, so "scan.PNG" gives ".PNG", which is lowered to ".png"; a name
// without an extension gives an empty string, which matches no entry.
std::optional<std::string_view> image_type_by_extension(const fs::path& file) {
    const std::string extension = lower(file.extension().string());
    for (const ImageKind& kind : kImageKinds)
        if (kind.extension == extension) return kind.content_type;
    return std::nullopt;
}

std::optional<std::string_view> sniff_image_type(std::string_view head) {
    if (starts_with_bytes(head, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts_with_bytes(head, "\xff\xd8\xff")) return "image/jpeg";
    if (starts_with_bytes(head, "GIF87a") || starts_with_bytes(head, "GIF89a")) return "image/gif";
    if (head.size() >= 12 && starts_with_bytes(head, "RIFF") && head.substr(8, 4) == "WEBP") return "image/webp";
    // "BM" alone is two common letters; a bitmap also names its header size at offset 14.
    if (head.size() >= 18 && starts_with_bytes(head, "BM")) {
        const auto header = static_cast<unsigned char>(head[14]);
        if (header == 12 || header == 40 || header == 52 || header == 56 || header == 64 || header == 108 ||
            header == 124)
            return "image/bmp";
    }
    return std::nullopt;
}

// Each folder component must equal the file's component at the same place, and the file needs at
// least one more: "/d/scans/a.png" lies within "/d/scans", while "/d/scansX/a.png" and "/d/scans"
// itself do not.
bool lies_within(const fs::path& file, const fs::path& folder) {
    auto f = file.begin();
    for (auto d = folder.begin(); d != folder.end(); ++d, ++f) {
        // A trailing separator gives an empty last component; it names no folder.
        if (d->empty() && std::next(d) == folder.end()) break;
        if (f == file.end() || *f != *d) return false;
    }
    return f != file.end();
}

Result<AssetImage> load_asset(std::string_view encoded_path, std::span<const fs::path> allowed_folders) {
    const std::optional<std::string> decoded = percent_decode(encoded_path);
    if (!decoded) return Error("asset: malformed address");
    if (decoded->find('\0') != std::string::npos) return Error("asset: malformed address");
    const fs::path requested(*decoded);
    if (!requested.is_absolute()) return Error("asset: not an absolute path");

    std::error_code ec;
    // canonical resolves links and "..", and fails for a missing file, so every later check sees
    // the real location.
    const fs::path real = fs::canonical(requested, ec);
    if (ec) return Error("asset: no such file");
    const bool allowed = std::any_of(allowed_folders.begin(), allowed_folders.end(), [&](const fs::path& folder) {
        std::error_code folder_ec;
        // A folder that cannot be resolved allows nothing.
        const fs::path real_folder = fs::canonical(folder, folder_ec);
        return !folder_ec && lies_within(real, real_folder);
    });
    if (!allowed) return Error("asset: outside the allowed folders");
    if (!image_type_by_extension(real)) return Error("asset: not an image file name");

    Result<std::string> bytes = read_regular_file(real);
    if (!bytes) return std::move(bytes).error();
    // The content type comes from the bytes; the extension check above only decided whether the
    // file is read at all.
    const std::optional<std::string_view> type = sniff_image_type(*bytes);
    if (!type) return Error("asset: not an image");
    return AssetImage{std::string(*type), std::move(bytes).value()};
}

}  // namespace kavrin::shell
