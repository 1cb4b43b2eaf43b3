// Deletes are all or nothing across a kill: a delete of pages or of a job
// stopped at every one of its file steps, then the start-up's finishing,
// leaves every job whole (its page map, page images and records agree) and a
// deleted job never comes back; deletes wait for the recovery; a page read
// again never outlives its delete; folders an interrupted session left
// empty go at the start.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

#include "common/atomic_file.hpp"
#include "file_steps.hpp"
#include "jobs/interrupted_changes.hpp"
#include "jobs/job_commands.hpp"
#include "jobs/job_files.hpp"
#include "recovery/recover_orphan_scans.hpp"
#include "shell/background_threads.hpp"
#include "test_files.hpp"
#include "test_records.hpp"

namespace kavrin::jobs {
namespace {

namespace fs = std::filesystem;
using test::FileSteps;
using test::read_file;
using test::TempDir;
using test::write_file;

// Far more steps than any delete of the fixture takes: the loops end when a
// delete runs through, this only bounds a loop that would not.
constexpr std::size_t kMaxSteps = 200;

// A data folder with two jobs of four pages each, every page with its image,
// review image and record; the first job has an answer key.
struct TwoJobs {
    TempDir dir{"deletes"};
    fs::path data = dir.path() / "veri";
    fs::path root = data / "taramalar";
    std::int64_t millis = 1741170420123;
    JobStore store{root, system_file_ops(),
                   [this] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(millis)); }};
    std::string first;
    std::string second;

    TwoJobs() {
        first = make_job();
        ++millis;
        second = make_job();
        write_file(root / first / kKeyFileName, R"({"summary":null})");
    }

    std::string make_job() {
        auto meta = store.create_job(std::string("Deneme"));
        EXPECT_TRUE(meta);
        for (std::uint64_t page = 1; page <= 4; ++page) {
            const fs::path image = root / meta->id / page_image_name(page);
            write_file(image, "jpg " + std::to_string(page));
            write_file(root / meta->id / control_image_name(page), "kontrol");
            EXPECT_TRUE(store.store_page(meta->id, test::stored_page(meta->id, page, image, "f")));
        }
        return meta->id;
    }

    // What the next start does before any command: the interrupted writes,
    // then the interrupted changes. Gives the store the program would use.
    std::unique_ptr<JobStore> restart() const {
        (void)remove_interrupted_writes(data, 3);
        auto restarted = std::make_unique<JobStore>(root);
        (void)finish_interrupted_changes(*restarted);
        return restarted;
    }
};

std::set<std::uint64_t> numbered_files(const fs::path& folder, std::string_view suffix) {
    std::set<std::uint64_t> numbers;
    for (const std::string& name : test::file_names(folder)) {
        if (!name.starts_with("sayfa-") || !name.ends_with(suffix)) continue;
        const std::string_view middle(name.data() + 6, name.size() - 6 - suffix.size());
        if (const auto number = decimal_number(middle)) numbers.insert(*number);
    }
    return numbers;
}

// The job's page map, its page images, review images and records name the
// same pages, and nothing waits to be taken in or finished.
std::set<std::uint64_t> expect_whole(const JobStore& store, const std::string& id) {
    SCOPED_TRACE("job " + id);
    const fs::path folder = store.root() / id;
    auto meta = store.load(id);
    if (!meta) {
        ADD_FAILURE() << meta.error().message();
        return {};
    }
    std::set<std::uint64_t> listed;
    for (const auto& entry : meta->pages) listed.insert(entry.first);
    std::set<std::uint64_t> images;
    for (const auto& [number, path] : list_page_images(folder)) images.insert(number);
    EXPECT_EQ(images, listed);
    EXPECT_EQ(numbered_files(folder, "-kontrol.jpg"), listed);
    EXPECT_EQ(numbered_files(folder, ".json"), listed);
    auto opened = open_job(store, id);
    EXPECT_TRUE(opened);
    if (opened) {
        EXPECT_EQ(opened->pages.size(), listed.size());
    }
    EXPECT_FALSE(fs::exists(folder / kPagesBeingDeletedFileName));
    return listed;
}

void expect_nothing_to_recover(const JobStore& store) {
    const recovery::RecoveryWork work = recovery::find_recovery_work(store);
    EXPECT_TRUE(work.orphans.empty());
    EXPECT_TRUE(work.unrecorded.empty());
}

// Runs `change` on a fresh pair of jobs, killed at each of its file steps in
// turn until it runs through, and hands what the next start finds to
// `check` (the jobs, the restarted store, the steps taken). Gives the number
// of steps the change takes.
template <class Change, class Check>
std::size_t kill_at_every_step(Change change, Check check) {
    std::size_t step = 0;
    for (; step < kMaxSteps; ++step) {
        SCOPED_TRACE("killed at step " + std::to_string(step));
        TwoJobs jobs;
        FileSteps steps(step);
        JobStore killed(jobs.root, steps);
        try {
            change(killed, jobs);
        } catch (const FileSteps::Killed&) {
        }
        const auto restarted = jobs.restart();
        check(jobs, *restarted, steps);
        EXPECT_EQ(expect_whole(*restarted, jobs.second).size(), 4u);
        expect_nothing_to_recover(*restarted);
        if (!steps.killed()) break;
    }
    EXPECT_LT(step, kMaxSteps);
    return step;
}

TEST(InterruptedDeletes, PagesDeletedUpToAnyStepAreAllOrNoneAfterTheNextStart) {
    const std::size_t steps_taken = kill_at_every_step(
        [](JobStore& killed, const TwoJobs& jobs) { (void)killed.delete_pages(jobs.first, {2, 3}); },
        [](const TwoJobs& jobs, const JobStore& restarted, const FileSteps& steps) {
            const std::set<std::uint64_t> left = expect_whole(restarted, jobs.first);
            const bool none = left == std::set<std::uint64_t>{1, 2, 3, 4};
            const bool all = left == std::set<std::uint64_t>{1, 4};
            EXPECT_TRUE(none || all);
            // Once the numbers to delete are on disk, the delete is done, at the latest by the next start.
            bool numbers_written = !steps.killed();
            for (const auto& done : steps.steps())
                if (done.operation == "rename" && done.path.filename() == kPagesBeingDeletedFileName)
                    numbers_written = true;
            EXPECT_EQ(all, numbers_written);
            EXPECT_TRUE(fs::exists(jobs.root / jobs.first / kKeyFileName));
        });
    EXPECT_GT(steps_taken, 10u) << "the delete takes its steps through the store's file layer";
}

TEST(InterruptedDeletes, AJobDeletedUpToAnyStepIsWholeOrGoneForGood) {
    kill_at_every_step([](JobStore& killed, const TwoJobs& jobs) { (void)killed.delete_job(jobs.first); },
                       [](const TwoJobs& jobs, const JobStore& restarted, const FileSteps& steps) {
                           if (fs::exists(jobs.root / jobs.first)) {
                               EXPECT_TRUE(steps.killed()) << "a delete that ran through leaves no folder";
                               EXPECT_EQ(expect_whole(restarted, jobs.first).size(), 4u);
                           } else {
                               EXPECT_FALSE(restarted.load(jobs.first));
                           }
                           EXPECT_TRUE(test::file_names(restarted.deleted_jobs_folder()).empty());
                       });
}

// A kill in the middle of removing a moved folder leaves part of it beside
// the root: the next start removes it and no job of it comes back.
TEST(InterruptedDeletes, APartlyRemovedJobBesideTheRootNeverComesBack) {
    TwoJobs jobs;
    const fs::path moved = jobs.store.deleted_jobs_folder() / jobs.first;
    fs::create_directories(moved.parent_path());
    fs::rename(jobs.root / jobs.first, moved);
    fs::remove(moved / kMetaFileName);
    fs::remove(moved / page_record_name(1));
    const auto restarted = jobs.restart();
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_EQ(list_jobs(*restarted).size(), 1u);
    expect_nothing_to_recover(*restarted);
}

TEST(InterruptedDeletes, ADeleteOfAJobOfAnIdDeletedBeforeReplacesWhatThatLeft) {
    TwoJobs jobs;
    const fs::path leftover = jobs.store.deleted_jobs_folder() / jobs.first / "kalan.jpg";
    fs::create_directories(leftover.parent_path());
    write_file(leftover, "x");
    ASSERT_TRUE(jobs.store.delete_job(jobs.first));
    EXPECT_FALSE(fs::exists(jobs.root / jobs.first));
    EXPECT_FALSE(fs::exists(leftover));
}

TEST(EmptyJobFolders, OnlyThoseASessionLeftUnfilledGo) {
    JobMeta fresh;
    fresh.id = "1";
    fresh.created_at = 100;
    fresh.updated_at = 100;
    JobMeta emptied = fresh;  // every page deleted by the user
    emptied.updated_at = 160;
    JobMeta with_run = fresh;
    with_run.runs.push_back({100, "import", std::nullopt, 2});
    JobMeta with_page = fresh;
    with_page.pages[1] = {};
    const struct {
        const char* what;
        JobFolderContents contents;
        bool removed;
    } cases[] = {
        {"no job file, nothing else", {false, std::nullopt, false, false}, true},
        {"a job file never changed, no page", {true, fresh, false, false}, true},
        {"a page image or record", {true, fresh, true, false}, false},
        {"an answer key", {true, fresh, false, true}, false},
        {"pages deleted by the user", {true, emptied, false, false}, false},
        {"a finished run", {true, with_run, false, false}, false},
        {"a page in its map", {true, with_page, false, false}, false},
        {"a job file that does not read", {true, std::nullopt, false, false}, false},
        {"a scan folder to recover", {false, std::nullopt, true, false}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(left_empty_by_a_session(c.contents), c.removed) << c.what;
}

TEST(EmptyJobFolders, TheStartRemovesThemAndKeepsEveryOther) {
    TwoJobs jobs;
    auto unfilled = jobs.store.create_job(std::nullopt);  // a session killed before its first page
    ASSERT_TRUE(unfilled);
    const fs::path bare = jobs.root / "1741170420999";  // killed between the folder and its job file
    fs::create_directories(bare);
    jobs.millis += 60'000;  // the user deletes later
    ASSERT_TRUE(jobs.store.delete_pages(jobs.second, {1, 2, 3, 4}));
    const auto restarted = jobs.restart();
    EXPECT_FALSE(fs::exists(jobs.root / unfilled->id));
    EXPECT_FALSE(fs::exists(bare));
    EXPECT_TRUE(fs::exists(jobs.root / jobs.second / kMetaFileName)) << "a job the user emptied stays";
    EXPECT_EQ(expect_whole(*restarted, jobs.first).size(), 4u);
}

TEST(DeletesDuringTheRecovery, AreRefusedInTurkishUntilTheRecoveryIsDoneWithTheJob) {
    TwoJobs jobs;
    const std::string orphan = "1741170420500";
    fs::create_directories(jobs.root / orphan);
    for (std::uint64_t page = 1; page <= 3; ++page)
        write_file(jobs.root / orphan / page_image_name(page), "jpg");
    // The recovery reads its pages one at a time, each when the test lets it.
    std::mutex gate_lock;
    std::condition_variable gate_moved;
    int pages_allowed = 0;
    int pages_read = 0;
    const ReadStoredPage reader = [&](const forms::FormRegistryHandle&, const std::optional<std::string>&,
                                      const fs::path& image, const std::string& id, std::uint64_t page) {
        std::unique_lock guard(gate_lock);
        gate_moved.wait(guard, [&] { return pages_read < pages_allowed; });
        ++pages_read;
        gate_moved.notify_all();
        PageResult result;
        result.session = id;
        result.page = page;
        result.image = image.string();
        return result;
    };
    const auto allow_pages = [&](int count) {
        std::unique_lock guard(gate_lock);
        pages_allowed = count;
        gate_moved.notify_all();
        gate_moved.wait(guard, [&] { return pages_read == count; });
    };
    auto threads = std::make_shared<shell::BackgroundThreads>();
    auto store = std::make_shared<JobStore>(jobs.root);
    ASSERT_TRUE(recovery::start_recovery_thread(store, nullptr, reader, recovery::find_recovery_work(*store), *threads));
    allow_pages(1);

    std::atomic<bool> scanning{false};
    EXPECT_EQ(delete_pages(*store, scanning, orphan, {1}).error().message(), kJobBeingRecovered);
    EXPECT_EQ(delete_job(*store, scanning, orphan).error().message(), kJobBeingRecovered);
    // Other jobs are not held up.
    EXPECT_TRUE(delete_pages(*store, scanning, jobs.second, {4}));

    allow_pages(3);
    ASSERT_TRUE(threads->close_and_wait(std::chrono::seconds(10)));
    EXPECT_EQ(store->load(orphan)->pages.size(), 3u);
    EXPECT_EQ(numbered_files(jobs.root / orphan, ".json").size(), 3u);
    EXPECT_TRUE(delete_pages(*store, scanning, orphan, {1}));
    EXPECT_TRUE(delete_job(*store, scanning, orphan));
    EXPECT_FALSE(fs::exists(jobs.root / orphan));
}

// Rounds of a page read again racing a delete of that page; not a speed test.
constexpr int kRaceRounds = 25;

TEST(PageChanges, AReadingRacingADeleteOfItsPageLeavesNoGhost) {
    std::mt19937 random(29);
    for (int round = 0; round < kRaceRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TwoJobs jobs;
        const fs::path image = jobs.root / jobs.first / page_image_name(2);
        const auto pause = std::chrono::microseconds(random() % 1500);
        const ReadStoredPage slow_reader = [pause](const forms::FormRegistryHandle&, const std::optional<std::string>&,
                                                   const fs::path& path, const std::string& id, std::uint64_t page) {
            std::this_thread::sleep_for(pause);
            PageResult result;
            result.session = id;
            result.page = page;
            result.image = path.string();
            return result;
        };
        std::atomic<bool> scanning{false};
        std::thread reader([&] {
            (void)reread_page(jobs.store, nullptr, slow_reader, jobs.first, 2, image.string(), "f");
        });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 1500));
        ASSERT_TRUE(delete_pages(jobs.store, scanning, jobs.first, {2}));
        reader.join();
        EXPECT_EQ(expect_whole(jobs.store, jobs.first), (std::set<std::uint64_t>{1, 3, 4}));
    }
}

}  // namespace
}  // namespace kavrin::jobs
