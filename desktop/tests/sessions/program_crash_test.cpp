// No page lost, whatever ends the program: the real program killed at
// several points of an import and of the start-up recovery, quit in the
// middle of an import and right after one, and run out of disk space. After
// each, every page image on disk opens as a page of its job and no JSON file
// is torn. An import that never reached its end is told once, at the first
// opening of its job after the next start.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/atomic_file.hpp"
#include "common/json_write.hpp"
#include "jobs/job_files.hpp"
#include "jobs/job_meta.hpp"
#include "jobs/job_store.hpp"
#include "jobs/page_record.hpp"
#include "jobs/session_marks.hpp"
#include "program_job_test.hpp"
#include "sessions/page_pipeline.hpp"
#include "sheet_files.hpp"

namespace kavrin::sessions {
namespace {

namespace fs = std::filesystem;
using kavrin::test::CallReply;
using kavrin::test::json_string;
using kavrin::test::member_of;
using kavrin::test::paths_json;
using kavrin::test::RunningProgram;
using kavrin::test::unquoted;

// Upper bound of the wait for the start-up recovery; not a speed requirement.
constexpr auto kRecoveryDeadline = std::chrono::seconds(60);

// The jobs and pages a folder of jobs holds on disk, read as the tests see them.
struct JobOnDisk {
    std::optional<jobs::JobMeta> meta;
    std::vector<std::uint64_t> images;
};

JobOnDisk job_on_disk(const fs::path& folder) {
    JobOnDisk job;
    if (auto meta = jobs::JobMeta::from_json(test::read_file(folder / jobs::kMetaFileName))) job.meta = *meta;
    for (const auto& [number, path] : jobs::list_page_images(folder)) job.images.push_back(number);
    return job;
}

// Every page image is a page of the job, with a record that reads; every
// JSON file is whole; nothing of a write is left half done.
void expect_no_page_lost(const fs::path& folder) {
    SCOPED_TRACE(folder.string());
    const JobOnDisk job = job_on_disk(folder);
    ASSERT_TRUE(job.meta) << "the job file reads";
    for (const std::uint64_t page : job.images) {
        EXPECT_TRUE(job.meta->pages.contains(page)) << "page " << page << " is in its job";
        auto record = jobs::StoredPage::from_json(test::read_file(folder / jobs::page_record_name(page)));
        ASSERT_TRUE(record) << page;
        EXPECT_EQ(record->result.page, page);
        EXPECT_EQ(job.meta->pages.at(page), jobs::brief_of(record->result)) << page;
    }
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        EXPECT_FALSE(is_atomic_write_temporary(name)) << name;
        if (name.starts_with("sayfa-") && name.ends_with(".json")) {
            EXPECT_TRUE(jobs::StoredPage::from_json(test::read_file(entry.path()))) << name;
        }
        if (name.ends_with(".jpg")) {
            EXPECT_GT(fs::file_size(entry.path()), 0u) << name;
        }
    }
}

class ProgramCrash : public kavrin::test::ProgramJobTest {
protected:
    // `count` copies of one sheet as files to import.
    std::vector<std::string> sheet_files(int count, std::uint64_t seed) const {
        const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", seed).page.image);
        fs::create_directories(inbox());
        std::vector<std::string> paths;
        for (int i = 0; i < count; ++i) {
            const fs::path path = inbox() / ("s" + std::to_string(seed) + "-" + std::to_string(i) + ".jpg");
            test::write_file(path, jpeg);
            paths.push_back(path.string());
        }
        return paths;
    }

    // Waits, with an upper bound, until every page image of the job is in
    // its page map, as the start-up recovery leaves it.
    bool wait_until_recovered(const fs::path& folder) const {
        const auto deadline = std::chrono::steady_clock::now() + kRecoveryDeadline;
        while (std::chrono::steady_clock::now() < deadline) {
            const JobOnDisk job = job_on_disk(folder);
            bool whole = job.meta.has_value();
            for (const std::uint64_t page : job.images) whole = whole && job.meta->pages.contains(page);
            if (whole) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    static void quit(RunningProgram& program) {
        program.kill(SIGTERM);
        EXPECT_EQ(program.wait_exit(), 0);
    }
};

// Killed while a page is in hand (its image written and its record not yet,
// or its record and not yet its brief), at a different moment each time; the
// next start takes the page in.
TEST_F(ProgramCrash, AnImportKilledAtAnyPointLosesNoPage) {
    const std::vector<std::string> paths = sheet_files(12, 301);
    constexpr int kKills = 5;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE("kill " + std::to_string(round));
        std::string id;
        {
            RunningProgram program(home(), data());
            ASSERT_TRUE(program.started());
            id = start_import(program, paths);
            for (int page = 0; page <= round % 3; ++page) ASSERT_TRUE(program.wait_event("scan-page"));
            // A few milliseconds more each round move the kill along the page in hand.
            std::this_thread::sleep_for(std::chrono::milliseconds(round * 9));
            program.kill(SIGKILL);
            EXPECT_EQ(program.wait_exit(), 128 + SIGKILL);
        }
        RunningProgram again(home(), data());
        ASSERT_TRUE(again.started());
        ASSERT_TRUE(wait_until_recovered(job_folder(id)));
        expect_no_page_lost(job_folder(id));
        const CallReply opened = again.call("open_job", R"({"id":)" + json_string(id) + "}");
        ASSERT_TRUE(opened.ok) << opened.value;
        EXPECT_EQ(member_of(member_of(opened.value, "job"), "pages"), std::to_string(meta(id).pages.size()));
        quit(again);
    }
}

// The recovery of a folder without a job file killed early, then again a
// little later: the start after takes in every page.
TEST_F(ProgramCrash, ARecoveryKilledAtAnyPointResumes) {
    const std::string id = "1741154820123";
    const fs::path folder = job_folder(id);
    fs::create_directories(folder);
    const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", 302).page.image);
    constexpr int kPages = 12;
    for (int page = 1; page <= kPages; ++page) test::write_file(folder / jobs::page_image_name(page), jpeg);

    for (const int delay_ms : {0, 40, 150}) {
        RunningProgram program(home(), data());
        ASSERT_TRUE(program.started());
        std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
        program.kill(SIGKILL);
        EXPECT_EQ(program.wait_exit(), 128 + SIGKILL);
    }
    RunningProgram again(home(), data());
    ASSERT_TRUE(again.started());
    ASSERT_TRUE(wait_until_recovered(folder));
    expect_no_page_lost(folder);
    EXPECT_EQ(meta(id).pages.size(), static_cast<std::size_t>(kPages));
    quit(again);
}

// A quit stops the import at a page boundary and waits for it: every page is
// in the job and the run is recorded, without any start after.
TEST_F(ProgramCrash, AQuitInTheMiddleOfAnImportEndsTheSessionFirst) {
    const std::vector<std::string> paths = sheet_files(30, 303);
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string id = start_import(program, paths);
    ASSERT_TRUE(program.wait_event("scan-page"));
    ASSERT_TRUE(program.wait_event("scan-page"));
    quit(program);

    expect_no_page_lost(job_folder(id));
    const jobs::JobMeta job = meta(id);
    EXPECT_GE(job.pages.size(), 2u);
    EXPECT_LT(job.pages.size(), paths.size());
    ASSERT_EQ(job.runs.size(), 1u);
    EXPECT_EQ(job.runs[0].pages, job.pages.size());
}

// Quitting right after an import, many times: the program ends cleanly each time.
TEST_F(ProgramCrash, AQuitRightAfterAnImportEndsCleanly) {
    const std::vector<std::string> paths = sheet_files(1, 304);
    constexpr int kQuits = 12;
    for (int round = 0; round < kQuits; ++round) {
        SCOPED_TRACE("quit " + std::to_string(round));
        RunningProgram program(home(), data());
        ASSERT_TRUE(program.started());
        start_import(program, paths);
        ASSERT_TRUE(program.wait_event("scan-finished"));
        quit(program);
    }
}

// How an import in the middle of its pages ends.
enum class ImportEnd { Killed, Quit, Finished };

struct ImportEndCase {
    const char* name;
    ImportEnd end;
    bool told;  // the job's next opening says its import stopped half way
};

class InterruptedImportNotice : public ProgramCrash, public ::testing::WithParamInterface<ImportEndCase> {};

// Killed or quit in the middle of an import, the program says so once at the
// first opening of the job after the next start, with the pages the import
// left (taken in by the start if need be); an import that ended leaves nothing to say.
TEST_P(InterruptedImportNotice, IsToldOnceAtTheFirstOpeningAfterTheNextStart) {
    const ImportEndCase& c = GetParam();
    const std::vector<std::string> paths = sheet_files(30, 306);
    std::string id;
    {
        RunningProgram program(home(), data());
        ASSERT_TRUE(program.started());
        id = start_import(program, paths);
        if (c.end == ImportEnd::Finished) {
            ASSERT_TRUE(program.wait_event("scan-finished"));
        } else {
            ASSERT_TRUE(program.wait_event("scan-page"));
            ASSERT_TRUE(program.wait_event("scan-page"));
        }
        if (c.end == ImportEnd::Killed) {
            program.kill(SIGKILL);
            EXPECT_EQ(program.wait_exit(), 128 + SIGKILL);
        } else {
            quit(program);
        }
    }
    const std::size_t saved = jobs::list_page_images(job_folder(id)).size();
    ASSERT_GE(saved, c.end == ImportEnd::Finished ? paths.size() : 1u);

    RunningProgram again(home(), data());
    ASSERT_TRUE(again.started());
    const std::string open = R"({"id":)" + json_string(id) + R"(,"measures":false})";
    const CallReply first = again.call("open_job", open);
    ASSERT_TRUE(first.ok) << first.value;
    const std::string told = member_of(first.value, "interrupted_session");
    if (c.told) {
        ASSERT_FALSE(told.empty()) << first.value.substr(0, 200);
        EXPECT_EQ(unquoted(member_of(told, "source")), "import");
        EXPECT_EQ(member_of(told, "pages"), std::to_string(saved));
    } else {
        EXPECT_TRUE(told.empty()) << told;
    }
    const CallReply second = again.call("open_job", open);
    ASSERT_TRUE(second.ok) << second.value;
    EXPECT_TRUE(member_of(second.value, "interrupted_session").empty()) << "told once";
    EXPECT_FALSE(fs::exists(job_folder(id) / jobs::kRunningSessionFileName));
    EXPECT_FALSE(fs::exists(job_folder(id) / jobs::kInterruptedSessionFileName));
    quit(again);
}

INSTANTIATE_TEST_SUITE_P(Table, InterruptedImportNotice,
                         ::testing::Values(ImportEndCase{"Killed", ImportEnd::Killed, true},
                                           ImportEndCase{"QuitInTheMiddle", ImportEnd::Quit, true},
                                           ImportEndCase{"Finished", ImportEnd::Finished, false}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// The data folder on a small file system of its own (a tmpfs in a mount
// namespace made for the program): the pages that fit are stored and
// counted, the session ends with the failure, nothing half written stays.
TEST_F(ProgramCrash, AFullDiskEndsTheImportWithItsErrorAndCountsOnlyStoredPages) {
    if (::getuid() != 0 || std::system("unshare -m true >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "a mount namespace cannot be made here (needs root and unshare -m)";
    const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", 305).page.image);
    // The pages read while others are stored are stored together, their
    // images before their records: the room holds the most pages the
    // pipeline can hand over at once (each page's image, a review image of
    // at most its size and its record), so the first of them is always
    // stored, and there are three times as many pages as that.
    const std::size_t largest_batch = default_page_workers() * kPagesHeldPerWorker + 1;
    const std::vector<std::string> paths = sheet_files(static_cast<int>(3 * largest_batch), 305);
    constexpr std::size_t kRecordRoomBytes = 32 * 1024;
    constexpr std::size_t kJobFileRoomKib = 64;
    const std::size_t room_kib = largest_batch * (2 * jpeg.size() + kRecordRoomBytes) / 1024 + kJobFileRoomKib;
    fs::create_directories(data());
    const std::vector<std::string> wrapper = {
        "unshare", "-m", "--propagation", "private", "sh", "-c",
        "mount -t tmpfs -o size=" + std::to_string(room_kib) + "k kavrin-test \"$0\" && exec \"$@\"",
        data().string()};
    RunningProgram program(home(), data(), wrapper);
    ASSERT_TRUE(program.started());
    const std::string id = start_import(program, paths);
    const std::optional<std::string> finished = program.wait_event("scan-finished");
    ASSERT_TRUE(finished);

    const std::string error = unquoted(member_of(*finished, "error"));
    EXPECT_TRUE(error.starts_with("Görüntü kaydedilemedi: ") || error.starts_with("Sayfa kaydedilemedi: ") ||
                error.starts_with("Oturum kaydedilemedi: "))
        << *finished;
    const fs::path folder = program.seen(job_folder(id));
    const JobOnDisk job = job_on_disk(folder);
    ASSERT_TRUE(job.meta);
    const std::size_t stored = job.meta->pages.size();
    EXPECT_GE(stored, 1u);
    EXPECT_LT(stored, paths.size());
    EXPECT_EQ(member_of(*finished, "pages"), std::to_string(stored));
    // The end note says how many files were taken, and names the first left out.
    const std::string notes = member_of(*finished, "notes");
    EXPECT_NE(notes.find(std::to_string(stored) + "/" + std::to_string(paths.size()) + " dosya al"), std::string::npos)
        << *finished;
    EXPECT_NE(notes.find(fs::path(paths[stored]).filename().string()), std::string::npos) << *finished;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        EXPECT_FALSE(is_atomic_write_temporary(name)) << name;
        if (name.ends_with(".json") && name != "islem.json") {
            EXPECT_TRUE(jobs::StoredPage::from_json(test::read_file(entry.path()))) << name;
        }
        // An image stays only whole: in the job, or for the next start to take in.
        if (jobs::page_image_number(name)) {
            EXPECT_EQ(test::read_file(entry.path()), jpeg) << name;
        }
    }
    quit(program);
}

}  // namespace
}  // namespace kavrin::sessions
