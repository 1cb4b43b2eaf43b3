/*
 * Tests SecretBox, which seals text under a key file kept in a per-user folder, and
 * default_key_folder, which picks that folder from environment values. The key is created by the
 * first seal only, with 0700 folders and a 0600 key file. Open must refuse changed, short,
 * foreign-marked and foreign-key input, and a key readable by others is refused for both seal and
 * open.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "account/secret_box.hpp"
#include "test_files.hpp"

namespace kavrin::account {
namespace {

mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 0777;
}

TEST(SecretBox, SealsUnderAPrivateKeyMadeOnFirstUseOnly) {
    test::TempDir home;
    const auto folder = home.path() / "state" / "com.tellan.kavrin";
    SecretBox box(folder);
    // Opening before any key exists fails and creates no folder at all.
    EXPECT_FALSE(box.open("KVG1 anything at all, long enough"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / "state")) << "opening never makes a key";

    auto sealed = box.seal(R"({"refresh_token":"rt-gizli"})");
    ASSERT_TRUE(sealed) << sealed.error().message();
    EXPECT_EQ(sealed->find("rt-gizli"), std::string::npos);
    EXPECT_EQ(mode_of(home.path() / "state"), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder / kKeyFileName), 0600u);
    EXPECT_EQ(test::file_names(folder), std::vector<std::string>{std::string(kKeyFileName)});

    // A new SecretBox over the same folder opens the data, so the key is kept on disk rather than
    // only in memory.
    auto opened = SecretBox(folder).open(*sealed);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(*opened, R"({"refresh_token":"rt-gizli"})");
}

TEST(SecretBox, RefusesWhatItCannotTrust) {
    test::TempDir home;
    SecretBox box(home.path() / "k");
    auto sealed = box.seal("veri");
    ASSERT_TRUE(sealed);
    std::string flipped = *sealed;
    // Flipping the lowest bit of one byte, 20 bytes from the end, must make open fail.
    flipped[flipped.size() - 20] ^= 1;
    EXPECT_FALSE(box.open(flipped)) << "a changed byte";
    EXPECT_FALSE(box.open("KVG1")) << "too short";
    // The first four bytes are replaced while the rest of the sealed data is kept.
    EXPECT_FALSE(box.open(std::string("XXXX") + sealed->substr(4))) << "another kind of file";

    test::TempDir other_home;
    SecretBox other(other_home.path() / "k");
    ASSERT_TRUE(other.seal("x"));
    // A box with its own key cannot open data sealed under a different key.
    EXPECT_FALSE(other.open(*sealed)) << "another user's key";

    // The key is made readable by everyone (0644) just below, and open then fails with a message
    // about other users.
    const auto key = home.path() / "k" / kKeyFileName;
    ::chmod(key.c_str(), 0644);
    auto refused = box.open(*sealed);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().message().find("başkaları"), std::string::npos) << refused.error().message();
    // The same key is refused for sealing too, not only for opening.
    EXPECT_FALSE(box.seal("x")) << "nor is such a key used to seal";
}

TEST(DefaultKeyFolder, StateHomeThenHome) {
    auto env = [](std::map<std::string, std::string> values) {
        return [values](std::string_view name) -> std::optional<std::string> {
            auto found = values.find(std::string(name));
            return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
        };
    };
    // An absolute XDG_STATE_HOME is used directly, with the application folder name appended.
    EXPECT_EQ(default_key_folder(env({{"XDG_STATE_HOME", "/s"}, {"HOME", "/h"}})), "/s/com.tellan.kavrin");
    // A relative XDG_STATE_HOME is ignored, and HOME/.local/state is used instead.
    EXPECT_EQ(default_key_folder(env({{"XDG_STATE_HOME", "goreli"}, {"HOME", "/h"}})), "/h/.local/state/com.tellan.kavrin");
    // With neither variable set, the result is an empty path.
    EXPECT_EQ(default_key_folder(env({})), "");
}

}  // namespace
}  // namespace kavrin::account
