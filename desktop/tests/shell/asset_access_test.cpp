/*
 * Tests the shell's image-asset gate. A capability is an HMAC of a key over a path. Image types
 * are recognised both by extension and by leading bytes. Folder containment compares whole path
 * components. `load_asset` takes a percent-encoded path and a list of allowed folders, and returns
 * content only for a regular image file that resolves to inside one of those folders. The last
 * test builds a real tree with links, a fifo and decoys, and checks each path against the type it
 * must yield or its refusal.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "shell/asset_access.hpp"
#include "shell/request_rules.hpp"
#include "shell_fixture.hpp"

namespace kavrin::shell {
namespace {

namespace fs = std::filesystem;

// Built with explicit lengths, because these contain NUL bytes that would cut off a C-string
// constructor.
const std::string kPng("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
const std::string kJpeg("\xff\xd8\xff\xe0\0\x10JFIF", 10);
const std::string kBmp = std::string("BM") + std::string(12, '\0') + std::string("\x28\0\0\0", 4);

// Creates parent folders first, so any nested test path can be written directly.
void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// `load_asset` takes the percent-encoded form of the whole path, so each case is encoded first.
std::string encode(const fs::path& path) { return percent_encode(path.string()); }

TEST(ShellAssetAccess, TheCapabilityIsTheHmacOfTheKeyOverThePath) {
    // RFC 4231, test case 2; the page's own HMAC is checked against the same value.
    EXPECT_EQ(asset_capability("Jefe", "what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // A capability is valid only for the same key and the same path, and only when given whole.
    // The case-changed key and the truncated copy both fail.
    const std::string capability = asset_capability("anahtar", "/veri/taramalar/1/sayfa-001.png");
    EXPECT_TRUE(asset_capability_valid(capability, "anahtar", "/veri/taramalar/1/sayfa-001.png"));
    EXPECT_FALSE(asset_capability_valid(capability, "anahtar", "/veri/taramalar/1/sayfa-002.png"));
    EXPECT_FALSE(asset_capability_valid(capability, "anahtaR", "/veri/taramalar/1/sayfa-001.png"));
    EXPECT_FALSE(asset_capability_valid(capability.substr(1), "anahtar", "/veri/taramalar/1/sayfa-001.png"));
}

TEST(ShellAssetAccess, ImagesAreKnownByNameAndByContent) {
    EXPECT_EQ(image_type_by_extension("/a/b.PNG"), "image/png");
    EXPECT_EQ(image_type_by_extension("/a/b.jpeg"), "image/jpeg");
    EXPECT_EQ(image_type_by_extension("/a/b.Jpg"), "image/jpeg");
    EXPECT_EQ(image_type_by_extension("/a/b.svg"), std::nullopt);
    EXPECT_EQ(image_type_by_extension("/a/b.html"), std::nullopt);
    // A name with no dot has no extension, even when it ends in "png".
    EXPECT_EQ(image_type_by_extension("/a/png"), std::nullopt);

    // Sniffing needs more than the first letters: "BMW..." is refused, and so are a truncated PNG
    // head and empty input. SVG and HTML never count as images.
    const std::vector<std::pair<std::string, std::optional<std::string_view>>> sniffs = {
        {kPng, "image/png"},
        {kJpeg, "image/jpeg"},
        {kBmp, "image/bmp"},
        {"GIF89a....", "image/gif"},
        {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"BMW is not a bitmap", std::nullopt},
        {"<svg xmlns=...>", std::nullopt},
        {"<html><script>", std::nullopt},
        {"\x89PN", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [head, type] : sniffs) EXPECT_EQ(sniff_image_type(head), type) << head;
}

TEST(ShellAssetAccess, FoldersContainWholeComponentsOnly) {
    // "/veri" does not contain "/verim/..." or "/veri-kopya/...", nor does it contain itself. Root
    // contains any file below it.
    const std::vector<std::tuple<std::string, std::string, bool>> cases = {
        {"/veri/a.png", "/veri", true},
        {"/veri/x/y/a.png", "/veri", true},
        {"/veri-kopya/a.png", "/veri", false},
        {"/verim/a.png", "/veri", false},
        {"/veri", "/veri", false},
        {"/a.png", "/", true},
        {"/ver/a.png", "/veri", false},
    };
    for (const auto& [file, folder, inside] : cases) EXPECT_EQ(lies_within(file, folder), inside) << file << " in " << folder;
}

TEST(ShellAssetAccess, OnlyImageFilesBelowAnAllowedFolderAreRead) {
    test::TempDir root;
    const fs::path data = root.path() / "veri";
    write_file(data / "taramalar" / "iş 1" / "sayfa.png", kPng);
    write_file(data / "kontrol.JPG", kJpeg);
    write_file(data / "sahte.png", "<html><script>alert(1)</script>");
    write_file(data / "notlar.txt", kPng);
    write_file(data / "resim.svg", "<svg/>");
    fs::create_directories(data / "klasör.png");
    write_file(root.path() / "dışarıda.png", kPng);
    write_file(root.path() / "veri2" / "komşu.png", kPng);
    // An outward link, an inward link and a link back to the root test that links are resolved
    // before the containment check, not refused outright.
    fs::create_symlink(root.path() / "dışarıda.png", data / "bağlantı.png");
    fs::create_symlink(data / "taramalar" / "iş 1" / "sayfa.png", data / "içeride-bağlantı.png");
    fs::create_symlink(root.path(), data / "kök");
    ::mkfifo((data / "boru.png").c_str(), 0600);

    const std::vector<fs::path> allowed = {data};
    struct Case {
        std::string name;
        std::string encoded;
        std::optional<std::string> type;  // none: refused
    };
    const std::vector<Case> cases = {
        {"image in a job folder", encode(data / "taramalar" / "iş 1" / "sayfa.png"), "image/png"},
        {"upper-case extension", encode(data / "kontrol.JPG"), "image/jpeg"},
        {"link that stays inside", encode(data / "içeride-bağlantı.png"), "image/png"},
        {"dot-dot out", encode(data / ".." / "dışarıda.png"), std::nullopt},
        {"escaped dot-dot", encode(data) + "%2F%2e%2e%2F" + encode("dışarıda.png"), std::nullopt},
        {"symbolic link out", encode(data / "bağlantı.png"), std::nullopt},
        {"through a linked folder", encode(data / "kök" / "dışarıda.png"), std::nullopt},
        {"sibling with the same prefix", encode(root.path() / "veri2" / "komşu.png"), std::nullopt},
        {"not an image by name", encode(data / "notlar.txt"), std::nullopt},
        {"not an image by content", encode(data / "sahte.png"), std::nullopt},
        {"svg", encode(data / "resim.svg"), std::nullopt},
        {"a directory", encode(data / "klasör.png"), std::nullopt},
        {"the allowed folder itself", encode(data), std::nullopt},
        {"a fifo", encode(data / "boru.png"), std::nullopt},
        {"missing", encode(data / "yok.png"), std::nullopt},
        {"relative", "veri%2Fsayfa.png", std::nullopt},
        {"nul byte", encode(data / "kontrol.JPG") + "%00.png", std::nullopt},
        {"malformed escape", encode(data) + "%2", std::nullopt},
    };
    for (const Case& c : cases) {
        Result<AssetImage> image = load_asset(c.encoded, allowed);
        EXPECT_EQ(image ? std::optional<std::string>(image->content_type) : std::nullopt, c.type) << c.name;
    }
    // With no allowed folders, every path is refused.
    EXPECT_FALSE(load_asset(encode(data / "kontrol.JPG"), {}));
    const std::vector<fs::path> missing_folder = {root.path() / "yok"};
    // An allowed folder that does not exist contains nothing, so even a real image is refused.
    EXPECT_FALSE(load_asset(encode(data / "kontrol.JPG"), missing_folder));
}

}  // namespace
}  // namespace kavrin::shell
