#include "common/files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "test_files.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::read_file;
using test::write_file;

// Every file the program reads back is read whole up to a bound, and refused beyond it.
TEST(Files, ReadsWholeFilesUpToTheirBound) {
    TempDir dir;
    const struct {
        std::size_t size;
        std::size_t bound;
        int error;
    } cases[] = {{0, 4, 0}, {4, 4, 0}, {5, 4, EFBIG}, {200000, 100000, EFBIG}, {200000, 200000, 0}};
    for (const auto& c : cases) {
        const fs::path path = dir.path() / "dosya";
        write_file(path, std::string(c.size, 'x'));
        const FileBytes file = read_whole_file(path, c.bound);
        EXPECT_EQ(file.error, c.error) << c.size << " / " << c.bound;
        EXPECT_EQ(file.bytes.size(), c.error == 0 ? c.size : 0u);
    }
}

TEST(Files, ReadsOnlyRegularFilesAndFollowsALastLinkOnlyWhenAsked) {
    TempDir dir;
    write_file(dir.path() / "dosya", "içerik");
    fs::create_symlink(dir.path() / "dosya", dir.path() / "bag");
    fs::create_directories(dir.path() / "klasor");
    ASSERT_EQ(::mkfifo((dir.path() / "boru").c_str(), 0600), 0);
    const struct {
        const char* name;
        LastLink last_link;
        int error;
    } cases[] = {
        {"dosya", LastLink::Refuse, 0},
        {"bag", LastLink::Follow, 0},
        {"bag", LastLink::Refuse, ELOOP},
        {"klasor", LastLink::Follow, EISDIR},
        {"boru", LastLink::Follow, kNotRegularFile},  // opened without waiting for a writer
        {"yok", LastLink::Follow, ENOENT},
    };
    for (const auto& c : cases) {
        const FileBytes file = read_whole_file(dir.path() / c.name, kMaxReadBackBytes, c.last_link);
        EXPECT_EQ(file.error, c.error) << c.name;
        EXPECT_EQ(file.bytes, c.error == 0 ? "içerik" : "") << c.name;
    }
}

// The reasons a user meets come in Turkish, from one table; a rare one keeps
// its number and the system's words.
TEST(Files, SystemErrorsReadInTurkish) {
    const std::pair<int, const char*> cases[] = {
        {ENOSPC, "disk dolu"},
        {EACCES, "izin yok"},
        {EPERM, "izin yok"},
        {ENOENT, "dosya ya da klasör yok"},
        {EISDIR, "bir klasör"},
        {ELOOP, "sembolik bağlantı izlenmez"},
        {EMFILE, "çok fazla açık dosya"},
        {EROFS, "disk yalnızca okunabilir"},
        {EFBIG, "dosya çok büyük"},
        {kNotRegularFile, "düzenli bir dosya değil"},
        {EDOM, "sistem hatası 33 (Numerical argument out of domain)"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(system_error_text(code), text) << code;
    const Error full = write_failure("/veri/islem.json", ENOSPC);
    EXPECT_EQ(full.message(), "dosya yazılamadı: /veri/islem.json: disk dolu");
    EXPECT_EQ(full.chain().back(), "disk dolu");
}

// A tree is removed through descriptors: whatever was planted in it (a link
// to a folder outside, a link in place of a nested folder, a named pipe, a
// hard link to an outside file) goes itself, and nothing it leads to is touched.
TEST(Files, RemovesATreeWithoutFollowingAnyLink) {
    TempDir dir;
    const fs::path outside = dir.path() / "disarida";
    fs::create_directories(outside / "alt");
    write_file(outside / "kalmali.txt", "dokunma");
    write_file(outside / "alt" / "kalmali.txt", "dokunma");
    const fs::path base = dir.path() / "kutu";
    const fs::path tree = base / "agac";
    fs::create_directories(tree / "ic" / "daha");
    write_file(tree / "ic" / "daha" / "a.json", "{}");
    fs::create_directory_symlink(outside, tree / "bag");
    fs::create_directory_symlink(outside / "alt", tree / "ic" / "bag2");
    fs::create_symlink(outside / "kalmali.txt", tree / "dosya-bagi");
    fs::create_hard_link(outside / "kalmali.txt", tree / "sert-bag");
    ASSERT_EQ(::mkfifo((tree / "boru").c_str(), 0600), 0);

    const FolderOpened opened = open_folder_beneath(dir.path(), base);
    ASSERT_EQ(opened.error, 0);
    EXPECT_EQ(remove_tree_at(opened.folder.fd(), "agac"), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(read_file(outside / "kalmali.txt"), "dokunma");
    EXPECT_EQ(read_file(outside / "alt" / "kalmali.txt"), "dokunma");
    EXPECT_EQ(remove_tree_at(opened.folder.fd(), "agac"), 0) << "a missing entry is no failure";

    // A link in place of the tree is removed itself.
    fs::create_directory_symlink(outside, base / "bag");
    EXPECT_EQ(remove_tree_at(opened.folder.fd(), "bag"), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / "bag")));
    EXPECT_EQ(test::file_names(outside), (std::vector<std::string>{"alt", "kalmali.txt"}));

    // A folder is opened beneath the base only without a link on the way.
    EXPECT_EQ(open_folder_beneath(dir.path(), dir.path() / "yok").error, ENOENT);
    fs::create_directory_symlink(outside, dir.path() / "bagli");
    EXPECT_EQ(open_folder_beneath(dir.path(), dir.path() / "bagli").error, ELOOP);
}

// The folders of a data folder are walked without following a link: one
// planted in place of a folder would lead the program's files outside.
TEST(FoldersBeneath, AreWalkedAndMadeWithoutFollowingALink) {
    TempDir dir;
    const fs::path base = dir.path() / "veri";
    const fs::path outside = dir.path() / "dışarı";
    fs::create_directories(base / "taramalar" / "1");
    fs::create_directories(outside / "iş");
    fs::create_directory_symlink(outside, base / "talepler");
    fs::create_directory_symlink(outside / "iş", base / "taramalar" / "2");
    fs::create_directory_symlink(base / "taramalar", base / "bağ");
    write_file(base / "dosya", "x");
    // A data folder reached through a link of the user's own is no refusal.
    fs::create_directory_symlink(base, dir.path() / "kısayol");
    const struct {
        std::string name;
        fs::path base;
        fs::path folder;
        int error;
    } cases[] = {
        {"the base itself", base, base, 0},
        {"real folders", base, base / "taramalar" / "1", 0},
        {"a missing folder", base, base / "taramalar" / "3", 0},
        {"a missing folder below a missing one", base, base / "sablon-araci" / "a", 0},
        {"a link in the last place", base, base / "talepler", ELOOP},
        {"a link in the last place below a real folder", base, base / "taramalar" / "2", ELOOP},
        {"a link on the way", base, base / "bağ" / "1", ELOOP},
        {"a file in a folder's place", base, base / "dosya" / "x", ENOTDIR},
        {"a base reached through a link", dir.path() / "kısayol", dir.path() / "kısayol" / "taramalar" / "1", 0},
        {"a folder not below the base", base, outside / "iş", EINVAL},
    };
    for (const auto& c : cases) EXPECT_EQ(check_folders_beneath(c.base, c.folder), c.error) << c.name;

    EXPECT_EQ(create_private_folders_beneath(base, base / "sablon-araci" / "a"), 0);
    EXPECT_TRUE(fs::is_directory(base / "sablon-araci" / "a"));
    EXPECT_EQ(fs::status(base / "sablon-araci").permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(create_private_folders_beneath(base, base / "talepler" / "yeni"), ELOOP);
    EXPECT_EQ(create_private_folders_beneath(base, base / "bağ" / "yeni"), ELOOP);
    EXPECT_FALSE(fs::exists(outside / "yeni"));
    EXPECT_FALSE(fs::exists(base / "taramalar" / "yeni"));
}

TEST(PathInside, ComparesCanonicalPathsByWholeComponents) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    const fs::path job = root / "123";
    fs::create_directories(job);
    fs::create_directories(root / "1234");
    fs::create_directories(dir.path() / "dis");
    fs::create_symlink(dir.path() / "dis", job / "kacis");
    fs::create_symlink(job, dir.path() / "kisayol");
    const std::string r = root.string();
    const struct { std::string path; bool inside; } cases[] = {
        {r + "/123/sayfa-001.jpg", true},
        {r + "/123", true},
        {r + "/123/", true},
        {r + "/123/alt/sayfa-001.jpg", true},
        {r + "///123//./sayfa-001.jpg", true},
        {r + "/123/alt/../sayfa-001.jpg", true},
        {(dir.path() / "kisayol" / "sayfa-001.jpg").string(), true},  // a link that leads into the folder
        {r + "/1234/sayfa-001.jpg", false},
        {r + "/12/sayfa-001.jpg", false},
        {r + "/sayfa-001.jpg", false},
        {r + "/123/../1234/sayfa-001.jpg", false},
        {r + "/123/yok/../../1234/x.jpg", false},
        {r + "/123/kacis/sayfa-001.jpg", false},
        {r + "/123\\sayfa-001.jpg", false},
        {"/", false},
        {"", false},
        {"sayfa-001.jpg", false},
    };
    for (const auto& c : cases) EXPECT_EQ(path_inside(job, c.path), c.inside) << c.path;
}

}  // namespace
}  // namespace kavrin
