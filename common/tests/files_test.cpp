#include "common/files.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "test_files.hpp"

namespace kavrin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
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
    EXPECT_EQ(system_error_text(kNotRegularFile), "düzenli bir dosya değil");
    EXPECT_EQ(system_error_text(EFBIG), "dosya çok büyük");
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
