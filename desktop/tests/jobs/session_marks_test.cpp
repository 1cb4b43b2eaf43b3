// A session's marks in its job folder: a running session's mark becomes an
// interrupted one only at the next start, an opening tells it once and with
// the pages the session left, a session's normal end removes both, and a
// link planted in a mark's place is never followed.

#include <gtest/gtest.h>

#include <chrono>

#include "common/atomic_file.hpp"
#include "jobs/interrupted_changes.hpp"
#include "jobs/job_files.hpp"
#include "jobs/session_marks.hpp"
#include "test_files.hpp"

namespace kavrin::jobs {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::TempDir;
using test::write_file;

struct PagesCase {
    const char* name;
    std::vector<std::uint64_t> mapped;
    std::vector<std::uint64_t> images;
    std::uint64_t first_page;
    std::uint64_t expected;
};

class PagesOfSession : public ::testing::TestWithParam<PagesCase> {};

TEST_P(PagesOfSession, CountsEveryPageFromTheFirstOnce) {
    const PagesCase& c = GetParam();
    std::map<std::uint64_t, PageBrief> pages;
    for (const std::uint64_t page : c.mapped) pages[page] = PageBrief{};
    EXPECT_EQ(pages_of_session(pages, c.images, c.first_page), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PagesOfSession,
    ::testing::Values(
        // The earlier sessions' pages are not the interrupted one's.
        PagesCase{"OnlyFromItsFirstPage", {1, 2, 3, 4, 5}, {1, 2, 3, 4, 5}, 4, 2},
        // Images the start-up has not yet taken in are pages saved all the same.
        PagesCase{"ImagesNotYetInTheMap", {1, 2, 3}, {1, 2, 3, 4, 5}, 3, 3},
        PagesCase{"RecordsWithoutImages", {7, 8}, {}, 7, 2},
        PagesCase{"NothingStoredYet", {1, 2}, {1, 2}, 3, 0},
        PagesCase{"AnEmptyJob", {}, {}, 1, 0}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

struct MarkCase {
    const char* name;
    const char* text;
    bool reads;
};

class SessionMarkText : public ::testing::TestWithParam<MarkCase> {};

TEST_P(SessionMarkText, ReadsOnlyAWholeMark) {
    const MarkCase& c = GetParam();
    EXPECT_EQ(SessionMark::from_json(c.text).ok(), c.reads) << c.text;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionMarkText,
    ::testing::Values(MarkCase{"Whole", R"({"source":"import","started_at":1741170420,"first_page":5})", true},
                      MarkCase{"AnyOrder", R"({"first_page":5,"source":"adf","started_at":1})", true},
                      MarkCase{"NoFirstPage", R"({"source":"import","started_at":1})", false},
                      MarkCase{"NegativePage", R"({"source":"import","started_at":1,"first_page":-1})", false},
                      MarkCase{"Torn", R"({"source":"import","started_at":17411)", false},
                      MarkCase{"NotAnObject", "[]", false}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(SessionMarkText, ReadsBackWhatItWrites) {
    const SessionMark mark{"pdf", 1741170420, 41};
    EXPECT_EQ(SessionMark::from_json(mark.to_json()).value(), mark);
}

// A data folder with one job of three pages from an earlier session.
struct OneJob {
    TempDir dir{"session-marks"};
    fs::path data = dir.path() / "veri";
    fs::path root = data / "taramalar";
    JobStore store{root, system_file_ops(), [] {
                       return std::chrono::system_clock::time_point(std::chrono::seconds(1741170420));
                   }};
    std::string id;
    fs::path folder;

    OneJob() {
        id = store.create_job(std::string("Deneme")).value().id;
        folder = root / id;
        for (std::uint64_t page = 1; page <= 3; ++page) add_page(page);
    }

    // The page's image and its entry in the page map.
    void add_page(std::uint64_t page) {
        write_file(folder / page_image_name(page), "jpeg");
        ASSERT_TRUE(store.update(id, [&](JobMeta& meta) { meta.pages[page] = PageBrief{}; }));
    }
};

TEST(SessionMarks, AKilledSessionIsToldOnceAtTheFirstOpeningAfterTheNextStart) {
    OneJob job;
    ASSERT_TRUE(mark_session_running(job.store, job.id, {"import", 1741170420, 4}));
    job.add_page(4);
    job.add_page(5);
    // A page whose image was written before the kill, and its record not.
    write_file(job.folder / page_image_name(6), "jpeg");

    // While the session could still run, nothing is told.
    EXPECT_FALSE(take_interrupted_session(job.store, job.id));
    EXPECT_EQ(finish_interrupted_changes(job.store).interrupted_sessions, 1u);
    EXPECT_FALSE(fs::exists(job.folder / kRunningSessionFileName));

    const auto told = take_interrupted_session(job.store, job.id);
    ASSERT_TRUE(told);
    EXPECT_EQ(*told, (InterruptedSession{"import", 1741170420, 3}));
    EXPECT_FALSE(take_interrupted_session(job.store, job.id)) << "told once";
    EXPECT_EQ(finish_interrupted_changes(job.store).interrupted_sessions, 0u);
}

TEST(SessionMarks, ANormalEndRemovesItsMarkAndAnEarlierInterruptedOne) {
    OneJob job;
    ASSERT_TRUE(mark_session_running(job.store, job.id, {"adf", 1, 4}));
    ASSERT_EQ(finish_interrupted_changes(job.store).interrupted_sessions, 1u);
    // The next session of the job ends normally before the job was opened.
    ASSERT_TRUE(mark_session_running(job.store, job.id, {"import", 2, 4}));
    clear_session_marks(job.store, job.id);
    EXPECT_FALSE(fs::exists(job.folder / kRunningSessionFileName));
    EXPECT_FALSE(fs::exists(job.folder / kInterruptedSessionFileName));
    EXPECT_FALSE(take_interrupted_session(job.store, job.id));
}

TEST(SessionMarks, ASecondInterruptionReplacesTheFirst) {
    OneJob job;
    ASSERT_TRUE(mark_session_running(job.store, job.id, {"adf", 1, 2}));
    ASSERT_EQ(finish_interrupted_changes(job.store).interrupted_sessions, 1u);
    ASSERT_TRUE(mark_session_running(job.store, job.id, {"import", 2, 3}));
    ASSERT_EQ(finish_interrupted_changes(job.store).interrupted_sessions, 1u);
    EXPECT_EQ(take_interrupted_session(job.store, job.id), (InterruptedSession{"import", 2, 1}));
}

TEST(SessionMarks, AMarkThatDoesNotReadGoesUntold) {
    OneJob job;
    write_file(job.folder / kInterruptedSessionFileName, R"({"source":"import")");
    EXPECT_FALSE(take_interrupted_session(job.store, job.id));
    EXPECT_FALSE(fs::exists(job.folder / kInterruptedSessionFileName));
}

TEST(SessionMarks, ALinkInAMarksPlaceIsNeverFollowed) {
    OneJob job;
    const fs::path outside = job.dir.path() / "baska.json";
    const std::string text = SessionMark{"import", 1, 1}.to_json();
    write_file(outside, text);
    fs::create_symlink(outside, job.folder / kInterruptedSessionFileName);
    EXPECT_FALSE(take_interrupted_session(job.store, job.id));
    EXPECT_FALSE(fs::is_symlink(job.folder / kInterruptedSessionFileName));
    EXPECT_EQ(read_file(outside), text);

    // A session's start replaces a link with its own file.
    fs::create_symlink(outside, job.folder / kRunningSessionFileName);
    ASSERT_TRUE(mark_session_running(job.store, job.id, {"adf", 2, 4}));
    EXPECT_FALSE(fs::is_symlink(job.folder / kRunningSessionFileName));
    EXPECT_EQ(read_file(outside), text);
}

TEST(SessionMarks, AJobFolderReachedThroughALinkGetsNoMark) {
    OneJob job;
    const fs::path elsewhere = job.dir.path() / "baska";
    fs::rename(job.folder, elsewhere);
    fs::create_directory_symlink(elsewhere, job.folder);
    EXPECT_FALSE(mark_session_running(job.store, job.id, {"import", 1, 4}));
    EXPECT_FALSE(fs::exists(elsewhere / kRunningSessionFileName));
}

// A session that started a job and stored nothing leaves an empty folder:
// the start removes it, mark and all.
TEST(SessionMarks, AnEmptyJobOfAKilledSessionStillGoes) {
    TempDir dir{"session-marks"};
    JobStore store{dir.path() / "veri" / "taramalar"};
    const std::string id = store.create_job(std::nullopt).value().id;
    ASSERT_TRUE(mark_session_running(store, id, {"import", 1, 1}));
    const FinishedChanges finished = finish_interrupted_changes(store);
    EXPECT_EQ(finished.empty_jobs, 1u);
    EXPECT_FALSE(fs::exists(store.root() / id));
}

}  // namespace
}  // namespace kavrin::jobs
