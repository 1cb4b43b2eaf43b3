/*
 * Tests path_inside(job, path), which is true only when the path, with ".", "..", repeated slashes
 * and links resolved, is the job folder or lies under it. Folders are compared by whole
 * components, so "1234" is not under "123". Empty paths, relative paths and paths whose links lead
 * out are refused.
 */
#include "jobs/path_check.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace kavrin::jobs {
namespace {

namespace fs = std::filesystem;

TEST(PathInside, ComparesCanonicalPathsByWholeComponents) {
    test::TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    const fs::path job = root / "123";
    fs::create_directories(job);
    fs::create_directories(root / "1234");
    fs::create_directories(dir.path() / "dis");
    // "kacis" leads from inside the job to outside it, and "kisayol" leads from outside into the
    // job.
    fs::create_symlink(dir.path() / "dis", job / "kacis");
    fs::create_symlink(job, dir.path() / "kisayol");
    const std::string r = root.string();
    // Components such as "alt" and "yok" do not exist, so the check also covers paths that do not
    // exist yet.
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
}  // namespace kavrin::jobs
