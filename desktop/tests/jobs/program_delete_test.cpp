// Deletes in the real program: killed at many moments of a delete of pages
// and of a job, every job is whole at the next start (the list, the opened
// job, its files and records agree) and a deleted job never comes back; an
// export to a named pipe neither waits nor holds up other commands.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <iostream>
#include <set>
#include <thread>

#include "common/atomic_file.hpp"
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
using test::member_of;
using test::RunningProgram;

// Pages of a job made for a delete: enough that a delete takes a while.
constexpr std::uint64_t kPages = 240;
// Moments after the delete was sent at which the program is killed: from
// before it arrived to after it ended, closer together at the start.
constexpr int kKillDelaysMicros[] = {0, 500, 1'000, 2'000, 3'500, 5'000, 8'000, 13'000, 21'000, 40'000};

class ProgramDelete : public test::ProgramJobTest {
protected:
    // A job of kPages pages as a session leaves it: images, review images,
    // records and their briefs.
    void make_job(const std::string& id) const {
        const fs::path folder = job_folder(id);
        fs::create_directories(folder);
        JobMeta meta;
        meta.id = id;
        meta.name = "Deneme " + id;
        meta.created_at = 1741170420;
        meta.updated_at = 1741170480;
        meta.runs.push_back({1741170480, "import", std::nullopt, kPages});
        for (std::uint64_t page = 1; page <= kPages; ++page) {
            const fs::path image = folder / page_image_name(page);
            test::write_file(image, "jpg");
            test::write_file(folder / control_image_name(page), "kontrol");
            const StoredPage record = test::stored_page(id, page, image, "f");
            test::write_file(folder / page_record_name(page), record.to_json());
            meta.pages[page] = brief_of(record.result);
        }
        test::write_file(folder / kMetaFileName, meta.to_pretty_json());
    }

    // Every job of the data folder is whole, as the program shows it and as
    // it lies on disk; gives the ids of the jobs listed.
    std::set<std::string> expect_every_job_whole(RunningProgram& program) const {
        const CallReply listed = program.call("list_jobs", "{}");
        EXPECT_TRUE(listed.ok) << listed.value;
        std::set<std::string> ids;
        auto jobs = json::parse(listed.value);
        if (!jobs) return ids;
        for (const json::Value& job : jobs->items) {
            const std::string id = job.find("id")->text;
            ids.insert(id);
            SCOPED_TRACE("job " + id);
            const JobMeta stored = meta(id);
            const CallReply opened = program.call("open_job", R"({"id":)" + json_string(id) + "}");
            EXPECT_TRUE(opened.ok) << opened.value;
            auto reply = json::parse(opened.value);
            EXPECT_TRUE(reply && reply->find("pages"));
            if (reply && reply->find("pages")) {
                EXPECT_EQ(reply->find("pages")->items.size(), stored.pages.size());
            }
            EXPECT_EQ(job.find("pages")->text, std::to_string(stored.pages.size()));
            std::set<std::uint64_t> images;
            for (const auto& [number, path] : list_page_images(job_folder(id))) images.insert(number);
            std::set<std::uint64_t> listed_pages;
            for (const auto& entry : stored.pages) {
                listed_pages.insert(entry.first);
                EXPECT_TRUE(fs::exists(job_folder(id) / page_record_name(entry.first))) << entry.first;
            }
            EXPECT_EQ(images, listed_pages);
            EXPECT_FALSE(fs::exists(job_folder(id) / kPagesBeingDeletedFileName));
        }
        return ids;
    }

    void kill_while(const std::string& command, const std::string& args, int delay_micros) const {
        RunningProgram program(home(), data());
        ASSERT_TRUE(program.started());
        program.send(command, args);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_micros));
        program.kill(SIGKILL);
        EXPECT_EQ(program.wait_exit(), 128 + SIGKILL);
    }
};

TEST_F(ProgramDelete, KilledAtAnyMomentOfADeleteEveryJobIsWholeAtTheNextStart) {
    std::uint64_t next_id = 1741170420000;
    std::set<std::string> deleted;  // jobs gone after a kill: they never come back
    for (const int delay : kKillDelaysMicros) {
        for (const bool whole_job : {false, true}) {
            const std::string id = std::to_string(next_id++);
            SCOPED_TRACE(std::string(whole_job ? "delete_job" : "delete_pages") + " of " + id + " killed after " +
                         std::to_string(delay) + " µs");
            make_job(id);
            std::string pages = "[";
            for (std::uint64_t page = 1; page <= kPages; page += 2) pages += (page > 1 ? "," : "") + std::to_string(page);
            pages += "]";
            if (whole_job) kill_while("delete_job", R"({"id":)" + json_string(id) + "}", delay);
            else kill_while("delete_pages", R"({"id":)" + json_string(id) + R"(,"pages":)" + pages + "}", delay);

            RunningProgram again(home(), data());
            ASSERT_TRUE(again.started());
            const std::set<std::string> listed = expect_every_job_whole(again);
            if (!listed.contains(id) && whole_job) deleted.insert(id);
            if (!whole_job) {
                ASSERT_TRUE(listed.contains(id));
                const std::size_t left = meta(id).pages.size();
                EXPECT_TRUE(left == kPages || left == kPages / 2) << left << " pages left";
            }
            for (const std::string& gone : deleted) {
                EXPECT_FALSE(listed.contains(gone)) << gone;
                EXPECT_FALSE(fs::exists(job_folder(gone))) << gone;
            }
            again.kill(SIGTERM);
            EXPECT_EQ(again.wait_exit(), 0);
        }
    }
    EXPECT_FALSE(deleted.empty()) << "some kill came after a delete of a job";
}

// The job list answers while a big delete runs, and the delete's reply comes.
TEST_F(ProgramDelete, OtherCommandsAnswerDuringABigDelete) {
    const std::string id = "1741170421000";
    make_job(id);
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    program.send("delete_job", R"({"id":)" + json_string(id) + "}");
    EXPECT_TRUE(program.call("app_info", "{}").ok);
    // The delete is done once the list no longer has it.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (program.call("list_jobs", "{}").value.find(id) == std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(program.call("list_jobs", "{}").value.find(id), std::string::npos);
    EXPECT_FALSE(fs::exists(job_folder(id)));
}

// A named pipe as the target of an export: refused at once, whether a
// reader waits on it or not, and the program answers meanwhile.
TEST_F(ProgramDelete, AnExportToANamedPipeIsRefusedAndHoldsUpNothing) {
    fs::create_directories(inbox());
    const fs::path pipe = inbox() / "boru.csv";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const CallReply saved = program.call("save_text", R"({"path":)" + json_string(pipe.string()) + R"(,"text":"a;b"})");
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.value, pipe.string() + " yazılamadı: düzenli bir dosya değil");
    const CallReply exported = program.call(
        "export_txt", R"({"form":"kavrin-20","sheets":[],"path":)" + json_string(pipe.string()) + "}");
    EXPECT_FALSE(exported.ok);
    EXPECT_EQ(exported.value, pipe.string() + " yazılamadı: düzenli bir dosya değil");
    EXPECT_TRUE(program.call("app_info", "{}").ok);
}

// An export over the user's existing file, killed at many moments: the file
// is the old one or the new one, whole, never empty or a mix.
TEST_F(ProgramDelete, AKilledExportLeavesTheOldFileOrTheNewOneWhole) {
    // Big enough that writing it takes a while, within what one call may carry.
    constexpr std::size_t kTextBytes = 7u << 20;
    fs::create_directories(inbox());
    const fs::path target = inbox() / "sonuclar.csv";
    const std::string old_content = "\xEF\xBB\xBF" + std::string(kTextBytes / 2, 'e');
    const std::string text(kTextBytes, 'y');
    const std::string new_content = "\xEF\xBB\xBF" + text;
    const std::string args = R"({"path":)" + json_string(target.string()) + R"(,"text":)" + json_string(text) + "}";
    int old_kept = 0;
    int new_written = 0;
    for (const int delay : {0, 2'000, 5'000, 10'000, 20'000, 40'000, 80'000, 160'000, 320'000, 640'000}) {
        test::write_file(target, old_content);
        kill_while("save_text", args, delay);
        const std::string content = test::read_file(target);
        const bool whole = content == old_content || content == new_content;
        EXPECT_TRUE(whole) << "killed after " << delay << " µs: " << content.size() << " bytes";
        // What a killed write left beside the file is a temporary file of the program's, never the file.
        for (const std::string& name : test::file_names(inbox()))
            EXPECT_TRUE(name == "sonuclar.csv" || is_atomic_write_temporary(name)) << name;
        old_kept += content == old_content;
        new_written += content == new_content;
    }
    EXPECT_GT(old_kept, 0);
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const CallReply saved = program.call("save_text", args);
    EXPECT_TRUE(saved.ok) << saved.value.substr(0, 200);
    EXPECT_TRUE(test::read_file(target) == new_content);
    std::cout << "old file kept " << old_kept << ", new file whole " << new_written << " of the killed exports\n";
}

// An export into the data folder is refused, and the job it aimed at still opens.
TEST_F(ProgramDelete, AnExportIntoTheDataFolderIsRefused) {
    const std::string id = "1741170421100";
    make_job(id);
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const fs::path job_file = job_folder(id) / kMetaFileName;
    const CallReply saved =
        program.call("save_text", R"({"path":)" + json_string(job_file.string()) + R"(,"text":"a;b"})");
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.value, job_file.string() + " yazılamadı: programın veri klasörünün içinde");
    const CallReply exported = program.call(
        "export_txt", R"({"form":"kavrin-20","sheets":[],"path":)" + json_string(job_file.string()) + "}");
    EXPECT_FALSE(exported.ok);
    EXPECT_TRUE(program.call("open_job", R"({"id":)" + json_string(id) + "}").ok);
}

}  // namespace
}  // namespace kavrin::jobs
