/*
 * Tests platform helpers. They choose the data folder from the XDG and home values, decide which
 * link schemes may be opened, turn dropped file URIs into paths, and build case-insensitive globs
 * for file filters. They also decide whether the window module fits an address-space limit,
 * generate the app icon and read the saved port.
 */
#include <gtest/gtest.h>

#include "platform/app_icon.hpp"
#include "platform/data_dir.hpp"
#include "platform/drop_paths.hpp"
#include "platform/glob_pattern.hpp"
#include "platform/link_opener.hpp"
#include "platform/window_module.hpp"
#include "shell/port_memory.hpp"

namespace kavrin::platform {
namespace {

TEST(ShellPlatform, TheDataFolderFollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        std::optional<std::string> folder;
    };
    // An absolute XDG value wins. An unset, empty or relative one falls back to .local/share under
    // home. A fallback needs an absolute home, so an unset, empty or relative home gives no
    // folder.
    const std::vector<Case> cases = {
        {"/veri/xdg", "/home/ayşe", "/veri/xdg/com.tellan.kavrin"},
        {nullptr, "/home/ayşe", "/home/ayşe/.local/share/com.tellan.kavrin"},
        {"", "/home/ayşe", "/home/ayşe/.local/share/com.tellan.kavrin"},
        {"göreli/yol", "/home/ayşe", "/home/ayşe/.local/share/com.tellan.kavrin"},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
        {"", "göreli", std::nullopt},
    };
    for (const Case& c : cases) {
        Result<std::filesystem::path> folder = default_data_dir(c.xdg, c.home, "com.tellan.kavrin");
        EXPECT_EQ(folder ? std::optional<std::string>(folder->string()) : std::nullopt, c.folder)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(ShellPlatform, OnlyFourSchemesAreOpened) {
    // http and https in any case, mailto and tel are accepted when something follows the scheme.
    // Other schemes, a scheme with nothing usable after it, plain options, and URLs with a space
    // or newline are refused.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"https://kavrin.invalid/a?b=1", true}, {"HTTP://kavrin.invalid", true}, {"mailto:destek@kavrin.invalid", true},
        {"tel:+902120000000", true},            {"http://", false},              {"https:", false},
        {"javascript:alert(1)", false},         {"file:///etc/passwd", false},   {"ftp://kavrin.invalid", false},
        {"--help", false},                      {"https://a b", false},          {"https://a\nb", false},
        {"", false},                            {"mailto:", false},              {"httpx://a", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(url_allowed(url), allowed) << url;
    // open_url returns false for a refused scheme even with a program that would succeed, and for
    // an allowed URL when the program path does not exist.
    EXPECT_FALSE(open_url("javascript:alert(1)", {"/bin/true"}));
    EXPECT_FALSE(open_url("https://kavrin.invalid", {"/yok/boyle-bir-program"}));
}

TEST(ShellPlatform, DroppedFileUrisBecomePaths) {
    const std::vector<std::string> uris = {
        "file:///home/ay%C5%9Fe/sayfa%201.png", "file://localhost/tmp/b.jpg", "https://kavrin.invalid/x.png",
        "file://başka-makine/x.png", "file:///tmp/c.png#parça", "file:///tmp/%zz.png", "file:///tmp/%00.png", "file://",
    };
    // Percent escapes are decoded, localhost counts as this machine, and a fragment is dropped.
    // Other hosts, non-file schemes, malformed or NUL escapes and an empty URI are skipped, so the
    // output is shorter than the input.
    EXPECT_EQ(file_paths_from_uris(uris), (std::vector<std::string>{"/home/ayşe/sayfa 1.png", "/tmp/b.jpg", "/tmp/c.png"}));
}

TEST(ShellPlatform, FilterExtensionsMatchWithoutCase) {
    // Each letter becomes a bracket pair of both cases, while digits and dots stay as they are. A
    // star inside an extension is bracketed to match a literal star, while an extension of just *
    // stays a plain *, which matches any name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"png", "*.[pP][nN][gG]"}, {"JPG", "*.[jJ][pP][gG]"}, {"*", "*"}, {"tar.gz", "*.[tT][aA][rR].[gG][zZ]"},
        {"a*", "*.[aA][*]"},       {"7z", "*.7[zZ]"},
    };
    for (const auto& [extension, glob] : cases) EXPECT_EQ(extension_glob(extension), glob) << extension;
}

TEST(ShellPlatform, TheWindowIsOnlyLoadedWhereItsAddressSpaceFits) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    // No limit counts as fitting. Otherwise a limit fits only from 6 GiB up, so one byte under 6
    // GiB is refused.
    const std::pair<std::optional<std::uint64_t>, bool> cases[] = {
        {std::nullopt, true},
        {512 * kMiB, false},
        {5 * 1024 * kMiB, false},
        {6 * 1024 * kMiB - 1, false},
        {6 * 1024 * kMiB, true},
        {64 * 1024 * kMiB, true},
    };
    for (const auto& [limit, fits] : cases)
        EXPECT_EQ(platform::window_fits_address_space(limit), fits) << (limit ? *limit / kMiB : 0) << " MiB";
}

TEST(ShellPlatform, TheIconIsTheAccentSignOnTransparency) {
    const auto pixels = app_icon_rgba();
    EXPECT_EQ(pixels.size(), 4096u);
    // Pixels are RGBA, four bytes each in rows of kIconSize pixels, so the alpha of (x, y) sits at
    // offset 3 of pixel y * kIconSize + x.
    auto alpha = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * kIconSize + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);          // corner: outside the ring
    EXPECT_EQ(alpha(16, 16), 255);      // the dot
    EXPECT_EQ(alpha(16, 6), 0);         // between the dot and the ring
    EXPECT_EQ(alpha(16, 3), 255);       // the ring
    EXPECT_EQ(pixels[(16 * kIconSize + 16) * 4 + 2], 0xd6);  // accent blue
}

TEST(ShellPlatform, ThePortFileHoldsOneUsablePort) {
    // Only the one accepted case gives a port. A port of 80, one above 65535, a string, a number
    // written with a fraction, empty text and any other key all give none.
    const std::vector<std::pair<std::string, std::optional<std::uint16_t>>> cases = {
        {R"({"port":47110})", 47110}, {R"({"port":80})", std::nullopt},      {R"({"port":70000})", std::nullopt},
        {R"({"port":"1"})", std::nullopt}, {R"({"port":4711.0})", std::nullopt}, {"", std::nullopt},
        {R"({"kapı":47110})", std::nullopt},
    };
    for (const auto& [text, port] : cases) EXPECT_EQ(shell::parse_port_file(text), port) << text;
}

}  // namespace
}  // namespace kavrin::platform
