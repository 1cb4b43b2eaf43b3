// Calls that would make the real program touch a file other than the one the
// check saw: a key given twice, a NUL inside a path, a path relative to the
// program's working folder, a job folder given as a page image. Each is
// refused with its text and touches nothing.

#include <gtest/gtest.h>

#include "app/path_checks.hpp"
#include "jobs/job_commands.hpp"
#include "jobs/job_files.hpp"
#include "program_job_test.hpp"
#include "sheet_files.hpp"

namespace kavrin::app {
namespace {

namespace fs = std::filesystem;
using kavrin::test::CallReply;
using kavrin::test::json_string;
using kavrin::test::RunningProgram;

// Adds nothing of its own; the test uses the home, data, file, record and job_folder helpers of
// ProgramJobTest.
class ProgramInputRefusals : public kavrin::test::ProgramJobTest {};

// After one page has been imported, each case sends a call that must be refused with exactly its
// text. Afterwards the test checks that no file was written outside, no relative file was made, no
// key was stored and page 1's record is unchanged.
TEST_F(ProgramInputRefusals, KeysGivenTwiceAndUnusablePathsAreRefusedAndWriteNothing) {
    const std::string sheet =
        file("kagit.png", sessions::test::to_png(sessions::test::make_sheet("kavrin-40", 301).page.image));
    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started());
    const std::string id = start_import(program, {sheet});
    ASSERT_TRUE(program.wait_event("scan-finished"));
    // Page 1's record with its image pointed at the job folder itself, for the save_page case that
    // expects kBadImagePath.
    jobs::StoredPage page = record(id, 1);
    page.result.image = job_folder(id).string();

    // Every write target sits in this folder, so it being empty at the end shows that no refused
    // call wrote anything.
    const fs::path out = dir_.path() / "dışarı";
    fs::create_directories(out);
    const std::string target = (out / "d.csv").string();
    // Where a relative path would land: the working folder of the program, the test's own.
    const std::string relative = "göreli-" + std::to_string(::getpid()) + ".csv";
    struct Case {
        std::string name;
        std::string command;
        std::string args;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"an argument given twice", "save_key", R"({"id":"yok","id":)" + json_string(id) + R"(,"key":{"a":1}})",
         "invalid args `id` for command `save_key`: duplicate field `id`"},
        {"a key given twice inside an argument", "save_key",
         R"({"id":)" + json_string(id) + R"(,"key":{"cevap":{"a":1,"a":2}}})",
         "invalid args `key` for command `save_key`: duplicate field `a`"},
        {"a path given twice", "save_text", R"({"path":)" + json_string(target) + R"(,"text":"x","path":"/tmp/x"})",
         "invalid args `path` for command `save_text`: duplicate field `path`"},
        {"a NUL inside a text's path", "save_text", R"({"path":)" + json_string(target + '\0' + "/etc/x") + R"(,"text":"x"})",
         std::string(kPathWithNul)},
        {"a NUL inside an export's path", "export_txt",
         R"({"form":"kavrin-40","sheets":[],"path":)" + json_string(target + '\0' + ".txt") + "}",
         std::string(kPathWithNul)},
        {"a relative text path", "save_text", R"({"path":)" + json_string(relative) + R"(,"text":"x"})",
         std::string(kRelativeWritePath)},
        {"a relative export path", "export_txt",
         R"({"form":"kavrin-40","sheets":[],"path":)" + json_string(relative) + "}", std::string(kRelativeWritePath)},
        {"a NUL inside an import's path", "import_images", R"({"paths":[)" + json_string(sheet + '\0' + "x") + "]}",
         std::string(kPathWithNul)},
        {"a NUL inside a page image's path", "reread_page",
         R"({"session":)" + json_string(id) + R"(,"page":1,"image":)" +
             json_string(record(id, 1).result.image + '\0' + "x") + R"(,"form":"kavrin-40"})",
         std::string(kPathWithNul)},
        {"the job folder as a page image", "save_page", R"({"page":)" + page.to_json() + "}",
         std::string(jobs::kBadImagePath)},
    };
    for (const Case& c : cases) {
        // When a call is refused, `reply.value` holds the refusal text, which is compared whole.
        const CallReply reply = program.call(c.command, c.args);
        EXPECT_FALSE(reply.ok) << c.name;
        EXPECT_EQ(reply.value, c.refusal) << c.name;
    }
    EXPECT_TRUE(fs::is_empty(out)) << "a refused call wrote a file";
    // Resolved against the test's working folder, which the program shares.
    EXPECT_FALSE(fs::exists(relative));
    EXPECT_FALSE(fs::exists(job_folder(id) / "anahtar.json")) << "a refused key was stored";
    // The refused save_page left page 1's image path as the job's own page image name.
    EXPECT_EQ(record(id, 1).result.image, (job_folder(id) / jobs::page_image_name(1)).string());
}

}  // namespace
}  // namespace kavrin::app
