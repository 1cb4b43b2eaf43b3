// PDF files that would keep the renderer busy for an hour, through the real
// program: an import of them ends within moments of a cancel with its
// message, the program answers other commands meanwhile, and a quit while
// the template tool renders one ends the program at once. Neither SANE, qpdf
// nor poppler is ever loaded into the program.

#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "common/json_write.hpp"
#include "program_job_test.hpp"
#include "test_pdf.hpp"

namespace kavrin::sessions {
namespace {

using kavrin::test::CallReply;
using kavrin::test::member_of;
using kavrin::test::RunningProgram;
using Clock = std::chrono::steady_clock;

// Far above a cancel's way through the program (well under a second on an
// idle machine, 3.4 s with the load at 40 on 8 cores) and far below the hour
// the pages would take.
constexpr std::chrono::seconds kPromptly{10};
// How long a helper may take to appear: reading 100,000 pages' objects first
// takes seconds on a loaded machine.
constexpr std::chrono::seconds kHelperAppears{150};
// The helper has drawn for a while when the cancel comes.
constexpr std::chrono::milliseconds kWhileDrawing{500};

// Waits until the program has a helper process drawing; false past the limit.
bool helper_drawing(pid_t program) {
    if (!kavrin::test::helper_appears(program, kHelperAppears)) return false;
    std::this_thread::sleep_for(kWhileDrawing);
    return true;
}

class ProgramPdfLimits : public kavrin::test::ProgramJobTest {
protected:
    std::string file(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(home());
        const auto path = home() / name;
        test::write_file(path, bytes);
        return path.string();
    }
};

TEST_F(ProgramPdfLimits, AnImportOfPagesThatDrawForAnHourEndsAtItsCancel) {
    const struct {
        const char* name;
        std::string bytes;
    } files[] = {
        {"cizim.pdf", pdf::test::many_draws_pdf()},
        {"bos.pdf", pdf::test::blank_pages_pdf(100'000)},
    };
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        start_import(program, {file(f.name, f.bytes)});
        ASSERT_TRUE(helper_drawing(program.pid()));
        const CallReply info = program.call("app_info", "{}");
        EXPECT_TRUE(info.ok) << info.value;
        const auto cancelled_at = Clock::now();
        EXPECT_TRUE(program.call("cancel_scan", "{}").ok);
        const std::optional<std::string> finished = program.wait_event("scan-finished");
        ASSERT_TRUE(finished);
        EXPECT_LT(Clock::now() - cancelled_at, kPromptly);
        EXPECT_EQ(member_of(*finished, "error"), kavrin::test::json_string("İçe aktarma iptal edildi.")) << *finished;
    }
    EXPECT_EQ(kavrin::test::mapped_libraries_named(program.pid(), {"libsane", "libpoppler", "libqpdf"}),
              std::vector<std::string>{});
}

TEST_F(ProgramPdfLimits, AQuitWhileTheToolDrawsAPageEndsTheProgramAtOnce) {
    const std::string path = file("cizim.pdf", pdf::test::many_draws_pdf());
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    std::thread opening([&program, &path] {
        (void)program.call("tpl_open", R"({"path":)" + kavrin::test::json_string(path) + "}");
    });
    ASSERT_TRUE(helper_drawing(program.pid()));
    const auto quit_at = Clock::now();
    program.kill(SIGTERM);
    EXPECT_EQ(program.wait_exit(), 0);
    EXPECT_LT(Clock::now() - quit_at, kPromptly);
    opening.join();
}

}  // namespace
}  // namespace kavrin::sessions
