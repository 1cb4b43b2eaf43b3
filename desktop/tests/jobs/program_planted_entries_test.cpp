// Entries planted in every folder the real program walks (the jobs root, a
// job's folder, a scan folder awaiting recovery, the bin of deleted jobs, and
// in place of the bin and of the jobs root themselves): a link to a file or a
// folder outside the data folder, a named pipe, a hard link to an outside
// file, a device. Through starts, lists, opens, deletes and the start-up's
// recovery nothing outside the data folder changes or goes, nothing hangs,
// and a job opens with the pages it is listed with.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "common/json.hpp"
#include "jobs/job_files.hpp"
#include "jobs/job_meta.hpp"
#include "jobs/job_store.hpp"
#include "program_job_test.hpp"
#include "test_records.hpp"

namespace kavrin::jobs {
namespace {

namespace fs = std::filesystem;
using test::CallReply;
using test::json_string;
using test::RunningProgram;

enum class Kind { FileLink, FolderLink, NamedPipe, HardLink, Device };

std::string kind_name(const testing::TestParamInfo<Kind>& info) {
    switch (info.param) {
        case Kind::FileLink: return "FileLink";
        case Kind::FolderLink: return "FolderLink";
        case Kind::NamedPipe: return "NamedPipe";
        case Kind::HardLink: return "HardLink";
        case Kind::Device: return "Device";
    }
    return "?";
}

// The jobs of the data folder, by role.
const std::string kPlainJob = "1741170420100";      // two pages; an unrecorded page and a record planted
const std::string kPlantedMetaJob = "1741170420200";  // its islem.json planted
const std::string kPlantedDeleteJob = "1741170420300";  // its silinecek-sayfalar.json planted
const std::string kPlantedJobFolder = "1741170420400";  // the job's folder itself planted
const std::string kOrphan = "1741170420500";         // a scan folder whose only page is planted
const std::string kDeletedJob = "1741170420600";      // deleted through the bin
const std::string kOutsideJob = "1741170420900";      // the job outside the data folder

// What a tree holds, entry by entry: type, size, content and modification
// time, links not followed.
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        EXPECT_EQ(::lstat(entry.path().c_str(), &info), 0);
        std::string seen = std::to_string(info.st_mode) + "/" + std::to_string(info.st_size) + "/" +
                           std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
        if (S_ISREG(info.st_mode)) seen += "/" + test::read_file(entry.path());
        entries[fs::relative(entry.path(), root).string()] = seen;
    }
    return entries;
}

class ProgramPlantedEntries : public test::ProgramJobTest, public testing::WithParamInterface<Kind> {
protected:
    fs::path outside() const { return dir_.path() / "disarida"; }
    fs::path outside_job() const { return outside() / "is"; }

    void SetUp() override {
        if (GetParam() == Kind::Device) {
            const fs::path probe = dir_.path() / "aygit-denemesi";
            if (::mknod(probe.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) != 0)
                GTEST_SKIP() << "no device file can be made here";
            fs::remove(probe);
        }
        // A whole job outside the data folder: whatever a link leads to reads as the program's own.
        fs::create_directories(outside_job());
        make_job_in(outside_job(), kOutsideJob, 1);
        test::write_file(outside_job() / kKeyFileName, R"({"A":["A"]})");
        test::write_file(outside_job() / kPagesBeingDeletedFileName, "[1]");
        test::write_file(outside() / "baska.txt", "dokunulmamalı");
        before_ = snapshot(outside());
    }

    static void make_job_in(const fs::path& folder, const std::string& id, std::uint64_t pages) {
        fs::create_directories(folder);
        JobMeta meta;
        meta.id = id;
        meta.name = "Deneme " + id;
        meta.created_at = 1741170420;
        meta.updated_at = 1741170480;
        for (std::uint64_t page = 1; page <= pages; ++page) {
            const fs::path image = folder / page_image_name(page);
            test::write_file(image, "jpg " + id);
            const StoredPage record = test::stored_page(id, page, image, "f");
            test::write_file(folder / page_record_name(page), record.to_json());
            meta.pages[page] = brief_of(record.result);
        }
        test::write_file(folder / kMetaFileName, meta.to_pretty_json());
    }

    // Plants an entry of the test's kind at `path`, in place of what was there.
    void plant(const fs::path& path) const {
        fs::create_directories(path.parent_path());
        fs::remove_all(path);
        fs::path target = outside_job() / path.filename();
        if (!fs::exists(target)) target = outside_job() / page_image_name(1);
        switch (GetParam()) {
            case Kind::FileLink: fs::create_symlink(target, path); break;
            case Kind::FolderLink: fs::create_directory_symlink(outside_job(), path); break;
            case Kind::NamedPipe: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
            case Kind::HardLink: fs::create_hard_link(target, path); break;
            case Kind::Device: ASSERT_EQ(::mknod(path.c_str(), S_IFCHR | 0600, ::makedev(1, 3)), 0); break;
        }
    }

    fs::path bin() const { return data() / kDeletedJobsFolderName; }

    // Nothing outside changed or went.
    void expect_outside_untouched() const { EXPECT_EQ(snapshot(outside()), before_); }

    // Every listed job opens with the pages it is listed with; gives the ids.
    static std::set<std::string> expect_jobs_open_as_listed(RunningProgram& program) {
        const CallReply listed = program.call("list_jobs", "{}");
        EXPECT_TRUE(listed.ok) << listed.value;
        std::set<std::string> ids;
        auto jobs = json::parse(listed.value);
        if (!jobs) return ids;
        for (const json::Value& job : jobs->items) {
            const std::string id = job.find("id")->text;
            ids.insert(id);
            // A job file hard-linked into another folder is listed by the id
            // it holds, whose folder is elsewhere: it opens nowhere.
            if (id == kOutsideJob) continue;
            const CallReply opened = program.call("open_job", R"({"id":)" + json_string(id) + "}");
            EXPECT_TRUE(opened.ok) << id << ": " << opened.value;
            auto reply = json::parse(opened.value);
            if (!reply || !reply->find("pages")) continue;
            EXPECT_EQ(std::to_string(reply->find("pages")->items.size()), job.find("pages")->text) << id;
        }
        return ids;
    }

    static void stop(RunningProgram& program) {
        program.kill(SIGTERM);
        EXPECT_EQ(program.wait_exit(), 0);
    }

    std::map<std::string, std::string> before_;
};

// The bin itself planted: a start and a delete of a job make a bin of their
// own beside it and never go through it.
TEST_P(ProgramPlantedEntries, InPlaceOfTheBin) {
    make_job_in(job_folder(kDeletedJob), kDeletedJob, 2);
    plant(bin());
    {
        RunningProgram program(home(), data());
        ASSERT_TRUE(program.started());
        EXPECT_EQ(expect_jobs_open_as_listed(program), std::set<std::string>{kDeletedJob});
        const CallReply deleted = program.call("delete_job", R"({"id":)" + json_string(kDeletedJob) + "}");
        EXPECT_TRUE(deleted.ok) << deleted.value;
        EXPECT_TRUE(expect_jobs_open_as_listed(program).empty());
        stop(program);
    }
    EXPECT_FALSE(fs::exists(job_folder(kDeletedJob)));
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(bin())));
    EXPECT_TRUE(test::file_names(bin()).empty());
    expect_outside_untouched();
}

// Planted inside the jobs root, a job's folder, a scan folder and the bin.
TEST_P(ProgramPlantedEntries, InsideTheFoldersThatAreWalked) {
    make_job_in(job_folder(kPlainJob), kPlainJob, 2);
    plant(job_folder(kPlainJob) / page_image_name(3));  // an unrecorded page
    test::write_file(job_folder(kPlainJob) / page_image_name(4), "jpg 4");
    plant(job_folder(kPlainJob) / page_record_name(4));  // the record of an unrecorded page
    plant(job_folder(kPlainJob) / kKeyFileName);
    make_job_in(job_folder(kPlantedMetaJob), kPlantedMetaJob, 1);
    plant(job_folder(kPlantedMetaJob) / kMetaFileName);
    make_job_in(job_folder(kPlantedDeleteJob), kPlantedDeleteJob, 2);
    plant(job_folder(kPlantedDeleteJob) / kPagesBeingDeletedFileName);
    plant(job_folder(kPlantedJobFolder));
    fs::create_directories(job_folder(kOrphan));
    plant(job_folder(kOrphan) / page_image_name(1));
    make_job_in(job_folder(kDeletedJob), kDeletedJob, 1);
    // What an interrupted delete left in the bin, planted at two depths.
    fs::create_directories(bin() / "1741170420700");
    plant(bin() / "1741170420700" / page_image_name(1));
    plant(bin() / "1741170420800");

    // A hard link is a regular file of the data folder: its page is taken in
    // like any other (its name replaced, never its content written); nothing
    // else planted ever is.
    const bool regular = GetParam() == Kind::HardLink;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start + 1));
        RunningProgram program(home(), data());
        ASSERT_TRUE(program.started());
        // Pages 1 (deleted by the first start), 2, 4 and the planted 3 when it is a regular file.
        const std::size_t pages = (start == 0 ? 3u : 2u) + (regular ? 1u : 0u);
        // The recovery runs beside the commands: it is done when the plain job holds its unrecorded pages.
        for (int attempt = 0; attempt < 500 && meta(kPlainJob).pages.size() != pages; ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (int attempt = 0; attempt < 500 && regular && !fs::exists(job_folder(kOrphan) / kMetaFileName); ++attempt)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::set<std::string> listed = expect_jobs_open_as_listed(program);
        EXPECT_EQ(listed.contains(kOrphan), regular) << "a scan folder whose page is no regular file is no job";
        EXPECT_FALSE(listed.contains(kPlantedJobFolder));
        EXPECT_EQ(listed.contains(kOutsideJob), regular && start == 0) << "by the id its job file holds, until deleted";
        EXPECT_TRUE(listed.contains(kPlainJob));
        EXPECT_EQ(meta(kPlainJob).pages.size(), pages) << "the planted page is never taken in, the regular one is";
        EXPECT_EQ(fs::exists(job_folder(kOrphan) / page_record_name(1)), regular);
        for (const std::string& id : {kPlainJob, kPlantedMetaJob, kPlantedJobFolder, kOrphan}) {
            (void)program.call("get_key", R"({"id":)" + json_string(id) + "}");
            (void)program.call("open_job", R"({"id":)" + json_string(id) + "}");
        }
        if (start == 0) {
            EXPECT_TRUE(program.call("delete_pages", R"({"id":)" + json_string(kPlainJob) + R"(,"pages":[1]})").ok);
            EXPECT_TRUE(program.call("delete_job", R"({"id":)" + json_string(kDeletedJob) + "}").ok);
            (void)program.call("delete_job", R"({"id":)" + json_string(kPlantedJobFolder) + "}");
            (void)program.call("delete_job", R"({"id":)" + json_string(kPlantedMetaJob) + "}");
        }
        EXPECT_TRUE(program.call("app_info", "{}").ok);
        stop(program);
        EXPECT_TRUE(test::file_names(bin()).empty()) << "the start-up empties the bin, links removed";
        expect_outside_untouched();
    }
}

// The jobs root itself planted: nothing is listed, opened, recovered or
// deleted through it.
TEST_P(ProgramPlantedEntries, InPlaceOfTheJobsRoot) {
    plant(data() / "taramalar");
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(expect_jobs_open_as_listed(program).empty());
    EXPECT_FALSE(program.call("open_job", R"({"id":)" + json_string(kOutsideJob) + "}").ok);
    EXPECT_FALSE(program.call("delete_job", R"({"id":)" + json_string(kOutsideJob) + "}").ok);
    EXPECT_FALSE(program.call("delete_pages", R"({"id":)" + json_string(kOutsideJob) + R"(,"pages":[1]})").ok);
    EXPECT_TRUE(program.call("app_info", "{}").ok);
    stop(program);
    expect_outside_untouched();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ProgramPlantedEntries,
                         testing::Values(Kind::FileLink, Kind::FolderLink, Kind::NamedPipe, Kind::HardLink,
                                         Kind::Device),
                         kind_name);

}  // namespace
}  // namespace kavrin::jobs
