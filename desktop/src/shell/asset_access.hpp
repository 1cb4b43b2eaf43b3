#pragma once
// The asset route: the page shows image files of the data folder (page scans,
// review images) by their absolute path, percent-encoded after "/asset/".
// Only a regular image file whose real path (symbolic links resolved) lies
// below one of the allowed folders, compared whole component by component,
// is served; its name must end in an image extension and its first bytes
// must be an image of that family. Everything else is refused.
//
// An image element cannot send the invoke key, and any local program can
// guess paths; so each image address carries a capability in its query: an
// HMAC of the launch key over the path. The page, holding the key, makes it;
// nobody else can, and it tells nothing about the key.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/error.hpp"

namespace kavrin::shell {

// Larger files are refused rather than read into memory (a 600 dpi A4 colour
// scan as PNG stays well below this).
constexpr std::size_t kMaxAssetBytes = 128u << 20;

// The query member of an image address that carries its capability.
constexpr std::string_view kAssetCapabilityName = "cap";

// HMAC-SHA-256 under `key` over the decoded `path`, as 64 lower-case hex digits.
std::string asset_capability(std::string_view key, std::string_view path);
// True when `given` is the capability of `path`; compared in constant time.
bool asset_capability_valid(std::string_view given, std::string_view key, std::string_view path);

struct AssetImage {
    std::string content_type;
    std::string bytes;
};

// The image type named by a file's extension (case-insensitive), if allowed.
std::optional<std::string_view> image_type_by_extension(const std::filesystem::path& file);
// The image type that a file's first bytes show, if allowed.
std::optional<std::string_view> sniff_image_type(std::string_view head);
// True when `file` lies strictly below `folder`; both are canonical paths.
bool lies_within(const std::filesystem::path& file, const std::filesystem::path& folder);

// Reads the image named by `encoded_path` (the request path after "/asset/").
Result<AssetImage> load_asset(std::string_view encoded_path, std::span<const std::filesystem::path> allowed_folders);

}  // namespace kavrin::shell
