#include "recovery/recover_orphan_scans.hpp"

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "jobs/job_files.hpp"
#include "jobs/job_summary.hpp"
#include "recovery_fixtures.hpp"
#include "test_clocks.hpp"

namespace kavrin::recovery {
namespace {

namespace fs = std::filesystem;
using test::FailAt;
using test::FailingOps;
using test::file_names;
using test::read_file;
using test::RecordingReader;
using test::snapshot;
using test::TempDir;
using test::write_file;

// Where the test clock starts, in Unix seconds: a minute after the folders' time.
constexpr std::int64_t kClockStart = 1741154880;

using kavrin::test::SteppingWallClock;
using kavrin::test::wall_clock_at;

forms::FormRegistryHandle empty_registry(const fs::path& data_dir) {
    return std::make_shared<forms::FormRegistry>(data_dir / "formlar", std::vector<omr::FormPackage>{});
}

using Snapshot = std::map<std::string, std::string>;

// The entries of a snapshot that are `name` or lie inside it.
Snapshot subtree(const Snapshot& all, const std::string& name) {
    Snapshot part;
    for (const auto& [path, bytes] : all)
        if (path == name || path.rfind(name + "/", 0) == 0) part[path] = bytes;
    return part;
}

enum class Content { Page, Corrupt, Text };

struct File {
    const char* name;
    Content content;
};

void write_content(const fs::path& path, Content content) {
    switch (content) {
        case Content::Page: write_file(path, test::page_jpeg()); break;
        case Content::Corrupt: write_file(path, test::corrupt_image()); break;
        case Content::Text: write_file(path, "{\"eski\":true}"); break;
    }
}

struct FolderCase {
    const char* name;
    std::vector<File> files;
    // Expected: the page reads in order as (page, file name); none means the
    // folder is left exactly as it was.
    std::vector<std::pair<std::uint64_t, const char*>> reads;
    // Expected page map: page → read (has a read result).
    std::map<std::uint64_t, bool> pages;
    const char* job_name = "Tarama 05.03.2025 09:07";
    std::int64_t created_at = 1741154820;
};

const std::vector<FolderCase>& folder_cases() {
    static const std::vector<FolderCase> cases = {
        // Page images with and without old page records, a control image, a
        // stray file, gaps in the numbering, and one image that does not decode.
        {"1741154820123",
         {{"sayfa-001.jpg", Content::Page},
          {"sayfa-001.json", Content::Text},
          {"sayfa-001-kontrol.jpg", Content::Page},
          {"sayfa-003.jpg", Content::Page},
          {"sayfa-004.jpg", Content::Corrupt},
          {"sayfa-010.jpg", Content::Page},
          {"notlar.txt", Content::Text}},
         {{1, "sayfa-001.jpg"}, {3, "sayfa-003.jpg"}, {4, "sayfa-004.jpg"}, {10, "sayfa-010.jpg"}},
         {{1, true}, {3, true}, {4, false}, {10, true}}},
        // Read in numeric order.
        {"1741154820200",
         {{"sayfa-010.jpg", Content::Page}, {"sayfa-2.jpg", Content::Page}, {"sayfa-1.jpg", Content::Corrupt}},
         {{1, "sayfa-1.jpg"}, {2, "sayfa-2.jpg"}, {10, "sayfa-010.jpg"}},
         {{1, false}, {2, true}, {10, true}}},
        // One number twice: both read, the one stored second stays.
        {"1741154820300",
         {{"sayfa-001.jpg", Content::Corrupt}, {"sayfa-1.jpg", Content::Page}},
         {{1, "sayfa-001.jpg"}, {1, "sayfa-1.jpg"}},
         {{1, true}}},
        // A folder named before 1970 plus a few seconds.
        {"0001000",
         {{"sayfa-001.jpg", Content::Page}},
         {{1, "sayfa-001.jpg"}},
         {{1, true}},
         "Tarama 01.01.1970 03:00",
         1},
        // Passed over: no page image, a name that is no job id.
        {"1741154820400", {{"sayfa-001-kontrol.jpg", Content::Page}, {"sayfa-001.json", Content::Text}}, {}, {}},
        {"1741154820500", {}, {}, {}},
        {"12a", {{"sayfa-001.jpg", Content::Page}}, {}, {}},
    };
    return cases;
}

void make_folders(const fs::path& root) {
    for (const FolderCase& c : folder_cases()) {
        fs::create_directories(root / c.name);
        for (const File& file : c.files) write_content(root / c.name / file.name, file.content);
    }
    // A plain file named like a job. (Jobs with a job file have their own test.)
    write_file(root / "1234", "dosya");
}

TEST(RecoverOrphanScans, TurnsScanFoldersIntoJobsAndLeavesEverythingElse) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    make_folders(root);
    const auto before = snapshot(root);

    SteppingWallClock clock(kClockStart);
    jobs::JobStore store(root, system_file_ops(), clock.clock());
    const auto registry = empty_registry(dir.path());
    RecordingReader reader;
    recover_orphan_scans(store, registry, reader.reader());
    const auto calls = reader.calls();
    const auto after = snapshot(root);

    for (const auto& call : calls) {
        EXPECT_FALSE(call.form) << call.job_id;  // the form is always chosen by reading
        EXPECT_EQ(call.registry, registry.get());
    }
    for (const FolderCase& c : folder_cases()) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::uint64_t, std::string>> reads;
        for (const auto& call : calls)
            if (call.job_id == c.name) reads.emplace_back(call.page, call.file_name);
        std::vector<std::pair<std::uint64_t, std::string>> expected_reads;
        for (const auto& [page, file] : c.reads) expected_reads.emplace_back(page, file);
        EXPECT_EQ(reads, expected_reads);

        const fs::path folder = root / c.name;
        if (c.reads.empty()) {
            EXPECT_EQ(subtree(after, c.name), subtree(before, c.name));
            continue;
        }
        auto meta = store.load(c.name);
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->id, c.name);
        EXPECT_EQ(meta->name, c.job_name);
        EXPECT_EQ(meta->created_at, c.created_at);
        EXPECT_GT(meta->updated_at, kClockStart - 1);  // set by the stored pages
        EXPECT_TRUE(meta->runs.empty());
        std::map<std::uint64_t, bool> pages;
        std::uint64_t failed = 0;
        for (const auto& [page, brief] : meta->pages) {
            pages[page] = brief.ok;
            if (!brief.ok) ++failed;
            EXPECT_EQ(brief.form, brief.ok ? std::optional<std::string>(test::kReadForm) : std::nullopt) << page;
            EXPECT_EQ(brief.issues, brief.ok ? 1u : 0u) << page;
        }
        EXPECT_EQ(pages, c.pages);
        EXPECT_EQ(jobs::JobSummary::from_meta(*meta).failed, failed);
        EXPECT_EQ(jobs::JobSummary::from_meta(*meta).pages, c.pages.size());

        // Each page record is what reading the image last gave, without corrections.
        for (const auto& [page, file] : c.reads) {
            std::string last_file;
            for (const auto& [p, f] : c.reads)
                if (p == page) last_file = f;
            auto stored = jobs::StoredPage::from_json(read_file(folder / jobs::page_record_name(page)));
            ASSERT_TRUE(stored) << page;
            EXPECT_EQ(stored->result, RecordingReader::result_for(folder / last_file, c.name, page)) << page;
            EXPECT_TRUE(stored->edited.empty()) << page;
        }
        // Besides islem.json and the page records, nothing was added or changed.
        std::set<std::string> expected_names = {"islem.json"};
        for (const File& file : c.files) expected_names.insert(file.name);
        for (const auto& [page, read] : c.pages) expected_names.insert(jobs::page_record_name(page));
        const auto names = file_names(folder);
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected_names);
        for (const auto& [path, bytes] : before) {
            if (path.rfind(std::string(c.name) + "/", 0) != 0 || path.ends_with(".json")) continue;
            EXPECT_EQ(after.at(path), bytes) << path;
        }
    }
    // The file named like a job is untouched.
    EXPECT_EQ(subtree(after, "1234"), subtree(before, "1234"));
}

// One scan folder of two pages, as the start-up after a lost job file finds it.
fs::path make_scan_folder(const fs::path& root, const std::string& name) {
    const fs::path folder = root / name;
    fs::create_directories(folder);
    write_file(folder / "sayfa-001.jpg", test::page_jpeg());
    write_file(folder / "sayfa-002.jpg", test::page_jpeg());
    return folder;
}

TEST(RecoverOrphanScans, LastStoredPageSetsTheUpdateTime) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    make_scan_folder(root, "1741154820123");
    SteppingWallClock clock(kClockStart);
    jobs::JobStore store(root, system_file_ops(), clock.clock());
    RecordingReader reader;
    recover_orphan_scans(store, empty_registry(dir.path()), reader.reader());

    auto meta = store.load("1741154820123");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->created_at, 1741154820);
    EXPECT_EQ(meta->updated_at, *clock.last);  // the clock's last reading, by the last store
    EXPECT_GT(meta->updated_at, kClockStart);  // each page store read the clock again
    ASSERT_EQ(meta->pages.size(), 2u);
    EXPECT_TRUE(meta->pages.at(1).ok);
    EXPECT_TRUE(meta->pages.at(2).ok);
}

TEST(RecoverOrphanScans, ANameTooLargeForATimeTakesTheTimeOfRecovery) {
    // 12.03.2025 14:00 in the test zone.
    constexpr std::int64_t kNow = 1741777200;
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    make_scan_folder(root, "12345678901234567890");
    jobs::JobStore store(root, system_file_ops(), wall_clock_at(kNow));
    RecordingReader reader;
    recover_orphan_scans(store, empty_registry(dir.path()), reader.reader());

    auto meta = store.load("12345678901234567890");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->created_at, kNow);
    EXPECT_EQ(meta->name, "Tarama 12.03.2025 14:00");
    EXPECT_EQ(meta->pages.size(), 2u);
}

TEST(RecoverOrphanScans, ASecondStartChangesNothing) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    make_folders(root);
    const auto registry = empty_registry(dir.path());
    {
        jobs::JobStore store(root);
        RecordingReader reader;
        recover_orphan_scans(store, registry, reader.reader());
        ASSERT_FALSE(reader.calls().empty());
    }
    const auto once = snapshot(root);
    jobs::JobStore store(root);
    RecordingReader reader;
    recover_orphan_scans(store, registry, reader.reader());
    EXPECT_TRUE(reader.calls().empty());
    EXPECT_EQ(snapshot(root), once);
}

TEST(RecoverOrphanScans, WithoutJobsRootNothingIsCreated) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    jobs::JobStore store(root);
    RecordingReader reader;
    recover_orphan_scans(store, empty_registry(dir.path()), reader.reader());
    EXPECT_TRUE(reader.calls().empty());
    EXPECT_FALSE(fs::exists(root));
    EXPECT_TRUE(file_names(dir.path()).empty());
}

TEST(RecoverOrphanScans, WithoutPageReaderNothingIsTouched) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    make_folders(root);
    const auto before = snapshot(root);
    jobs::JobStore store(root);
    recover_orphan_scans(store, empty_registry(dir.path()), jobs::ReadStoredPage());
    EXPECT_EQ(snapshot(root), before);
}

TEST(RecoverOrphanScans, AFailedJobFileWriteLeavesTheFolderRecoverable) {
    for (const FailAt at : {FailAt::Create, FailAt::Write, FailAt::Sync, FailAt::Close, FailAt::Rename}) {
        const int step = static_cast<int>(at);
        TempDir dir;
        const fs::path root = dir.path() / "taramalar";
        const fs::path folder = make_scan_folder(root, "1741154820123");
        const auto before = snapshot(root);
        const auto registry = empty_registry(dir.path());

        FailingOps ops(at, "islem.json");
        jobs::JobStore failing(root, ops);
        RecordingReader reader;
        recover_orphan_scans(failing, registry, reader.reader());
        // No job file, whole or torn, no temporary file left, no page read.
        EXPECT_EQ(snapshot(root), before) << step;
        EXPECT_TRUE(reader.calls().empty()) << step;

        jobs::JobStore store(root);
        recover_orphan_scans(store, registry, reader.reader());
        auto meta = store.load("1741154820123");
        ASSERT_TRUE(meta) << step;
        EXPECT_EQ(meta->pages.size(), 2u) << step;
    }
}

TEST(RecoverOrphanScans, APageThatCannotBeStoredIsLeftOutAndTheOthersFollow) {
    struct Case {
        FailAt at;
        const char* target;
        std::vector<std::uint64_t> pages;  // in the page map afterwards
        std::vector<std::string> records;  // page record files afterwards
    };
    const Case cases[] = {
        // The record of page 2 cannot be written: no record, no brief.
        {FailAt::Rename, "sayfa-002.json", {1, 3}, {"sayfa-001.json", "sayfa-003.json"}},
        {FailAt::Write, "sayfa-002.json", {1, 3}, {"sayfa-001.json", "sayfa-003.json"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TempDir dir;
        const fs::path root = dir.path() / "taramalar";
        const fs::path folder = make_scan_folder(root, "1741154820123");
        write_file(folder / "sayfa-003.jpg", test::page_jpeg());

        FailingOps ops(c.at, c.target);
        jobs::JobStore store(root, ops);
        RecordingReader reader;
        recover_orphan_scans(store, empty_registry(dir.path()), reader.reader());
        EXPECT_EQ(reader.calls().size(), 3u);
        auto meta = store.load("1741154820123");
        ASSERT_TRUE(meta);
        std::vector<std::uint64_t> pages;
        for (const auto& [page, brief] : meta->pages) pages.push_back(page);
        EXPECT_EQ(pages, c.pages);
        std::vector<std::string> records;
        for (const std::string& name : file_names(folder))
            if (name.ends_with(".json") && name != "islem.json") records.push_back(name);
        EXPECT_EQ(records, c.records);
        EXPECT_EQ(file_names(folder).size(), 3u + 1u + c.records.size()) << "no temporary file left";
    }
}

TEST(RecoverOrphanScans, AFolderThatBecameAJobMeanwhileIsLeftAlone) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    const std::vector<std::string> names = {"1741154820001", "1741154820002"};
    for (const std::string& name : names) make_scan_folder(root, name);
    // The job file that appears in the other folder while the first is read.
    const std::string other_meta = "{\n  \"id\": \"x\"\n}";
    std::string other;
    RecordingReader recording;
    const jobs::ReadStoredPage inner = recording.reader();
    jobs::ReadStoredPage reader = [&](const forms::FormRegistryHandle& registry, const std::optional<std::string>& form,
                                      const fs::path& image, const std::string& job_id, std::uint64_t page) {
        if (other.empty()) {
            other = job_id == names[0] ? names[1] : names[0];
            write_file(root / other / "islem.json", other_meta);
        }
        return inner(registry, form, image, job_id, page);
    };
    jobs::JobStore store(root);
    recover_orphan_scans(store, empty_registry(dir.path()), reader);

    ASSERT_FALSE(other.empty());
    EXPECT_EQ(read_file(root / other / "islem.json"), other_meta);
    EXPECT_EQ(file_names(root / other), (std::vector<std::string>{"islem.json", "sayfa-001.jpg", "sayfa-002.jpg"}));
    for (const auto& call : recording.calls()) EXPECT_NE(call.job_id, other);
    const std::string& first = other == names[0] ? names[1] : names[0];
    auto meta = store.load(first);
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->pages.size(), 2u);
}

// Fulfils a promise when the last holder lets go of it.
struct Finished {
    std::promise<void> done;
    ~Finished() { done.set_value(); }
};

TEST(RecoverOrphanScans, RunsOnItsOwnThreadWithItsOwnHandles) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    make_scan_folder(root, "1741154820123");
    auto finished = std::make_shared<Finished>();
    std::future<void> ended = finished->done.get_future();
    RecordingReader recording;
    jobs::ReadStoredPage reader = [inner = recording.reader(), finished](
                                      const forms::FormRegistryHandle& registry, const std::optional<std::string>& form,
                                      const fs::path& image, const std::string& job_id, std::uint64_t page) {
        return inner(registry, form, image, job_id, page);
    };
    finished.reset();

    // The only handles of the store, the registry and the reader go to the thread.
    auto store = std::make_shared<jobs::JobStore>(root);
    RecoveryWork work = find_recovery_work(*store);
    auto threads = std::make_shared<shell::BackgroundThreads>();
    ASSERT_TRUE(start_recovery_thread(std::move(store), empty_registry(dir.path()), std::move(reader),
                                      std::move(work), *threads));
    // The thread lets go of the reader, and with it of `finished`, when it ends.
    ended.wait();
    EXPECT_TRUE(threads->close_and_wait(std::chrono::seconds(60)));

    jobs::JobStore after(root);
    auto meta = after.load("1741154820123");
    ASSERT_TRUE(meta);
    EXPECT_EQ(meta->pages.size(), 2u);
    EXPECT_EQ(recording.calls().size(), 2u);
}

TEST(RecoverOrphanScans, NoThreadWithoutPageReader) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    make_scan_folder(root, "1741154820123");
    auto store = std::make_shared<jobs::JobStore>(root);
    std::weak_ptr<jobs::JobStore> watched = store;
    RecoveryWork work = find_recovery_work(*store);
    shell::BackgroundThreads threads;
    EXPECT_TRUE(start_recovery_thread(std::move(store), empty_registry(dir.path()), jobs::ReadStoredPage(),
                                      std::move(work), threads));
    EXPECT_TRUE(watched.expired());  // nobody kept the store
    EXPECT_FALSE(fs::exists(root / "1741154820123" / "islem.json"));
}

// A job file written, then the program ended: the pages it reached are in
// the job, and the rest are found again at the next start.
TEST(RecoverOrphanScans, AnInterruptedRecoveryResumesAtTheNextStart) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    const fs::path folder = make_scan_folder(root, "1741154820123");
    write_file(folder / "sayfa-003.jpg", test::page_jpeg());
    jobs::JobStore store(root);
    RecordingReader first;
    recover(store, empty_registry(dir.path()), first.reader(), find_recovery_work(store),
            [&first] { return first.calls().size() == 1; });
    ASSERT_EQ(first.calls().size(), 1u);
    EXPECT_EQ(store.load("1741154820123")->pages.size(), 1u);

    RecordingReader second;
    recover_orphan_scans(store, empty_registry(dir.path()), second.reader());
    std::vector<std::uint64_t> read;
    for (const test::ReadCall& call : second.calls()) read.push_back(call.page);
    EXPECT_EQ(read, (std::vector<std::uint64_t>{2, 3}));
    const jobs::JobMeta meta = *store.load("1741154820123");
    EXPECT_EQ(meta.pages.size(), 3u);
    EXPECT_EQ(meta.name, "Tarama 05.03.2025 09:07") << "the job file of the first start stays";
}

// Page images of a job that its page map lacks, as a kill in the middle of a
// page leaves them, are taken in; everything the map has stays as it is.
TEST(RecoverOrphanScans, TakesInPageImagesThatTheirJobLacks) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    const std::string id = "1741154820600";
    const fs::path folder = root / id;
    fs::create_directories(folder);
    jobs::JobStore store(root);
    jobs::JobMeta meta;
    meta.id = id;
    meta.name = "Sınav";
    meta.pages[1] = jobs::PageBrief{std::string("kayitli"), true, 0};
    meta.pages[6] = jobs::PageBrief{std::string("resimsiz"), true, 0};  // its image is gone: it stays
    ASSERT_TRUE(store.adopt_folder(meta));
    write_file(folder / "sayfa-001.jpg", test::page_jpeg());
    // The image written, no record yet.
    write_file(folder / "sayfa-002.jpg", test::page_jpeg());
    // The record written, not yet entered: entered from the record, not read again.
    write_file(folder / "sayfa-003.jpg", test::page_jpeg());
    jobs::StoredPage recorded{RecordingReader::result_for(folder / "sayfa-003.jpg", id, 3), {}};
    recorded.result.form = "elde";
    write_file(folder / "sayfa-003.json", recorded.to_json());
    // A record that does not read, and the record of another page: read again.
    write_file(folder / "sayfa-004.jpg", test::corrupt_image());
    write_file(folder / "sayfa-004.json", "{\"yarim\":");
    write_file(folder / "sayfa-005.jpg", test::page_jpeg());
    write_file(folder / "sayfa-005.json", jobs::StoredPage{RecordingReader::result_for(folder / "sayfa-005.jpg", id, 9), {}}.to_json());

    RecordingReader reader;
    recover_orphan_scans(store, empty_registry(dir.path()), reader.reader());
    std::vector<std::uint64_t> read;
    for (const test::ReadCall& call : reader.calls()) read.push_back(call.page);
    EXPECT_EQ(read, (std::vector<std::uint64_t>{2, 4, 5}));

    const jobs::JobMeta after = *store.load(id);
    EXPECT_EQ(after.name, "Sınav");
    std::vector<std::uint64_t> pages;
    for (const auto& [page, brief] : after.pages) pages.push_back(page);
    EXPECT_EQ(pages, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(after.pages.at(1).form, "kayitli");
    EXPECT_EQ(after.pages.at(3).form, "elde");
    EXPECT_FALSE(after.pages.at(4).ok);
    for (std::uint64_t page : {2, 4, 5}) {
        auto stored = jobs::StoredPage::from_json(read_file(folder / jobs::page_record_name(page)));
        ASSERT_TRUE(stored) << page;
        EXPECT_EQ(stored->result.page, page);
    }
    EXPECT_FALSE(fs::exists(folder / "sayfa-001.json")) << "a page in the map is not touched";

    // Nothing is left for a later start.
    EXPECT_TRUE(find_unrecorded_pages(store).empty());
}

}  // namespace
}  // namespace kavrin::recovery
