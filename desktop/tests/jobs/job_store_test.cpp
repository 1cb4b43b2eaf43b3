/*
 * Checks JobStore, which keeps each job as a folder named by its numeric id under a root, holding
 * islem.json with the job's metadata and one record file per page. Stores are built over temporary
 * folders, some with a fixed clock so that ids and times are known. Others use FileOps subclasses
 * that fail one step of an atomic write or watch cache release, showing that a failed write leaves
 * the previous file whole. The tests cover id checks, job creation and naming, page storage singly
 * and in batches, updates from many threads, deletion and choosing the next page number.
 */
#include "jobs/job_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>

#include "common/files.hpp"
#include "jobs/job_files.hpp"
#include "test_clocks.hpp"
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

using FixedClock = kavrin::test::FixedWallClock;

// Every page gets the same brief: form f, ok, no issues. The times stay zero.
JobMeta job_with_pages(const std::string& id, std::initializer_list<std::uint64_t> pages) {
    JobMeta meta;
    meta.id = id;
    meta.name = "iş";
    for (const auto page : pages) meta.pages[page] = {"f", true, 0};
    return meta;
}

TEST(JobStore, RefusesInvalidIdsEverywhere) {
    TempDir dir;
    JobStore store(dir.path() / "taramalar");
    // None of these ids is made only of ASCII digits. One of them climbs out of the root with
    // '..'.
    for (const char* id : {"", "12a", "-5", " 12", "../1", "١٢"}) {
        const std::string expected(kInvalidJobId);
        EXPECT_EQ(store.job_dir(id).error().message(), expected) << id;
        EXPECT_EQ(store.meta_path(id).error().message(), expected) << id;
        EXPECT_EQ(store.load(id).error().message(), expected) << id;
        EXPECT_EQ(store.update(id, [](JobMeta&) {}).error().message(), expected) << id;
        // adopt_folder reports only success or failure, so only the refusal itself can be checked
        // here.
        EXPECT_FALSE(store.adopt_folder(job_with_pages(id, {}))) << id;
        EXPECT_EQ(store.store_page(id, test::stored_page(id, 1, "x", nullptr)).error().message(), expected) << id;
        EXPECT_EQ(store.delete_job(id).error().message(), expected) << id;
    }
    // None of the refused calls above created the root folder.
    EXPECT_FALSE(fs::exists(dir.path() / "taramalar"));
    // Leading zeros are kept, because folders are named by the id text as given.
    EXPECT_EQ(*store.job_dir("0012"), dir.path() / "taramalar" / "0012");
    EXPECT_EQ(*store.meta_path("0012"), dir.path() / "taramalar" / "0012" / "islem.json");
}

// Missing or unreadable metadata gives the not-found message wrapping the file error, so its chain
// has two entries. Text that is read but fails to parse gives the parser's message alone, with one
// entry. A file with invalid UTF-8 and an oversized file both count as unreadable.
TEST(JobStore, LoadTellsMissingFromDamaged) {
    TempDir dir;
    JobStore store(dir.path());
    const struct {
        const char* what;
        std::function<void(const fs::path&)> prepare;  // given the job folder
        std::string message_start;
    } cases[] = {
        {"no folder", [](const fs::path&) {}, "İşlem bulunamadı"},
        {"folder without islem.json", [](const fs::path& job) { fs::create_directories(job); }, "İşlem bulunamadı"},
        {"islem.json is a folder", [](const fs::path& job) { fs::create_directories(job / "islem.json"); },
         "İşlem bulunamadı"},
        {"not UTF-8",
         [](const fs::path& job) {
             fs::create_directories(job);
             write_file(job / "islem.json", "{\"id\":\"1\",\"name\":\"\xff\",\"created_at\":1,\"updated_at\":1}");
         },
         "İşlem bulunamadı"},
        {"no name",
         [](const fs::path& job) {
             fs::create_directories(job);
             write_file(job / "islem.json", R"({"id":"1","created_at":1,"updated_at":1})");
         },
         "missing field `name` at line 1 column"},
        {"torn",
         [](const fs::path& job) {
             fs::create_directories(job);
             write_file(job / "islem.json", R"({"id":"1","na)");
         },
         "EOF while parsing"},
        // Sparse: takes no room on disk.
        {"beyond the size bound",
         [](const fs::path& job) {
             fs::create_directories(job);
             write_file(job / "islem.json", "{}");
             // The file is stretched to one byte past kMaxReadBackBytes, so load refuses it for
             // its size.
             fs::resize_file(job / "islem.json", kMaxReadBackBytes + 1);
         },
         "İşlem bulunamadı"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own id counting from 100, so the seventh case, the oversized file, is
        // job 106, checked below.
        const std::string id = std::to_string(100 + n++);
        c.prepare(dir.path() / id);
        auto meta = store.load(id);
        ASSERT_FALSE(meta) << c.what;
        EXPECT_EQ(meta.error().message().rfind(c.message_start, 0), 0u) << c.what << ": " << meta.error().message();
        // A missing job carries the file error behind its message; a damaged one is the reader's alone.
        EXPECT_EQ(meta.error().chain().size(), c.message_start == "İşlem bulunamadı" ? 2u : 1u) << c.what;
    }
    // full() gives the whole chain joined by ': ': the not-found text, then the path of islem.json
    // and the size refusal.
    EXPECT_EQ(store.load("106").error().full(), "İşlem bulunamadı: " + (dir.path() / "106" / "islem.json").string() +
                                                     ": dosya çok büyük");
}

// Names are trimmed of surrounding white space and cut to 120 characters counted as characters,
// not bytes: the 130-character name mixes two-byte ğ with a. An absent or blank name is replaced
// by a generated name that must match the pattern below.
TEST(JobStore, CreateJobNamesAndStoresANewJob) {
    const std::string long_name = [] {
        std::string s;
        for (int i = 0; i < 130; ++i) s += (i % 2 == 0) ? "ğ" : "a";
        return s;
    }();
    const std::string first_120 = [] {
        std::string s;
        for (int i = 0; i < 120; ++i) s += (i % 2 == 0) ? "ğ" : "a";
        return s;
    }();
    const std::regex generated("Sınav [0-9]{2}\\.[0-9]{2}\\.[0-9]{4} [0-9]{2}:[0-9]{2}");
    const struct {
        const char* what;
        std::optional<std::string> name;
        std::optional<std::string> expected;  // none: a generated name
    } cases[] = {
        {"trimmed", std::string("  Deneme \t"), std::string("Deneme")},
        {"cut to 120 characters", long_name, first_120},
        {"no name", std::nullopt, std::nullopt},
        {"only white space", std::string(" \xc2\xa0 "), std::nullopt},
        {"empty", std::string(), std::nullopt},
    };
    for (const auto& c : cases) {
        TempDir dir;
        FixedClock clock;
        // The root lies two levels below the temporary folder and does not exist yet, so
        // create_job must make it.
        JobStore store(dir.path() / "veri" / "taramalar", system_file_ops(), clock.clock());
        auto meta = store.create_job(c.name);
        ASSERT_TRUE(meta) << c.what << ": " << meta.error().message();
        // The fixed clock's milliseconds become the id, and the same time in whole seconds becomes
        // created_at.
        EXPECT_EQ(meta->id, "1741170420123") << c.what;
        EXPECT_EQ(meta->created_at, 1741170420) << c.what;
        EXPECT_EQ(meta->updated_at, meta->created_at) << c.what;
        EXPECT_TRUE(meta->runs.empty());
        EXPECT_TRUE(meta->pages.empty());
        if (c.expected) EXPECT_EQ(meta->name, *c.expected) << c.what;
        else EXPECT_TRUE(std::regex_match(meta->name, generated)) << c.what << ": " << meta->name;
        // A new job folder holds islem.json and nothing else.
        EXPECT_EQ(test::file_names(dir.path() / "veri" / "taramalar" / meta->id), std::vector<std::string>{"islem.json"});
        auto loaded = store.load(meta->id);
        ASSERT_TRUE(loaded) << c.what;
        // The returned metadata equals what load reads back, so create_job returns what it saved.
        EXPECT_EQ(*loaded, *meta) << c.what;
    }
}

// When the clock's id is already taken by a folder or a file, create_job counts upward by one
// until a name is free and leaves what it passed untouched. With 1000 and 1001 present, the job
// becomes 1002.
TEST(JobStore, CreateJobNeverTakesAnExistingFolder) {
    const struct {
        const char* what;
        std::vector<std::string> existing_folders;
        std::vector<std::string> existing_files;
        std::string expected_id;
    } cases[] = {
        {"free id", {}, {}, "1000"},
        {"a job at the same millisecond", {"1000"}, {}, "1001"},
        {"an orphan scan folder and a job", {"1000", "1001"}, {}, "1002"},
        {"a file with the id's name", {}, {"1000"}, "1001"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        FixedClock clock;
        // The fixed clock reads 1000 ms, so the first id tried is 1000.
        clock.millis->store(1000);
        const fs::path root = dir.path() / "taramalar";
        fs::create_directories(root);
        for (const auto& name : c.existing_folders) {
            fs::create_directories(root / name);
            // Each existing folder holds an image so the test can show that it was not overwritten
            // or emptied.
            write_file(root / name / "sayfa-001.jpg", "eski görüntü");
        }
        for (const auto& name : c.existing_files) write_file(root / name, "dosya");
        JobStore store(root, system_file_ops(), clock.clock());
        auto meta = store.create_job(std::string("yeni"));
        ASSERT_TRUE(meta) << c.what << ": " << meta.error().message();
        EXPECT_EQ(meta->id, c.expected_id) << c.what;
        for (const auto& name : c.existing_folders) {
            EXPECT_EQ(test::file_names(root / name), std::vector<std::string>{"sayfa-001.jpg"}) << c.what;
            EXPECT_EQ(read_file(root / name / "sayfa-001.jpg"), "eski görüntü") << c.what;
        }
        for (const auto& name : c.existing_files) EXPECT_EQ(read_file(root / name), "dosya") << c.what;
    }
}

// Both jobs are created in the same fixed millisecond, so the second takes the next id instead of
// writing into the first folder.
TEST(JobStore, TwoJobsInOneMillisecondGetTwoFolders) {
    TempDir dir;
    FixedClock clock;
    JobStore store(dir.path(), system_file_ops(), clock.clock());
    auto a = store.create_job(std::string("a"));
    auto b = store.create_job(std::string("b"));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(store.load(a->id)->name, "a");
    EXPECT_EQ(store.load(b->id)->name, "b");
}

// A time before the epoch makes no valid id, so create_job fails with the invalid-id message.
TEST(JobStore, CreateJobBeforeNineteenSeventyFailsWithTheIdRule) {
    TempDir dir;
    FixedClock clock;
    clock.millis->store(-5000);
    JobStore store(dir.path() / "taramalar", system_file_ops(), clock.clock());
    auto meta = store.create_job(std::nullopt);
    ASSERT_FALSE(meta);
    EXPECT_EQ(meta.error().message(), kInvalidJobId);
}

// store_page writes sayfa-NNN.json with the page's to_json text and puts the page's brief into
// islem.json. The brief holds the form, whether a read result exists, and the issue count. In the
// third case two Multi cells and one Doubtful cell give 3, while Blank and Ok cells add nothing.
TEST(JobStore, StorePageWritesTheRecordAndItsBrief) {
    const struct {
        const char* what;
        std::uint64_t page;
        const char* form;  // null: a page without read result
        std::vector<omr::Cell> cells;
        const char* file;
        PageBrief brief;
    } cases[] = {
        {"page 7", 7, "kavrin-160", {cell(0, CellStatus::Ok, "A")}, "sayfa-007.json", {"kavrin-160", true, 0}},
        {"without read result", 2, nullptr, {}, "sayfa-002.json", {std::nullopt, false, 0}},
        {"multi and doubtful cells", 3, "f",
         {cell(0, CellStatus::Multi), cell(1, CellStatus::Multi), cell(2, CellStatus::Doubtful),
          cell(3, CellStatus::Blank), cell(4, CellStatus::Ok, "B")},
         "sayfa-003.json", {"f", true, 3}},
        {"page 1000", 1000, "f", {}, "sayfa-1000.json", {"f", true, 0}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        FixedClock clock;
        JobStore store(dir.path(), system_file_ops(), clock.clock());
        auto meta = store.create_job(std::nullopt);
        ASSERT_TRUE(meta);
        // The clock moves before the store, so updated_at becomes 1741170999 while created_at
        // keeps the creation second.
        clock.millis->store(1741170999999);
        const fs::path folder = dir.path() / meta->id;
        StoredPage page = test::stored_page(meta->id, c.page, folder / page_image_name(c.page), c.form, c.cells);
        page.edited = {"cevap:0"};
        ASSERT_TRUE(store.store_page(meta->id, page)) << c.what;
        // The record file holds exactly the page's to_json text.
        EXPECT_EQ(read_file(folder / c.file), page.to_json()) << c.what;
        auto after = store.load(meta->id);
        ASSERT_TRUE(after);
        ASSERT_EQ(after->pages.size(), 1u) << c.what;
        EXPECT_EQ(after->pages.at(c.page), c.brief) << c.what;
        EXPECT_EQ(after->updated_at, 1741170999) << c.what;
        EXPECT_EQ(after->created_at, 1741170420) << c.what;
    }
}

TEST(JobStore, StoringAPageAgainReplacesRecordAndBrief) {
    TempDir dir;
    JobStore store(dir.path());
    auto meta = store.create_job(std::nullopt);
    ASSERT_TRUE(meta);
    const fs::path image = dir.path() / meta->id / "sayfa-007.jpg";
    // The first store uses form a with one Multi cell. The second store, with no read result, must
    // replace that brief rather than add one.
    ASSERT_TRUE(store.store_page(meta->id, test::stored_page(meta->id, 7, image, "a", {cell(0, CellStatus::Multi)})));
    const StoredPage second = test::stored_page(meta->id, 7, image, nullptr);
    ASSERT_TRUE(store.store_page(meta->id, second));
    // The record on disk is the second page's text alone.
    EXPECT_EQ(read_file(dir.path() / meta->id / "sayfa-007.json"), second.to_json());
    EXPECT_EQ(store.load(meta->id)->pages, (std::map<std::uint64_t, PageBrief>{{7, {std::nullopt, false, 0}}}));
}

// Pages stored together: every record, then all their briefs at once; from
// a record that cannot be written (its name taken by a folder) on, no page
// is stored and the records written after it go again.
TEST(JobStore, PagesStoredTogetherStopAtTheFirstRecordThatCannotBeWritten) {
    TempDir dir;
    JobStore store(dir.path());
    auto meta = store.create_job(std::nullopt);
    ASSERT_TRUE(meta);
    std::vector<StoredPage> pages;
    for (std::uint64_t page = 1; page <= 6; ++page) pages.push_back(test::stored_page(meta->id, page, "x", "f"));
    // store_pages reports how many pages it stored and the error that stopped it, if any.
    const JobStore::PagesStored all = store.store_pages(meta->id, std::span(pages).first(2));
    EXPECT_EQ(all.count, 2u);
    EXPECT_FALSE(all.error);

    // A folder under page 4's record name makes that record impossible to write.
    fs::create_directories(dir.path() / meta->id / page_record_name(4));
    const JobStore::PagesStored some = store.store_pages(meta->id, std::span(pages).subspan(2));
    // Of pages 3 to 6 only page 3 is stored, so the metadata ends with pages 1 to 3.
    EXPECT_EQ(some.count, 1u);
    EXPECT_TRUE(some.error);
    EXPECT_EQ(store.load(meta->id)->pages.size(), 3u);
    for (std::uint64_t page = 1; page <= 3; ++page)
        EXPECT_EQ(read_file(dir.path() / meta->id / page_record_name(page)), pages[page - 1].to_json()) << page;
    // Pages 5 and 6 come after the failing record, so their records are never written.
    EXPECT_FALSE(fs::exists(dir.path() / meta->id / page_record_name(5)));
    EXPECT_FALSE(fs::exists(dir.path() / meta->id / page_record_name(6)));
}

TEST(JobStore, StorePageOfARemovedJobFailsAndWritesNothing) {
    TempDir dir;
    JobStore store(dir.path());
    auto meta = store.create_job(std::nullopt);
    ASSERT_TRUE(meta);
    // The job folder is removed without the store's knowledge.
    fs::remove_all(dir.path() / meta->id);
    EXPECT_FALSE(store.store_page(meta->id, test::stored_page(meta->id, 1, "x", nullptr)));
    // The failed store did not recreate the folder.
    EXPECT_FALSE(fs::exists(dir.path() / meta->id));
}

// Adds a run through update and keeps only success or the error, dropping the returned metadata.
Status append_run(JobStore& store, std::string_view id, const Run& run) {
    auto updated = store.update(id, [&](JobMeta& meta) { meta.runs.push_back(run); });
    if (!updated) return updated.error();
    return ok_status();
}

// update applies the change to the loaded metadata, saves it with updated_at taken from the clock
// in seconds, and returns what it saved. For example, 1741171000000 ms becomes 1741171000. Runs
// keep the order in which they were added.
TEST(JobStore, UpdateKeepsOrderAndMovesUpdatedAt) {
    TempDir dir;
    FixedClock clock;
    JobStore store(dir.path(), system_file_ops(), clock.clock());
    auto meta = store.create_job(std::nullopt);
    ASSERT_TRUE(meta);
    const jobs::Run first{100, "adf", "Tarayıcı", 3};
    const jobs::Run second{200, "pdf", std::nullopt, 1};
    ASSERT_TRUE(append_run(store, meta->id, first));
    clock.millis->store(1741171000000);
    auto updated = store.update(meta->id, [&](JobMeta& changed) { changed.runs.push_back(second); });
    ASSERT_TRUE(updated);
    auto after = store.load(meta->id);
    ASSERT_TRUE(after);
    // The value update returned is the same as what load reads from disk.
    EXPECT_EQ(*updated, *after);  // the metadata as saved
    EXPECT_EQ(after->runs, (std::vector<jobs::Run>{first, second}));
    EXPECT_EQ(after->updated_at, 1741171000);
    // Updating a job that has no folder fails.
    EXPECT_FALSE(append_run(store, "99", first));
}

// adopt_folder writes metadata only into an existing folder that has none. A second adopt keeps
// the first metadata, and a missing folder is not created.
TEST(JobStore, AdoptFolderTakesOnlyAFolderWithoutMetadata) {
    TempDir dir;
    JobStore store(dir.path());
    fs::create_directories(dir.path() / "55");
    ASSERT_TRUE(store.adopt_folder(job_with_pages("55", {1})));
    EXPECT_EQ(store.load("55")->pages.size(), 1u);
    EXPECT_FALSE(store.adopt_folder(job_with_pages("55", {})));  // it belongs to a job now
    EXPECT_EQ(store.load("55")->pages.size(), 1u);
    EXPECT_FALSE(store.adopt_folder(job_with_pages("56", {})));  // no folder: none is made
    EXPECT_FALSE(fs::exists(dir.path() / "56"));
}

// Deleting removes the job folder with all its contents but keeps the root. An id with no folder
// counts as already deleted, so the call succeeds.
TEST(JobStore, DeleteJobRemovesTheFolderAndAcceptsAMissingOne) {
    TempDir dir;
    const fs::path root = dir.path() / "taramalar";
    JobStore store(root);
    auto meta = store.create_job(std::nullopt);
    ASSERT_TRUE(meta);
    write_file(root / meta->id / "sayfa-001.jpg", "jpg");
    fs::create_directories(root / meta->id / "alt");
    ASSERT_TRUE(store.delete_job(meta->id));
    EXPECT_FALSE(fs::exists(root / meta->id));
    EXPECT_TRUE(store.delete_job("123456"));
    EXPECT_TRUE(fs::exists(root));
    // Nothing of the job stays beside the root either.
    EXPECT_TRUE(test::file_names(store.deleted_jobs_folder()).empty());
}

// Eight threads store 200 pages, split by parity between two jobs, and add a run at every fifth
// page index, 5 per thread and 40 in all. Every brief and every run must survive, so no update of
// islem.json may overwrite another's change.
TEST(JobStore, MetadataUpdatesFromManyThreadsLoseNothing) {
    TempDir dir;
    JobStore store(dir.path());
    auto a = store.create_job(std::string("a"));
    auto b = store.create_job(std::string("b"));
    ASSERT_TRUE(a && b);
    constexpr int kThreads = 8;
    constexpr int kPagesPerThread = 25;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPagesPerThread; ++i) {
                const auto page = static_cast<std::uint64_t>(t * kPagesPerThread + i + 1);
                // Even pages go to job a and odd pages to job b, so each job's map can be checked
                // by parity below.
                const std::string& id = (page % 2 == 0) ? a->id : b->id;
                if (!store.store_page(id, test::stored_page(id, page, "x", "f"))) ++failures;
                if (i % 5 == 0 && !append_run(store, id, {static_cast<std::int64_t>(page), "import", std::nullopt, 1}))
                    ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    auto after_a = store.load(a->id);
    auto after_b = store.load(b->id);
    ASSERT_TRUE(after_a && after_b);
    EXPECT_EQ(after_a->pages.size() + after_b->pages.size(), std::size_t{kThreads * kPagesPerThread});
    for (const auto& [page, brief] : after_a->pages) EXPECT_EQ(page % 2, 0u);
    for (const auto& [page, brief] : after_b->pages) EXPECT_EQ(page % 2, 1u);
    EXPECT_EQ(after_a->runs.size() + after_b->runs.size(), std::size_t{kThreads * kPagesPerThread / 5});
    // No temporary file is left behind.
    for (const auto& meta : {*after_a, *after_b})
        for (const auto& name : test::file_names(dir.path() / meta.id))
            EXPECT_EQ(name.find("tmp"), std::string::npos) << name;
}

// These are the steps of an atomic write that can be failed. The int value of each labels the
// failure messages below.
enum class FailAt { Create, Write, Sync, Close, Rename };

// Fails one step of every atomic write whose target has the given file name.
struct FailingOps : FileOps {
    FailAt at;
    std::string target;
    FailingOps(FailAt where, std::string name) : at(where), target(std::move(name)) {}
    // Recognises a temporary of the target by its name starting with '.<target>.tmp'.
    bool armed(const fs::path& temp) const { return temp.filename().string().rfind("." + target + ".tmp", 0) == 0; }
    // These are the descriptors of armed temporaries, so that later write, sync and close calls
    // can pick them out from other files.
    std::set<int> fds;
    int create_exclusive(const fs::path& path, int& fd) override {
        // Creation fails as if the disk were full, before any file exists.
        if (at == FailAt::Create && armed(path)) return ENOSPC;
        const int code = FileOps::create_exclusive(path, fd);
        if (code == 0 && armed(path)) fds.insert(fd);
        return code;
    }
    int write_all(int fd, std::string_view bytes) override {
        if (at == FailAt::Write && fds.count(fd)) {
            // Half the bytes are written before the failure, leaving a torn temporary that must
            // never replace the target.
            FileOps::write_all(fd, bytes.substr(0, bytes.size() / 2));  // a torn write
            return ENOSPC;
        }
        return FileOps::write_all(fd, bytes);
    }
    int sync(int fd) override { return at == FailAt::Sync && fds.count(fd) ? EIO : FileOps::sync(fd); }
    int close(int fd) override {
        const bool failing = at == FailAt::Close && fds.count(fd);
        // The descriptor is forgotten and the file really closed even when the close is reported
        // as failed, so the descriptor is not kept open.
        fds.erase(fd);
        const int code = FileOps::close(fd);
        return failing ? EIO : code;
    }
    int rename(const fs::path& from, const fs::path& to) override {
        // Rename is matched on the final name, not on the temporary, and fails with a cross-device
        // error.
        return at == FailAt::Rename && to.filename() == target ? EXDEV : FileOps::rename(from, to);
    }
};

// At each failing step, an appended run and a stored page must both leave islem.json byte for byte
// as before. The page's own record is still written, because its file is a different target.
TEST(JobStore, AFailedMetadataWriteLeavesTheOldFileWhole) {
    for (const FailAt at : {FailAt::Create, FailAt::Write, FailAt::Sync, FailAt::Close, FailAt::Rename}) {
        TempDir dir;
        JobStore setup(dir.path());
        auto meta = setup.create_job(std::string("önce"));
        ASSERT_TRUE(meta);
        ASSERT_TRUE(setup.store_page(meta->id, test::stored_page(meta->id, 1, "x", "f")));
        const fs::path folder = dir.path() / meta->id;
        const std::string before = read_file(folder / "islem.json");
        const auto names_before = test::file_names(folder);

        FailingOps ops(at, "islem.json");
        JobStore store(dir.path(), ops);
        // The step's number goes into each message so that a failure shows which step broke.
        const int step = static_cast<int>(at);
        EXPECT_FALSE(append_run(store, meta->id, {1, "adf", std::nullopt, 1})) << step;
        EXPECT_FALSE(store.store_page(meta->id, test::stored_page(meta->id, 2, "x", "f"))) << step;
        EXPECT_EQ(read_file(folder / "islem.json"), before) << step;
        // The page record itself was written; only the metadata kept its old state.
        auto names_after = test::file_names(folder);
        // Exactly one file is new, the page 2 record, so the failed write left no temporary
        // behind.
        EXPECT_EQ(names_after.size(), names_before.size() + 1) << step;
        EXPECT_TRUE(fs::exists(folder / "sayfa-002.json")) << step;
        auto loaded = store.load(meta->id);
        ASSERT_TRUE(loaded) << step;
        // load still reads the old metadata, with only page 1.
        EXPECT_EQ(loaded->pages.size(), 1u) << step;
    }
}

// When the new page 4 record fails mid-write, the old record stays whole, islem.json is not
// updated and no temporary remains beside them.
TEST(JobStore, AFailedPageRecordWriteLeavesTheMetadataAlone) {
    TempDir dir;
    JobStore setup(dir.path());
    auto meta = setup.create_job(std::nullopt);
    ASSERT_TRUE(meta);
    const StoredPage old_page = test::stored_page(meta->id, 4, "x", "f");
    ASSERT_TRUE(setup.store_page(meta->id, old_page));
    const fs::path folder = dir.path() / meta->id;
    const std::string meta_before = read_file(folder / "islem.json");

    FailingOps ops(FailAt::Write, "sayfa-004.json");
    JobStore store(dir.path(), ops);
    EXPECT_FALSE(store.store_page(meta->id, test::stored_page(meta->id, 4, "x", nullptr)));
    EXPECT_EQ(read_file(folder / "sayfa-004.json"), old_page.to_json());
    EXPECT_EQ(read_file(folder / "islem.json"), meta_before);
    EXPECT_EQ(test::file_names(folder), (std::vector<std::string>{"islem.json", "sayfa-004.json"}));
}

// Notes which files were let out of the cache, by their target's name, and
// fails the flush of one target. Files are flushed on several threads at once,
// so what it notes is guarded.
struct CacheWatchingOps : FileOps {
    std::string failing_sync;  // a target's file name; empty: none fails
    std::mutex guard;
    std::map<int, std::string> targets;  // open temporary files by descriptor
    // These are the names of the targets whose files were released from the cache.
    std::set<std::string> forgotten;
    static std::string target_of(const fs::path& temporary) {
        const std::string name = temporary.filename().string();
        // Drops the leading dot and everything from '.tmp' on, so '.sayfa-001.jpg.tmp-…' gives
        // 'sayfa-001.jpg'.
        return name.substr(1, name.find(".tmp") - 1);  // ".NAME.tmp-..."
    }
    std::string target(int fd) {
        const std::lock_guard lock(guard);
        // at() throws for a descriptor that was not opened through create_exclusive.
        return targets.at(fd);
    }
    int create_exclusive(const fs::path& path, int& fd) override {
        const int code = FileOps::create_exclusive(path, fd);
        if (code == 0) {
            const std::lock_guard lock(guard);
            targets[fd] = target_of(path);
        }
        return code;
    }
    // Only the named target's flush fails; every other file is flushed normally.
    int sync(int fd) override { return target(fd) == failing_sync ? EIO : FileOps::sync(fd); }
    void forget_cached(int fd) override {
        // The name is read under the lock inside target(), and the lock is taken again afterwards
        // to record it, so the non-recursive mutex is never locked twice by one thread.
        const std::string name = target(fd);
        {
            const std::lock_guard lock(guard);
            forgotten.insert(name);
        }
        FileOps::forget_cached(fd);
    }
};

TEST(JobStore, APagesImagesLeaveTheCacheOnceOnDiskItsRecordStays) {
    const std::string image_bytes(200'000, 'i');
    const std::string review_bytes(150'000, 'r');
    const struct {
        const char* what;
        bool written_ahead;
        const char* failing_sync;
        std::set<std::string> forgotten;
        bool review_named;
    } cases[] = {
        {"written ahead", true, "", {"sayfa-001.jpg", "sayfa-001-kontrol.jpg"}, true},
        {"handed as bytes", false, "", {"sayfa-001.jpg", "sayfa-001-kontrol.jpg"}, true},
        // Not on disk: nothing of it is let go, and the record does not name it.
        {"review image not flushed", true, "sayfa-001-kontrol.jpg", {"sayfa-001.jpg"}, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        CacheWatchingOps ops;
        ops.failing_sync = c.failing_sync;
        JobStore store(dir.path(), ops);
        const JobMeta meta = store.create_job(std::nullopt).value();
        const fs::path folder = dir.path() / meta.id;
        PageResult result;
        result.session = meta.id;
        result.page = 1;
        result.image = (folder / page_image_name(1)).string();
        result.form_confident = true;
        PageInMemory read(result);
        read.review_jpeg = review_bytes;
        // files carries the page read and its image bytes. Its written-ahead pointers are set only
        // in the cases that write the files ahead.
        PageImages files{&read, image_bytes};
        std::optional<PendingFile> image_ahead;
        std::optional<PendingFile> review_ahead;
        if (c.written_ahead) {
            image_ahead.emplace(store.write_ahead(result.image, image_bytes));
            // The review file written ahead is the one the expected set names
            // sayfa-001-kontrol.jpg.
            review_ahead.emplace(store.write_ahead(review_image_path(result.image, 1), review_bytes));
            files.image_written = &*image_ahead;
            files.review_written = &*review_ahead;
        }
        // A span of one page is stored, and the result reports pages stored and the first error.
        const JobStore::NewPagesStored stored = store.store_new_pages(meta.id, std::span(&files, 1));
        ASSERT_FALSE(stored.error) << c.what;
        EXPECT_EQ(stored.count, 1u) << c.what;
        EXPECT_EQ(ops.forgotten, c.forgotten) << c.what;
        EXPECT_EQ(read_file(result.image), image_bytes) << c.what;
        // control is set on the result only when the review image reached disk.
        EXPECT_EQ(read.result.control.has_value(), c.review_named) << c.what;
        if (c.review_named) {
            EXPECT_EQ(read_file(*read.result.control), review_bytes) << c.what;
        }
    }
}

// write_reread_images writes the turned image over the page image and the review image beside it,
// releases both from the cache and sets control to the review file.
TEST(JobStore, AReadAgainPagesImagesLeaveTheCacheOnceOnDisk) {
    TempDir dir;
    CacheWatchingOps ops;
    JobStore store(dir.path(), ops);
    const JobMeta meta = store.create_job(std::nullopt).value();
    PageResult result;
    result.session = meta.id;
    result.page = 3;
    result.image = (dir.path() / meta.id / page_image_name(3)).string();
    PageInMemory read(result);
    read.turned_jpeg = std::string(90'000, 't');
    read.review_jpeg = std::string(80'000, 'r');
    store.write_reread_images(read);
    EXPECT_EQ(ops.forgotten, (std::set<std::string>{"sayfa-003.jpg", "sayfa-003-kontrol.jpg"}));
    EXPECT_EQ(read_file(result.image), *read.turned_jpeg);
    ASSERT_TRUE(read.result.control);
    EXPECT_EQ(read_file(*read.result.control), *read.review_jpeg);
}

// next_page_number returns one more than the highest page found in the map or among numbered
// images on disk, so the number of an image without a brief is never reused. With map {1, 2} and
// sayfa-007.jpg on disk, the next page is 8. Records, review images and upper-case JPG names do
// not count.
TEST(JobStore, NextPageNumberPassesMapAndImagesOnDisk) {
    const struct {
        const char* what;
        std::initializer_list<std::uint64_t> map;
        std::vector<std::string> files;
        std::uint64_t expected;
    } cases[] = {
        {"new job", {}, {}, 1},
        {"map only", {1, 2, 5}, {}, 6},
        {"images past the map", {1, 2}, {"sayfa-001.jpg", "sayfa-002.jpg", "sayfa-007.jpg"}, 8},
        {"images of deleted briefs", {}, {"sayfa-003.jpg", "sayfa-+9.jpg"}, 10},
        {"map past the images", {12}, {"sayfa-004.jpg"}, 13},
        {"records and control images do not count", {2},
         {"sayfa-040.json", "sayfa-050-kontrol.jpg", "sayfa-060.JPG"}, 3},
    };
    for (const auto& c : cases) {
        TempDir dir;
        JobStore store(dir.path());
        const JobMeta meta = job_with_pages("77", c.map);
        // The folder is made so the images can be placed in it. The metadata itself is never saved
        // here.
        fs::create_directories(dir.path() / "77");
        for (const auto& name : c.files) write_file(dir.path() / "77" / name, "x");
        auto next = store.next_page_number(meta);
        ASSERT_TRUE(next) << c.what;
        EXPECT_EQ(*next, c.expected) << c.what;
    }
    TempDir dir;
    JobStore store(dir.path());
    fs::create_directories(dir.path() / "77");
    // An image at the uint64 maximum leaves no number to give, so next_page_number fails with
    // kNoPageNumberLeft instead of wrapping to zero.
    write_file(dir.path() / "77" / "sayfa-18446744073709551615.jpg", "x");
    auto none_left = store.next_page_number(job_with_pages("77", {}));
    ASSERT_FALSE(none_left);
    EXPECT_EQ(none_left.error().message(), kNoPageNumberLeft);
}

}  // namespace
}  // namespace kavrin::jobs
