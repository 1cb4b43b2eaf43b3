// The job commands: rename, delete, delete pages, save a page, read a page
// again, open a job.

#include "jobs/job_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "jobs/job_files.hpp"
#include "jobs/page_measures.hpp"
#include "test_files.hpp"
#include "test_records.hpp"

namespace kavrin::jobs {
namespace {

namespace fs = std::filesystem;
using omr::CellStatus;
using test::cell;
using test::read_file;
using test::TempDir;
using test::write_file;

json::Value parsed(const std::string& text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value) << text;
    return value ? *value : json::Value{};
}

// A job in a temporary jobs root with pages 1 to `pages`, each with its three files.
struct JobFixture {
    TempDir dir;
    // Milliseconds the store's clock reports, read afresh on every call; tests add to it to move
    // time forward. The summaries give updated_at in whole seconds, so 1741170420123 plus 60'000
    // reads as 1741170480.
    std::int64_t millis = 1741170420123;
    // The clock lambda captures `this`, so a JobFixture must stay where it was built. A copy or
    // move would leave the copied store reading the millis of the old object.
    JobStore store{dir.path() / "taramalar", system_file_ops(),
                   [this] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(millis)); }};
    std::string id;
    // Tells delete_job and delete_pages whether a scanning session is running. rename_job and
    // save_page are never passed it.
    std::atomic<bool> scanning{false};

    // Builds a job named "Deneme" with pages 1 to `pages`. Each page gets its image and control
    // image on disk before its record, which has form "f" and one Multi cell, is stored. With 0
    // pages the job has only its job file.
    explicit JobFixture(std::uint64_t pages = 3) {
        auto meta = store.create_job(std::string("Deneme"));
        EXPECT_TRUE(meta);
        id = meta->id;
        for (std::uint64_t page = 1; page <= pages; ++page) {
            write_file(folder() / page_image_name(page), "jpg");
            write_file(folder() / control_image_name(page), "kontrol");
            EXPECT_TRUE(store.store_page(id, test::stored_page(id, page, image(page), "f", {cell(0, CellStatus::Multi)})));
        }
    }
    // The job's folder is the store root joined with the job id; every page file path below is
    // built from it.
    fs::path folder() const { return store.root() / id; }
    fs::path image(std::uint64_t page) const { return folder() / page_image_name(page); }
};

// Each case runs on a fresh one-page job, so a refused rename can be checked against the untouched
// creation name "Deneme".
TEST(RenameJob, TrimsCutsAndRefusesEmptyNames) {
    std::string long_name;
    // 130 copies of a multi-byte character. The expected cut keeps 120 characters, measured as 120
    // times the byte size of one, so a cut counted in bytes would fail the case.
    for (int i = 0; i < 130; ++i) long_name += "İ";
    const struct {
        const char* what;
        std::string name;
        std::string stored;  // empty: refused with kEmptyJobName
    } cases[] = {
        {"spaces around", "  Yeni ad\t", "Yeni ad"},
        {"130 characters", long_name, long_name.substr(0, 120 * std::string("İ").size())},
        {"white space only", " \xe3\x80\x80 ", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        JobFixture job(1);
        // Moves the clock one minute past creation so the rename's updated_at can be told apart:
        // 1741170420123 ms plus 60'000 gives 1741170480 s.
        job.millis += 60'000;
        job.scanning = true;  // renaming is allowed during a session
        auto reply = rename_job(job.store, job.id, c.name);
        // Refused cases must leave the stored name as created; the reply carries kEmptyJobName.
        if (c.stored.empty()) {
            ASSERT_FALSE(reply) << c.what;
            EXPECT_EQ(reply.error().message(), kEmptyJobName) << c.what;
            EXPECT_EQ(job.store.load(job.id)->name, "Deneme") << c.what;
            continue;
        }
        // ASSERT leaves the whole test on failure, so later cases are not run once one rename
        // fails.
        ASSERT_TRUE(reply) << c.what << ": " << reply.error().message();
        const json::Value summary = parsed(reply->to_json());
        EXPECT_EQ(summary.find("name")->text, c.stored) << c.what;
        // Numbers in the parsed summary are compared through their text, so updated_at is matched
        // as the string of whole seconds.
        EXPECT_EQ(summary.find("updated_at")->text, "1741170480") << c.what;
        EXPECT_EQ(job.store.load(job.id)->name, c.stored) << c.what;
        EXPECT_EQ(job.store.load(job.id)->updated_at, 1741170480) << c.what;
    }
}

// "1x" is not all digits and is refused as an id before any lookup. "42" is a well-formed id with
// no folder and gives kJobNotFound.
TEST(RenameJob, PassesOnTheStoreErrorsAndCarriesTheKey) {
    JobFixture job(1);
    EXPECT_EQ(rename_job(job.store, "1x", "a").error().message(), kInvalidJobId);
    EXPECT_EQ(rename_job(job.store, "42", "a").error().message(), kJobNotFound);
    // An answer key file beside the job makes the renamed job's summary report has_key, and its
    // summary's students count shows up under evaluation.
    write_file(job.folder() / "anahtar.json", R"({"summary":{"students":1}})");
    const json::Value summary = parsed(rename_job(job.store, job.id, "b")->to_json());
    EXPECT_TRUE(summary.find("has_key")->boolean);
    EXPECT_EQ(summary.find("evaluation")->find("students")->text, "1");
}

// The refusal under a session must leave the job file on disk. After the session ends, a malformed
// id is still refused before the real delete.
TEST(DeleteJob, RefusedWhileScanningElseRemovesTheFolder) {
    JobFixture job(2);
    job.scanning = true;
    auto refused = delete_job(job.store, job.scanning, job.id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), kJobDeleteWhileScanning);
    EXPECT_TRUE(fs::exists(job.folder() / "islem.json"));

    job.scanning = false;
    EXPECT_EQ(delete_job(job.store, job.scanning, "a1").error().message(), kInvalidJobId);
    EXPECT_TRUE(delete_job(job.store, job.scanning, job.id));
    EXPECT_FALSE(fs::exists(job.folder()));
    EXPECT_TRUE(delete_job(job.store, job.scanning, job.id));  // already gone
}

// A delete asked before a session started runs before that session takes its
// job; one asked under a session that has ended since is not refused either.
TEST(DeleteJob, RefusedOnlyUnderASessionThatRanWhenItWasAsked) {
    // Each case is whether a session ran when the delete was asked, whether one runs now, and
    // whether the delete is refused. Only the first case, a session both then and now, refuses.
    const struct {
        bool when_asked, now, refused;
    } cases[] = {{true, true, true}, {false, true, false}, {true, false, false}, {false, false, false}};
    for (const auto& c : cases) {
        JobFixture job(2);
        job.scanning = c.now;
        // Both commands run on the same job in turn. When the pages delete goes through, the job
        // delete follows and removes the folder; when refused, both are refused and the folder
        // stays.
        const Result<JobSummary> pages = delete_pages(job.store, job.scanning, job.id, {1}, c.when_asked);
        const Status whole = delete_job(job.store, job.scanning, job.id, c.when_asked);
        EXPECT_EQ(!pages, c.refused) << c.when_asked << c.now;
        EXPECT_EQ(!whole, c.refused) << c.when_asked << c.now;
        EXPECT_EQ(fs::exists(job.folder()), c.refused) << c.when_asked << c.now;
    }
}

// Duplicates count once, an empty list or an unknown page number is no error, and deleting every
// page, in any order, empties the map but keeps the job.
TEST(DeletePages, RemovesEntriesAndTheirFiles) {
    const struct {
        const char* what;
        std::vector<std::uint64_t> pages;
        std::vector<std::uint64_t> left;
    } cases[] = {
        {"one page", {2}, {1, 3}},
        {"listed twice", {2, 2}, {1, 3}},
        {"none", {}, {1, 2, 3}},
        {"a page not in the map", {9}, {1, 2, 3}},
        {"every page", {3, 1, 2}, {}},
    };
    for (const auto& c : cases) {
        JobFixture job(3);
        // Files of a page without brief stay on disk.
        write_file(job.folder() / "sayfa-009.jpg", "jpg");
        // Page 9 has no brief in the job's map, so its image and record must survive every delete
        // below.
        write_file(job.folder() / "sayfa-009.json", "{}");
        // Two minutes past creation: 1741170420123 plus 120'000 ms gives the expected updated_at
        // of 1741170540.
        job.millis += 120'000;
        auto reply = delete_pages(job.store, job.scanning, job.id, c.pages);
        ASSERT_TRUE(reply) << c.what << ": " << reply.error().message();
        const json::Value summary = parsed(reply->to_json());
        // The summary's page count is the number of briefs left after the delete.
        EXPECT_EQ(summary.find("pages")->text, std::to_string(c.left.size())) << c.what;
        EXPECT_EQ(summary.find("updated_at")->text, "1741170540") << c.what;
        auto meta = job.store.load(job.id);
        ASSERT_TRUE(meta) << c.what;
        std::vector<std::uint64_t> left;
        // The map's keys are expected in ascending page order, whatever order the delete list had.
        for (const auto& entry : meta->pages) left.push_back(entry.first);
        EXPECT_EQ(left, c.left) << c.what;
        // For each of pages 1 to 3, the record, page image and control image must all exist
        // exactly when the page is kept.
        for (std::uint64_t page = 1; page <= 3; ++page) {
            const bool kept = std::find(c.left.begin(), c.left.end(), page) != c.left.end();
            EXPECT_EQ(fs::exists(job.folder() / page_record_name(page)), kept) << c.what << page;
            EXPECT_EQ(fs::exists(job.folder() / page_image_name(page)), kept) << c.what << page;
            EXPECT_EQ(fs::exists(job.folder() / control_image_name(page)), kept) << c.what << page;
        }
        EXPECT_TRUE(fs::exists(job.folder() / "sayfa-009.jpg")) << c.what;
        EXPECT_TRUE(fs::exists(job.folder() / "sayfa-009.json")) << c.what;
        // The job file stays even when the "every page" case empties the map.
        EXPECT_TRUE(fs::exists(job.folder() / "islem.json")) << c.what;
    }
}

// Each refusal is checked, then the job file's bytes and the first page image are compared with
// the state before any call.
TEST(DeletePages, RefusalsChangeNothing) {
    JobFixture job(2);
    const std::string before = read_file(job.folder() / "islem.json");
    job.scanning = true;
    EXPECT_EQ(delete_pages(job.store, job.scanning, job.id, {1}).error().message(), kPageDeleteWhileScanning);
    job.scanning = false;
    // An empty id is refused as invalid, not looked up.
    EXPECT_EQ(delete_pages(job.store, job.scanning, "", {1}).error().message(), kInvalidJobId);
    EXPECT_EQ(delete_pages(job.store, job.scanning, "5", {1}).error().message(), kJobNotFound);
    EXPECT_EQ(read_file(job.folder() / "islem.json"), before);
    EXPECT_TRUE(fs::exists(job.image(1)));
}

// Saving is allowed during a session. The file must be the record's own JSON, and the page's brief
// is rebuilt from it.
TEST(SavePage, StoresTheCorrectedRecordAsItCame) {
    JobFixture job(2);
    job.scanning = true;  // allowed during a session
    StoredPage page = test::stored_page(job.id, 2, job.image(2), "g",
                                        {cell(0, CellStatus::Ok, "C"), cell(1, CellStatus::Doubtful)});
    // Edited keys travel inside the record, so they must appear in the stored file unchanged.
    page.edited = {"cevap:0", "ad:3"};
    EXPECT_TRUE(save_page(job.store, page));
    EXPECT_EQ(read_file(job.folder() / "sayfa-002.json"), page.to_json());
    // With one Ok and one Doubtful cell the brief holds form "g", true and 1. The reread test
    // below gets 2 from a Doubtful and a Multi cell.
    EXPECT_EQ(job.store.load(job.id)->pages.at(2), (PageBrief{"g", true, 1}));
}

// A correction made on a row of a page list without measures: the page file
// keeps its scores and regions byte for byte, and takes the correction.
TEST(SavePage, ARecordWithoutMeasuresKeepsThoseOfThePageFile) {
    JobFixture job(1);
    StoredPage whole = test::stored_page(job.id, 1, job.image(1), "f",
                                         {cell(0, CellStatus::Multi), cell(1, CellStatus::Doubtful, "B")});
    // Scores and region with many digits, so a file rewritten from parsed floats rather than kept
    // byte for byte would show in the substring checks below.
    whole.result.sheet->fields[0].cells[0].scores = {201.75f, -1.5f, 188.0f, 0.1f, -2.25f};
    whole.result.sheet->fields[0].cells[0].region = std::array<float, 4>{438.00003f, 238.4572f, 474.33334f, 1275.7905f};
    whole.result.sheet->fields[0].cells[1].region = std::array<float, 4>{1.0f, 2.0f, 3.0f, 4.0f};
    ASSERT_TRUE(save_page(job.store, whole));
    // Snapshot of the file written from the full record, for checking that its measure bytes are
    // still there after the correction.
    const std::string before = read_file(job.folder() / "sayfa-001.json");

    // The correction arrives as a record without measures, the form the page list without measures
    // has it in.
    StoredPage corrected = test::without_measures(whole);
    corrected.result.sheet->fields[0].cells[0].value = "C";
    corrected.result.sheet->fields[0].cells[0].status = CellStatus::Ok;
    corrected.edited = {"cevap:0"};
    ASSERT_TRUE(save_page(job.store, corrected));

    // The expected file is the full record with only the correction applied, serialized as a
    // whole.
    StoredPage expected = whole;
    expected.result.sheet->fields[0].cells[0].value = "C";
    expected.result.sheet->fields[0].cells[0].status = CellStatus::Ok;
    expected.edited = {"cevap:0"};
    const std::string after = read_file(job.folder() / "sayfa-001.json");
    EXPECT_EQ(after, expected.to_json());
    // The measures' own bytes are those the file had.
    for (const char* measures : {R"("scores":[201.75,-1.5,188.0,0.1,-2.25],"region":[438.00003,238.4572,474.33334,1275.7905])",
                                 R"("scores":[12.0,0.5],"region":[1.0,2.0,3.0,4.0])"}) {
        // The measure text of both cells is found in the file before and after, so the corrected
        // save kept those bytes.
        EXPECT_NE(before.find(measures), std::string::npos) << measures;
        EXPECT_NE(after.find(measures), std::string::npos) << measures;
    }
}

// A page file that cannot be read has no measures to keep: the record is stored as it came.
TEST(SavePage, AnUnreadablePageFileIsReplacedAsBefore) {
    // A record file holding just "{" cannot be parsed, so there are no measures to merge.
    JobFixture job(1);
    write_file(job.folder() / "sayfa-001.json", "{");
    const StoredPage light = test::without_measures(test::stored_page(job.id, 1, job.image(1), "f", {cell(0, CellStatus::Ok, "A")}));
    ASSERT_TRUE(save_page(job.store, light));
    EXPECT_EQ(read_file(job.folder() / "sayfa-001.json"), light.to_json());
}

TEST(SavePage, RefusesPathsOutsideTheJobFolder) {
    JobFixture job(1);
    // A second fixture gives a real job folder under another temporary root, for the "another
    // job's folder" case.
    JobFixture other(1);
    const fs::path root = job.store.root();
    const fs::path outside = job.dir.path() / "outside";
    fs::create_directories(outside);
    // A link inside the job folder pointing outside it. A path through it must be refused even
    // though it reads as lying inside.
    fs::create_symlink(outside, job.folder() / "link");
    const struct {
        const char* what;
        std::string session;
        std::string image;
        std::string error;  // empty: stored
    } cases[] = {
        {"inside", job.id, job.image(1).string(), ""},
        {"not yet existing file inside", job.id, (job.folder() / "sayfa-050.jpg").string(), ""},
        {"repeated separators and dots", job.id, root.string() + "//" + job.id + "/./sayfa-001.jpg", ""},
        {"id with a letter", job.id + "a", job.image(1).string(), std::string(kInvalidJobId)},
        {"another job's folder", job.id, other.image(1).string(), std::string(kBadImagePath)},
        {"sibling sharing the prefix", job.id, root.string() + "/" + job.id + "0/sayfa-001.jpg", std::string(kBadImagePath)},
        {"climbing out", job.id, (job.folder() / ".." / "x" / "sayfa-001.jpg").string(), std::string(kBadImagePath)},
        {"climbing out through a missing folder", job.id,
         (job.folder() / "yok" / ".." / ".." / "sayfa-001.jpg").string(), std::string(kBadImagePath)},
        {"through a link out of the folder", job.id, (job.folder() / "link" / "sayfa-001.jpg").string(),
         std::string(kBadImagePath)},
        {"backslash is a name character here", job.id, root.string() + "/" + job.id + "\\sayfa-001.jpg",
         std::string(kBadImagePath)},
        {"letter case counts", job.id, root.parent_path().string() + "/TARAMALAR/" + job.id + "/sayfa-001.jpg",
         std::string(kBadImagePath)},
        {"relative path", job.id, "sayfa-001.jpg", std::string(kBadImagePath)},
        {"empty path", job.id, "", std::string(kBadImagePath)},
    };
    // Accepted cases rewrite page 1's record, so each case takes its own snapshot before saving.
    for (const auto& c : cases) {
        const std::string before = read_file(job.folder() / "sayfa-001.json");
        StoredPage page = test::stored_page(c.session, 1, c.image, nullptr);
        // The image path checked against the job folder is the one in result.image, set to the
        // case's path here.
        page.result.image = c.image;
        auto reply = save_page(job.store, page);
        if (c.error.empty()) {
            EXPECT_TRUE(reply) << c.what << ": " << reply.error().message();
            EXPECT_EQ(read_file(job.folder() / "sayfa-001.json"), page.to_json()) << c.what;
            continue;
        }
        ASSERT_FALSE(reply) << c.what;
        EXPECT_EQ(reply.error().message(), c.error) << c.what;
        EXPECT_EQ(read_file(job.folder() / "sayfa-001.json"), before) << c.what;
        // No record may have been written through the link into the outside folder.
        EXPECT_FALSE(fs::exists(outside / "sayfa-001.json"));
    }
}

// The page is first saved with an edit so the test can show the new reading drops it. Rereading is
// allowed during a session.
TEST(RereadPage, StoresAndRepliesTheNewResult) {
    JobFixture job(2);
    StoredPage corrected = test::stored_page(job.id, 2, job.image(2), "f");
    corrected.edited = {"cevap:0"};
    // Saving the corrected page first means the stored record has edits that the reread must
    // clear.
    ASSERT_TRUE(save_page(job.store, corrected));
    job.scanning = true;  // allowed during a session

    // What the fake reader was called with, to check the arguments reread_page passes on.
    struct Call {
        std::optional<std::string> form;
        fs::path image;
        std::string id;
        std::uint64_t page = 0;
    } seen;
    // Returns a confident reading of the asked form with a Doubtful and a Multi cell, and echoes
    // the id, page and image it was given.
    const ReadStoredPage fake = [&](const forms::FormRegistryHandle&, const std::optional<std::string>& form,
                                    const fs::path& image, const std::string& id, std::uint64_t page) {
        seen = {form, image, id, page};
        PageResult result;
        result.session = id;
        result.page = page;
        result.image = image.string();
        result.form = form;
        result.form_confident = true;
        result.sheet = test::sheet_with({cell(0, CellStatus::Doubtful), cell(1, CellStatus::Multi)});
        return result;
    };
    // Passes a null form registry, which the fake ignores, and asks for form "kavrin-120" on page
    // 2.
    auto reply = reread_page(job.store, nullptr, fake, job.id, 2, job.image(2).string(), "kavrin-120");
    ASSERT_TRUE(reply) << reply.error().message();
    EXPECT_EQ(seen.form, std::optional<std::string>("kavrin-120"));
    EXPECT_EQ(seen.image, job.image(2));
    EXPECT_EQ(seen.id, job.id);
    EXPECT_EQ(seen.page, 2u);
    auto stored = StoredPage::from_json(read_file(job.folder() / "sayfa-002.json"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->edited.empty());  // the corrections are gone with the new reading
    // The reply is the same page result that was written to the record file.
    EXPECT_EQ(reply->to_json(), stored->result.to_json());
    // The brief now comes from the new reading: its form, true and 2.
    EXPECT_EQ(job.store.load(job.id)->pages.at(2), (PageBrief{"kavrin-120", true, 2}));
}

// Each bad call must be refused before the reader runs, counted by `reads`.
TEST(RereadPage, ChecksBeforeReading) {
    JobFixture job(1);
    JobFixture other(1);
    int reads = 0;
    const ReadStoredPage counting = [&](const forms::FormRegistryHandle&, const std::optional<std::string>&,
                                        const fs::path&, const std::string&, std::uint64_t) {
        ++reads;
        return PageResult{};
    };
    // Rejected as an invalid id before the reader is reached.
    EXPECT_EQ(reread_page(job.store, nullptr, counting, "x1", 1, job.image(1).string(), "f").error().message(),
              kInvalidJobId);
    // A well-formed id, but the image lies in another job's folder, so it gives kBadImagePath.
    EXPECT_EQ(reread_page(job.store, nullptr, counting, job.id, 1, other.image(1).string(), "f").error().message(),
              kBadImagePath);
    EXPECT_EQ(reads, 0);
    // Without the page reading of the sessions the command is not available yet.
    EXPECT_FALSE(reread_page(job.store, nullptr, ReadStoredPage{}, job.id, 1, job.image(1).string(), "f"));
}

TEST(OpenJob, RepliesSummaryAndReadablePages) {
    // Four pages, of which only pages 1 and 4 stay readable after the changes below.
    JobFixture job(4);
    StoredPage edited = test::stored_page(job.id, 4, job.image(4), "f");
    edited.edited = {"cevap:0", "ad:12"};
    ASSERT_TRUE(save_page(job.store, edited));
    fs::remove(job.folder() / "sayfa-002.json");  // missing: left out in silence
    write_file(job.folder() / "sayfa-003.json", R"({"session":"1","page":3.0})");  // corrupt
    write_file(job.folder() / "sayfa-099.json", test::stored_page(job.id, 99, "x", nullptr).to_json());  // not in the map

    // Unreadable records each write one line to this stream, prefixed with the job id; a missing
    // record writes nothing.
    std::ostringstream diagnostics;
    auto reply = open_job(job.store, job.id, diagnostics);
    ASSERT_TRUE(reply) << reply.error().message();
    // The summary counts every brief in the map, including the two pages left out of the list.
    EXPECT_EQ(reply->job.pages, 4u);  // the summary counts every brief
    // Only pages 1 and 4 remain, in page order.
    ASSERT_EQ(reply->pages.size(), 2u);
    EXPECT_EQ(reply->pages[0].to_json(), StoredPage::from_json(read_file(job.folder() / "sayfa-001.json"))->to_json());
    EXPECT_EQ(reply->pages[1].edited, (std::vector<std::string>{"cevap:0", "ad:12"}));
    // The single diagnostic is page 3's parse error, where a float page number fails the unsigned
    // field; the missing page 2 and page 99 add none.
    EXPECT_EQ(diagnostics.str(), job.id + ": kağıt okunamadı: invalid type: floating point `3.0`, expected u64 at line 1 column 25\n");
}

// A job large enough to be read in shares side by side: the pages still come
// in page order, and the unreadable ones in every share are left out and said.
TEST(OpenJob, ALargeJobComesInPageOrderWhateverItsShares) {
    // 230 pages, so the records are read in several shares.
    constexpr std::uint64_t kPages = 230;
    JobFixture job(kPages);
    // Corrupt records at the start, middle and end, so more than one share meets an unreadable
    // file.
    const std::vector<std::uint64_t> corrupt = {3, 101, 229};
    const std::vector<std::uint64_t> missing = {60, 170};
    for (const std::uint64_t page : corrupt) write_file(job.folder() / page_record_name(page), "{");
    for (const std::uint64_t page : missing) fs::remove(job.folder() / page_record_name(page));

    std::ostringstream diagnostics;
    auto reply = open_job(job.store, job.id, diagnostics);
    ASSERT_TRUE(reply) << reply.error().message();
    std::vector<std::uint64_t> expected;
    // Expected pages are 1 to 230 in ascending order minus the three corrupt and two missing ones.
    for (std::uint64_t page = 1; page <= kPages; ++page)
        if (std::count(corrupt.begin(), corrupt.end(), page) + std::count(missing.begin(), missing.end(), page) == 0)
            expected.push_back(page);
    std::vector<std::uint64_t> got;
    for (const StoredPage& page : reply->pages) got.push_back(page.result.page);
    EXPECT_EQ(got, expected);
    const std::string lines = diagnostics.str();
    // One diagnostic line per corrupt record, three in all; the two missing records say nothing.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), static_cast<std::ptrdiff_t>(corrupt.size())) << lines;
}

// The page list without measures does not keep them, yet checks them as
// strictly: a page whose measures do not read is left out and said as when
// the job is opened whole.
TEST(OpenJob, WithoutMeasuresLeavesOutAndSaysTheSamePages) {
    // Each pair is a text found in a stored record and what replaces it. The replacements give
    // null scores, a string score, a score outside float range, removed scores, a three-number
    // region and a string in a region.
    const struct { std::string_view stored; std::string_view written; } broken[] = {
        {R"("scores":[12.0,0.5])", R"("scores":null)"},
        {R"("scores":[12.0,0.5])", R"("scores":[12.0,"0.5"])"},
        {R"("scores":[12.0,0.5])", R"("scores":[12.0,1e39])"},
        {R"("scores":[12.0,0.5],)", ""},
        {R"("region":null)", R"("region":[1.0,2.0,3.0])"},
        {R"("region":null)", R"("region":[1.0,2.0,3.0,"4"])"},
    };
    // Page 1 stays intact and pages 2 to 7 get one break each, so 1 + 6 = 7 pages.
    JobFixture job(1 + std::size(broken));
    for (std::size_t i = 0; i < std::size(broken); ++i) {
        const fs::path file = job.folder() / page_record_name(i + 2);
        std::string text = read_file(file);
        // The sought text must exist, or the break would not be applied and the case would test
        // nothing.
        const std::size_t at = text.find(broken[i].stored);
        ASSERT_NE(at, std::string::npos) << text;
        // std::string::replace returns the edited string, which is written straight back to the
        // record file.
        write_file(file, text.replace(at, broken[i].stored.size(), broken[i].written));
    }

    std::ostringstream whole_said;
    std::ostringstream light_said;
    const auto whole = open_job(job.store, job.id, whole_said);
    // The same job opened a second time without measures. It must leave out the same pages and
    // write the same lines as the full open.
    const auto light = open_job(job.store, job.id, light_said, omr::CellMeasures::Left);
    ASSERT_TRUE(whole) << whole.error().message();
    ASSERT_TRUE(light) << light.error().message();
    ASSERT_EQ(light->pages.size(), 1u);
    ASSERT_EQ(whole->pages.size(), 1u);
    // The page without measures equals the full page with its measures removed.
    EXPECT_EQ(light->pages[0], test::without_measures(whole->pages[0]));
    // The full page really has scores, so the comparison above is not between two pages that both
    // lack them.
    EXPECT_FALSE(whole->pages[0].result.sheet->fields[0].cells[0].scores.empty());
    const std::string lines = light_said.str();
    EXPECT_EQ(lines, whole_said.str());
    // Six lines, one per broken record.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), static_cast<std::ptrdiff_t>(std::size(broken))) << lines;
}

TEST(GetPage, GivesOnePageWholeOrSaysWhyNot) {
    JobFixture job(3);
    // Page 2's record does not parse and page 3's is gone. Page 99 has a record file but no brief.
    write_file(job.folder() / "sayfa-002.json", "{");
    fs::remove(job.folder() / "sayfa-003.json");
    write_file(job.folder() / "sayfa-099.json", test::stored_page(job.id, 99, job.image(99), "f").to_json());

    // A single page comes with its measures; its JSON matches the file's bytes.
    auto page = get_page(job.store, job.id, 1);
    ASSERT_TRUE(page) << page.error().message();
    EXPECT_EQ(page->to_json(), read_file(job.folder() / "sayfa-001.json"));
    EXPECT_EQ(page->result.sheet->fields[0].cells[0].scores, (std::vector<float>{12.0f, 0.5f}));

    // Unreadable records give kPageUnreadable followed by the reason. A page with no brief,
    // including page 0, gives kPageNotFound even when a file exists for it.
    const struct {
        const char* what;
        std::string id;
        std::uint64_t page;
        std::string error;
    } cases[] = {
        {"a file that does not parse", job.id, 2, std::string(kPageUnreadable) + "EOF while parsing an object at line 1 column 1"},
        {"a file that is gone", job.id, 3, std::string(kPageUnreadable) + "dosya ya da klasör yok"},
        {"a page the job does not hold", job.id, 99, std::string(kPageNotFound)},
        {"page zero", job.id, 0, std::string(kPageNotFound)},
        {"an unknown job", "404", 1, std::string(kJobNotFound)},
        {"an id that is no job id", "../x", 1, std::string(kInvalidJobId)},
    };
    for (const auto& c : cases) {
        auto refused = get_page(job.store, c.id, c.page);
        ASSERT_FALSE(refused) << c.what;
        EXPECT_EQ(refused.error().message(), c.error) << c.what;
    }
}

TEST(OpenJob, Refusals) {
    // A job with no pages, used for the empty list case below.
    JobFixture job(0);
    std::ostringstream diagnostics;
    // An empty id and one with a letter are refused as invalid; "404" is well formed but absent.
    const struct { const char* id; std::string error; } cases[] = {
        {"", std::string(kInvalidJobId)},
        {"12a", std::string(kInvalidJobId)},
        {"404", std::string(kJobNotFound)},
    };
    for (const auto& c : cases) EXPECT_EQ(open_job(job.store, c.id, diagnostics).error().message(), c.error) << c.id;
    // A job without pages opens with an empty list.
    EXPECT_EQ(open_job(job.store, job.id, diagnostics)->pages.size(), 0u);
    // A corrupt job file makes the open fail with the parser's message, which must begin with "EOF
    // while parsing".
    write_file(job.folder() / "islem.json", "{");
    EXPECT_EQ(open_job(job.store, job.id, diagnostics).error().message().rfind("EOF while parsing", 0), 0u);
    // Refusals and a failed job file write no diagnostics; only unreadable page records do.
    EXPECT_EQ(diagnostics.str(), "");
}

}  // namespace
}  // namespace kavrin::jobs
