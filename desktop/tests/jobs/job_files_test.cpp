/*
 * Checks the naming rules for a job's files. It covers which ids are accepted, how page numbers
 * become record, image and review-image names, how a stored page path is moved into the current
 * job folder, and which file names count as numbered page images and in what order a folder lists
 * them. Each test runs a table of cases through one free function and puts the failing input in
 * its message.
 */
#include "jobs/job_files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "test_files.hpp"

namespace kavrin::jobs {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_file;

// Only plain ASCII digits pass. Signs, surrounding spaces, letters, separators, non-ASCII digits
// and the empty id fail, and leading zeros stay valid.
TEST(JobId, AcceptsOnlyNonEmptyAsciiDigits) {
    const struct { const char* id; bool valid; } cases[] = {
        {"0012", true},
        {"1741170420123", true},
        {"", false},
        {"12a", false},
        {"-5", false},
        {"+5", false},
        {" 12", false},
        {"12 ", false},
        {"\xd9\xa1\xd9\xa2", false},  // Arabic-Indic digits one and two
        {"1/2", false},
        {"..", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_job_id(c.id), c.valid) << '"' << c.id << '"';
}

// Numbers under 1000 are zero-padded to three digits, and 1234 is written in full, so three digits
// is a minimum width, not a cut.
TEST(PageFiles, PadPageNumbersToThreeDigits) {
    const struct { std::uint64_t page; const char* record; const char* image; const char* control; } cases[] = {
        {7, "sayfa-007.json", "sayfa-007.jpg", "sayfa-007-kontrol.jpg"},
        {0, "sayfa-000.json", "sayfa-000.jpg", "sayfa-000-kontrol.jpg"},
        {10, "sayfa-010.json", "sayfa-010.jpg", "sayfa-010-kontrol.jpg"},
        {999, "sayfa-999.json", "sayfa-999.jpg", "sayfa-999-kontrol.jpg"},
        {1234, "sayfa-1234.json", "sayfa-1234.jpg", "sayfa-1234-kontrol.jpg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page_record_name(c.page), c.record);
        EXPECT_EQ(page_image_name(c.page), c.image);
        EXPECT_EQ(control_image_name(c.page), c.control);
    }
}

// A record's paths after its data folder was copied or moved: a file
// directly in the job folder stays as stored, any other is the file of its
// name in the job folder; what names no file is never made one.
TEST(PageFiles, LieInTheJobFolderWhereverTheRecordSaysTheyWere) {
    const fs::path job = "/ev/yeni/veri/taramalar/1741170420123";
    // A stored path that matches a file in the job folder only after lexical normalisation is
    // returned as stored, with its doubled slash and dot. A path with backslashes, a relative name
    // or a '..' that leads into another job is rebuilt from its last component.
    const struct { const char* stored; const char* now; } cases[] = {
        {"/ev/yeni/veri/taramalar/1741170420123/sayfa-001.jpg", "/ev/yeni/veri/taramalar/1741170420123/sayfa-001.jpg"},
        {"/ev/yeni/veri//taramalar/./1741170420123/sayfa-001.jpg", "/ev/yeni/veri//taramalar/./1741170420123/sayfa-001.jpg"},
        {"/home/eski/.local/share/com.tellan.kavrin/taramalar/1741170420123/sayfa-001.jpg",
         "/ev/yeni/veri/taramalar/1741170420123/sayfa-001.jpg"},
        {"/home/eski/taramalar/1741170420123/sayfa-002-kontrol.jpg",
         "/ev/yeni/veri/taramalar/1741170420123/sayfa-002-kontrol.jpg"},
        // Another job's folder, a folder inside the job's, a path made relative.
        {"/ev/yeni/veri/taramalar/1741170420999/sayfa-001.jpg", "/ev/yeni/veri/taramalar/1741170420123/sayfa-001.jpg"},
        {"/ev/yeni/veri/taramalar/1741170420123/eski/sayfa-001.jpg",
         "/ev/yeni/veri/taramalar/1741170420123/sayfa-001.jpg"},
        {"sayfa-001.jpg", "/ev/yeni/veri/taramalar/1741170420123/sayfa-001.jpg"},
        {R"(C:\Users\ogretmen\AppData\Local\com.tellan.kavrin\taramalar\1741170420123\sayfa-001.jpg)",
         "/ev/yeni/veri/taramalar/1741170420123/sayfa-001.jpg"},
        {"/ev/yeni/veri/taramalar/1741170420123/../1741170420999/sayfa-001.jpg",
         "/ev/yeni/veri/taramalar/1741170420123/sayfa-001.jpg"},
        // Not a file's name: nothing is made of it.
        {"", ""},
        {"/eski/taramalar/1741170420123/", "/eski/taramalar/1741170420123/"},
        {"/eski/taramalar/1741170420123/..", "/eski/taramalar/1741170420123/.."},
        {"/eski/taramalar/1741170420123/.", "/eski/taramalar/1741170420123/."},
        {"..", ".."},
    };
    // The stored text is quoted in the failure message so that an empty or dot-only input can be
    // seen.
    for (const auto& c : cases) EXPECT_EQ(page_file_in_job(job, c.stored), c.now) << '"' << c.stored << '"';
}

TEST(PageImages, RecogniseOnlyNumberedJpgNames) {
    // One leading plus and any number of leading zeros are accepted, up to the uint64 maximum. One
    // past it (…616) fails rather than wrapping. Only the exact lowercase 'sayfa-' prefix with a
    // '.jpg' suffix counts.
    const struct { const char* name; std::optional<std::uint64_t> page; } cases[] = {
        {"sayfa-001.jpg", 1},
        {"sayfa-1.jpg", 1},
        {"sayfa-10.jpg", 10},
        {"sayfa-+3.jpg", 3},
        {"sayfa-18446744073709551615.jpg", std::numeric_limits<std::uint64_t>::max()},
        {"sayfa-18446744073709551616.jpg", std::nullopt},
        {"sayfa-001-kontrol.jpg", std::nullopt},
        {"sayfa-001.json", std::nullopt},
        {"sayfa-.jpg", std::nullopt},
        {"sayfa-+.jpg", std::nullopt},
        {"sayfa-++3.jpg", std::nullopt},
        {"sayfa--3.jpg", std::nullopt},
        {"sayfa-x.jpg", std::nullopt},
        {"sayfa- 3.jpg", std::nullopt},
        {"sayfa-002.JPG", std::nullopt},
        {"Sayfa-002.jpg", std::nullopt},
        {"sayfa-002.jpeg", std::nullopt},
        {"islem.json", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(page_image_number(c.name), c.page) << c.name;
}

TEST(PageImages, ListsNumberedImagesInPageOrder) {
    TempDir dir;
    for (const char* name : {"sayfa-001.jpg", "sayfa-001-kontrol.jpg", "sayfa-001.json", "sayfa-.jpg", "sayfa-x.jpg",
                             "sayfa-002.JPG", "sayfa-+3.jpg", "sayfa-10.jpg", "sayfa-1.jpg", "islem.json"})
        write_file(dir.path() / name, "x");
    // Only the name is matched, so a folder called sayfa-5.jpg is listed as page 5.
    fs::create_directories(dir.path() / "sayfa-5.jpg");  // listed by name, as a folder entry
    std::vector<std::pair<std::uint64_t, std::string>> listed;
    for (const auto& [page, path] : list_page_images(dir.path())) listed.emplace_back(page, path.filename().string());
    // Equal numbers do not collapse: sayfa-001.jpg and sayfa-1.jpg both give page 1 and both are
    // listed, sayfa-001.jpg first.
    EXPECT_EQ(listed, (std::vector<std::pair<std::uint64_t, std::string>>{
                          {1, "sayfa-001.jpg"}, {1, "sayfa-1.jpg"}, {3, "sayfa-+3.jpg"}, {5, "sayfa-5.jpg"}, {10, "sayfa-10.jpg"}}));
    // A missing folder and a path that is a file both give an empty list, not an error.
    EXPECT_TRUE(list_page_images(dir.path() / "yok").empty());
    EXPECT_TRUE(list_page_images(dir.path() / "sayfa-001.jpg").empty());
}

}  // namespace
}  // namespace kavrin::jobs
