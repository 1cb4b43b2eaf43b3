#include "recovery/orphan_walk.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "recovery_fixtures.hpp"

namespace kavrin::recovery {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

using PageList = std::vector<std::pair<std::uint64_t, std::string>>;

struct Entry {
    const char* name;
    bool folder;
    std::vector<const char*> files;  // inside a folder
    // Expected: recoverable with these (page, file name) pairs, in order; empty: passed over.
    PageList pages;
};

std::map<std::string, PageList> walk_all(const fs::path& root) {
    std::map<std::string, PageList> found;
    const jobs::JobStore store(root);
    OrphanWalk walk(store);
    EXPECT_TRUE(walk.listed());
    while (auto folder = walk.next_orphan_folder()) {
        PageList pages;
        for (const auto& [page, path] : folder->images) {
            EXPECT_EQ(path.parent_path(), root / folder->id);
            pages.emplace_back(page, path.filename().string());
        }
        EXPECT_FALSE(found.count(folder->id)) << folder->id;
        found[folder->id] = pages;
    }
    return found;
}

TEST(OrphanWalk, FindsScanFoldersWithoutJobFile) {
    const Entry entries[] = {
        {"1741154820123", true, {"sayfa-001.jpg", "sayfa-002.jpg"}, {{1, "sayfa-001.jpg"}, {2, "sayfa-002.jpg"}}},
        // Control images, page records and other files are no page images.
        {"1741154820124", true, {"sayfa-001-kontrol.jpg", "sayfa-001.json", "not.txt"}, {}},
        {"1741154820125", true, {}, {}},
        // A job file makes it a job, whatever its page map holds.
        {"1741154820126", true, {"islem.json", "sayfa-001.jpg", "sayfa-002.jpg"}, {}},
        {"12a", true, {"sayfa-001.jpg"}, {}},
        {"1234", false, {}, {}},
        // Numeric order, not name order.
        {"1741154820127", true, {"sayfa-010.jpg", "sayfa-2.jpg", "sayfa-1.jpg"},
         {{1, "sayfa-1.jpg"}, {2, "sayfa-2.jpg"}, {10, "sayfa-010.jpg"}}},
        // One number twice: by path, so the zero-padded name first.
        {"1741154820128", true, {"sayfa-1.jpg", "sayfa-001.jpg", "sayfa-001-kontrol.jpg"},
         {{1, "sayfa-001.jpg"}, {1, "sayfa-1.jpg"}}},
        // Gaps in the numbering are kept as they are.
        {"1741154820129", true, {"sayfa-003.jpg", "sayfa-007.jpg", "sayfa-007.json"},
         {{3, "sayfa-003.jpg"}, {7, "sayfa-007.jpg"}}},
    };
    TempDir dir;
    for (const Entry& entry : entries) {
        const fs::path path = dir.path() / entry.name;
        if (!entry.folder) {
            write_file(path, "bir dosya");
            continue;
        }
        fs::create_directory(path);
        for (const char* file : entry.files) write_file(path / file, "x");
    }
    // Only regular files are pages: a link, even to an image beside it, and a
    // named pipe are passed over; a folder reached through a link is no
    // scan folder.
    const fs::path planted = dir.path() / "1741154820131";
    fs::create_directory(planted);
    write_file(planted / "sayfa-001.jpg", "x");
    fs::create_symlink(planted / "sayfa-001.jpg", planted / "sayfa-002.jpg");
    ASSERT_EQ(::mkfifo((planted / "sayfa-003.jpg").c_str(), 0600), 0);
    fs::create_directory_symlink(planted, dir.path() / "1741154820132");
    // A job file that is a folder is still file information.
    fs::create_directories(dir.path() / "1741154820130" / "islem.json");
    write_file(dir.path() / "1741154820130" / "sayfa-001.jpg", "x");

    const auto found = walk_all(dir.path());
    std::map<std::string, PageList> expected;
    for (const Entry& entry : entries)
        if (!entry.pages.empty()) expected[entry.name] = entry.pages;
    expected["1741154820131"] = {{1, "sayfa-001.jpg"}};
    EXPECT_EQ(found, expected);
}

TEST(OrphanWalk, ARootThatCannotBeListedGivesNothing) {
    TempDir dir;
    write_file(dir.path() / "dosya", "x");
    for (const fs::path& root : {dir.path() / "yok", dir.path() / "dosya"}) {
        const jobs::JobStore store(root);
        OrphanWalk walk(store);
        EXPECT_FALSE(walk.listed()) << root;
        EXPECT_FALSE(walk.next_orphan_folder()) << root;
    }
    EXPECT_FALSE(fs::exists(dir.path() / "yok"));
}

}  // namespace
}  // namespace kavrin::recovery
