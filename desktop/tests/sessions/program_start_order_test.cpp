// A session that continues a job, started through the real program while a
// change of that job holds the job's lock: the start takes the job in the
// order of the job's changes, off the main executor, so other commands
// answer meanwhile; a delete asked before the start comes first, one asked
// after it is refused, and a second start is refused at once.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "app/commands_scanner.hpp"
#include "fake_wia.hpp"
#include "jobs/job_commands.hpp"
#include "jobs/page_record.hpp"
#include "program_job_test.hpp"
#include "sessions/session_start.hpp"
#include "sheet_files.hpp"

namespace kavrin::sessions {
namespace {

using Clock = std::chrono::steady_clock;
using kavrin::test::CallReply;
using kavrin::test::json_string;
using kavrin::test::member_of;
using kavrin::test::RunningProgram;
using kavrin::test::unquoted;

// A 600-dpi page takes about a second to read again.
constexpr int kSlowDpi = 600;
// Long enough for a page read again to have taken its job's lock, well
// within the reading.
constexpr std::chrono::milliseconds kReadingBegun{250};

long long milliseconds(Clock::duration took) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(took).count();
}

class ProgramStartOrder : public kavrin::test::ProgramJobTest {
protected:
    void SetUp() override {
        // The local scanner is SANE's virtual test device: its dll.conf names only it.
        ::setenv("SANE_CONFIG_DIR", KAVRIN_SANE_CONFIG, 1);
    }
    void TearDown() override { ::unsetenv("SANE_CONFIG_DIR"); }

    // A job of two 600-dpi pages, its import ended.
    std::string slow_job(RunningProgram& program) {
        const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", 301, kSlowDpi).page.image);
        const std::string id = start_import(program, {file("yavas-1.jpg", jpeg), file("yavas-2.jpg", jpeg)});
        EXPECT_TRUE(program.wait_event("scan-finished"));
        return id;
    }

    std::string reread_args(const std::string& id) const {
        return R"({"session":)" + json_string(id) + R"(,"page":1,"image":)" + json_string(record(id, 1).result.image) +
               R"(,"form":"kavrin-20"})";
    }

    // The arguments of a start of `command` that continues job `id`.
    std::string start_args(const std::string& command, const std::string& id) const {
        const std::string append = R"("append":)" + json_string(id);
        if (command == "start_scan") {
            return R"({"scanner":)" + app::scanner_json(scanner::wia::testing::sane_test_device()) +
                   R"(,"options":{"source":"Feeder","dpi":100,"duplex":false,"color":true},)" + append + "}";
        }
        // Three pages that take seconds to read: the session still runs when
        // the delete asked after its start comes.
        const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", 302, kSlowDpi).page.image);
        return R"({"paths":)" +
               kavrin::test::paths_json({file("ek-1.jpg", jpeg), file("ek-2.jpg", jpeg), file("ek-3.jpg", jpeg)}) +
               "," + append + "}";
    }
};

TEST_F(ProgramStartOrder, AStartThatContinuesAJobWaitsForItsChangesOffTheMainExecutor) {
    for (const std::string command : {"import_images", "start_scan"}) {
        SCOPED_TRACE(command);
        RunningProgram program(home(), data());
        ASSERT_TRUE(program.started());
        const std::string id = slow_job(program);
        const std::string reread = reread_args(id);
        const std::string start = start_args(command, id);

        const auto reread_began = Clock::now();
        ASSERT_TRUE(program.call("reread_page", reread).ok);
        const auto reread_took = Clock::now() - reread_began;

        program.send("reread_page", reread);
        std::this_thread::sleep_for(kReadingBegun);
        const int deleted_before = program.send("delete_pages", R"({"id":)" + json_string(id) + R"(,"pages":[2]})");
        const int started = program.send(command, start);
        const int second = program.send(command, start);
        const auto asked = Clock::now();
        EXPECT_TRUE(program.call("app_info", "{}").ok);
        const auto answer_took = Clock::now() - asked;
        const int deleted_after = program.send("delete_pages", R"({"id":)" + json_string(id) + R"(,"pages":[1]})");

        // A generous bound: the answer never waits for the reading the start waits for.
        EXPECT_LT(answer_took, reread_took / 2)
            << milliseconds(answer_took) << " ms against " << milliseconds(reread_took) << " ms";
        std::cout << command << ": app_info answered in "
                  << std::chrono::duration_cast<std::chrono::microseconds>(answer_took).count()
                  << " µs while a page read again takes " << milliseconds(reread_took) << " ms\n";

        const CallReply second_reply = program.reply_to(second);
        EXPECT_FALSE(second_reply.ok);
        EXPECT_EQ(second_reply.value, kAlreadyScanning);
        const CallReply before = program.reply_to(deleted_before);
        EXPECT_TRUE(before.ok) << before.value;
        // The start took the job after the delete asked before it.
        const CallReply started_reply = program.reply_to(started);
        ASSERT_TRUE(started_reply.ok) << started_reply.value;
        EXPECT_EQ(unquoted(member_of(started_reply.value, "id")), id);
        EXPECT_EQ(member_of(started_reply.value, "pages"), "1");
        const CallReply after = program.reply_to(deleted_after);
        EXPECT_FALSE(after.ok);
        EXPECT_EQ(after.value, jobs::kPageDeleteWhileScanning);

        const std::optional<std::string> finished = program.wait_event("scan-finished");
        ASSERT_TRUE(finished);
        EXPECT_EQ(unquoted(member_of(*finished, "session")), id);
        EXPECT_EQ(member_of(*finished, "error"), "null") << *finished;
        const std::uint64_t added = command == "start_scan" ? 10 : 3;
        EXPECT_EQ(meta(id).pages.size(), 1 + added);
        EXPECT_TRUE(meta(id).pages.contains(1));
    }
}

// A delete of the job asked before the start comes first: the start finds
// no job, gives the scanning flag back, and the next start runs.
TEST_F(ProgramStartOrder, AStartAfterADeleteOfItsJobFindsItGone) {
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string id = slow_job(program);
    program.send("reread_page", reread_args(id));
    std::this_thread::sleep_for(kReadingBegun);
    const int deleted = program.send("delete_job", R"({"id":)" + json_string(id) + "}");
    const CallReply refused = program.call("import_images", start_args("import_images", id));
    EXPECT_TRUE(program.reply_to(deleted).ok);
    EXPECT_FALSE(refused.ok);
    EXPECT_FALSE(refused.value.empty());
    EXPECT_FALSE(std::filesystem::exists(job_folder(id)));

    const std::string jpeg = test::to_jpeg(test::make_sheet("kavrin-20", 303, 200).page.image);
    const std::string next = start_import(program, {file("yeni.jpg", jpeg)});
    EXPECT_NE(next, id);
    EXPECT_TRUE(program.wait_event("scan-finished"));
}

}  // namespace
}  // namespace kavrin::sessions
