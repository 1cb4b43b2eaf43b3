// The real program on a data folder that someone tampered with: a named pipe
// in place of a file it reads at start, links planted in place of its files
// and folders. It starts, answers, and neither reads nor writes anything
// outside the data folder through them.

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "jobs/job_files.hpp"
#include "program_job_test.hpp"
#include "sheet_files.hpp"

namespace kavrin::app {
namespace {

namespace fs = std::filesystem;
using kavrin::test::CallReply;
using kavrin::test::json_string;
using kavrin::test::RunningProgram;

class ProgramDataFolder : public kavrin::test::ProgramJobTest {
protected:
    fs::path outside() const { return dir_.path() / "dışarı"; }

    // Every file below the outside folder with its bytes.
    std::map<std::string, std::string> outside_files() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(outside()))
            if (entry.is_regular_file()) files[entry.path().string()] = test::read_file(entry.path());
        return files;
    }
};

TEST_F(ProgramDataFolder, StartsPastANamedPipeAndFollowsNoPlantedLink) {
    fs::create_directories(data());
    ASSERT_EQ(::mkfifo((data() / "kabuk.json").c_str(), 0600), 0);
    const std::string sheet =
        file("kagit.png", sessions::test::to_png(sessions::test::make_sheet("kavrin-40", 302).page.image));

    RunningProgram program(home(), data());
    ASSERT_TRUE(program.started()) << "the start waited on the named pipe";
    const std::string id = start_import(program, {sheet});
    ASSERT_TRUE(program.wait_event("scan-finished"));

    // Outside the data folder: a secret, and a job folder that looks like one of ours.
    fs::create_directories(outside() / "iş");
    fs::create_directories(outside() / "talepler");
    fs::create_directories(outside() / "taramalar");
    test::write_file(outside() / "gizli.json", R"({"gizli":"dışarıdaki dosya"})");
    const std::string foreign_id = "1700000000000";
    std::string foreign_meta = test::read_file(job_folder(id) / jobs::kMetaFileName);
    const std::size_t id_at = foreign_meta.find(id);
    ASSERT_NE(id_at, std::string::npos);
    foreign_meta.replace(id_at, id.size(), foreign_id);
    test::write_file(outside() / "iş" / jobs::kMetaFileName, foreign_meta);
    const std::map<std::string, std::string> before = outside_files();

    struct Case {
        std::string name;
        std::function<void()> plant;
        std::string command;
        std::string args;
    };
    const std::vector<Case> cases = {
        {"the answer key is a link to a file outside",
         [&] { fs::create_symlink(outside() / "gizli.json", job_folder(id) / jobs::kKeyFileName); }, "get_key",
         R"({"id":)" + json_string(id) + "}"},
        {"a key saved to a job folder that is a link",
         [&] { fs::create_directory_symlink(outside() / "iş", job_folder(foreign_id)); }, "save_key",
         R"({"id":)" + json_string(foreign_id) + R"(,"key":{"a":1}})"},
        {"a job folder that is a link renamed", [] {}, "rename_job",
         R"({"id":)" + json_string(foreign_id) + R"(,"name":"yeni"})"},
        {"a job folder that is a link opened", [] {}, "open_job", R"({"id":)" + json_string(foreign_id) + "}"},
        {"the request folder is a link", [&] { fs::create_directory_symlink(outside() / "talepler", data() / "talepler"); },
         "import_request_image", R"({"path":)" + json_string(sheet) + "}"},
        {"the jobs folder is a link",
         [&] {
             fs::rename(data() / "taramalar", data() / "taramalar-eski");
             fs::create_directory_symlink(outside() / "taramalar", data() / "taramalar");
         },
         "import_images", R"({"paths":[)" + json_string(sheet) + "]}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        const CallReply reply = program.call(c.command, c.args);
        EXPECT_FALSE(reply.ok) << reply.value;
        EXPECT_EQ(reply.value.find("dışarıdaki"), std::string::npos) << reply.value;
        EXPECT_EQ(outside_files(), before) << "a file outside the data folder was written";
    }
    // The program is still whole and answers.
    EXPECT_TRUE(program.call("app_info", "{}").ok);
    program.kill(SIGTERM);
    EXPECT_EQ(program.wait_exit(), 0);
}

}  // namespace
}  // namespace kavrin::app
