// The real program's exit codes: each outcome of a start that a script may
// want to tell apart ends with a code of its own, the one --help gives it.

#include <signal.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "running_program.hpp"
#include "shell/launch.hpp"
#include "test_files.hpp"

namespace kavrin::app {
namespace {

namespace fs = std::filesystem;
using test::ChildProcess;

// A first program keeps the data folder busy, then each case starts the program once more as a
// child with its own arguments and environment, and checks two things: the exit code it returns
// and the start of what it writes to standard error. The help case expects an empty error start,
// which any output matches, so only its code is checked there.
TEST(ProgramExitCodes, EachOutcomeOfAStartHasItsOwnCode) {
    test::TempDir dir;
    const fs::path home = dir.path() / "ev";
    const fs::path data = dir.path() / "veri";
    // A plain file, so that one case can name a file as the data folder and another a folder below
    // that file; both are expected to end with the unusable-data-folder code.
    test::write_file(dir.path() / "dosya", "bir dosya, klasör değil");
    // Holds `data` while the cases run.
    test::RunningProgram first(home, data);
    // The "data folder in use" case gets the already-running code only while this program still
    // holds `data`.
    ASSERT_TRUE(first.started());

    struct Case {
        std::string name;
        std::vector<std::string> arguments;
        // Edits the isolated environment before the child starts; `unchanged` leaves it as given.
        std::function<void(std::map<std::string, std::string>&)> environment;
        int code;
        std::string error_start;  // the start of what it says on standard error
    };
    const auto unchanged = [](std::map<std::string, std::string>&) {};
    const std::vector<Case> cases = {
        {"help", {"--help"}, unchanged, shell::kEndedExit, ""},
        {"an unknown option", {"--verbose"}, unchanged, shell::kCommandLineExit, "kavrin: bilinmeyen seçenek: --verbose"},
        {"a data folder in use", {"--headless", "--data-dir", data.string()}, unchanged, shell::kAlreadyRunningExit,
         "Kavrin bu veri klasöründe zaten çalışıyor: " + data.string()},
        {"a data folder that is a file", {"--headless", "--data-dir", (dir.path() / "dosya").string()}, unchanged,
         shell::kUnusableDataFolderExit, "veri klasörü oluşturulamadı: "},
        {"a data folder below a file", {"--headless", "--data-dir", (dir.path() / "dosya" / "veri").string()},
         unchanged, shell::kUnusableDataFolderExit, "veri klasörü oluşturulamadı: "},
        {"no data folder to be found", {"--headless"},
         [](std::map<std::string, std::string>& environment) {
             // With neither variable set and no --data-dir given, this case expects the context
             // failure code rather than a data folder error.
             environment.erase("HOME");
             environment.erase("XDG_DATA_HOME");
         },
         shell::kContextFailureExit, "the application context failed during its creation: "},
        {"a test's dialog script that cannot be read", {"--headless", "--data-dir", (dir.path() / "başka").string()},
         [&dir](std::map<std::string, std::string>& environment) {
             // Nothing ever writes this file, so reading the script fails. The separate data
             // folder "başka" keeps the case from first meeting the in-use refusal.
             environment["KAVRIN_TEST_DIALOG_SCRIPT"] = (dir.path() / "yok.json").string();
         },
         shell::kStartFailureExit, "uygulama başlatılamadı: dialog script: cannot read "},
    };
    for (const Case& c : cases) {
        // A fresh environment for each case, so that one case's edits do not carry into the next.
        std::map<std::string, std::string> environment = test::isolated_environment(home);
        c.environment(environment);
        std::vector<std::string> command = {test::program_file()};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        ChildProcess program(command, environment);
        ASSERT_TRUE(program.started()) << c.name;
        EXPECT_EQ(program.wait(), c.code) << c.name;
        const std::string error = program.all_of_stderr();
        // Only the start is compared, since each expected text ends at ": " and the rest can vary.
        EXPECT_TRUE(error.starts_with(c.error_start)) << c.name << ": " << error;
    }

    // Quit by a signal after a start: the ordinary end.
    first.kill(SIGTERM);
    // A signal ends the program with the same code that --help gives.
    EXPECT_EQ(first.wait_exit(), shell::kEndedExit);
}

TEST(ProgramExitCodes, TheHelpGivesEveryCodeItsMeaning) {
    test::TempDir home;
    ChildProcess program({test::program_file(), "--help"}, test::isolated_environment(home.path()));
    EXPECT_EQ(program.wait(), shell::kEndedExit);
    const std::string help = program.rest_of_stdout();
    // Later searches start from this heading, so that a number mentioned earlier in the help does
    // not match.
    const std::size_t heading = help.find("\nÇıkış kodları:\n");
    ASSERT_NE(heading, std::string::npos) << help;
    for (const shell::ExitCodeMeaning& exit : shell::kExitCodeMeanings) {
        // "  {code}   {meaning}" on a line of its own below the heading.
        const std::string code = "\n  " + std::to_string(exit.code) + " ";
        const std::size_t at = help.find(code, heading);
        ASSERT_NE(at, std::string::npos) << exit.code << "\n" << help;
        // Skips the padding after the code; the meaning runs from there to the end of the line.
        const std::size_t text = help.find_first_not_of(' ', at + code.size());
        EXPECT_EQ(help.substr(text, help.find('\n', text) - text), exit.text) << exit.code;
    }
    std::vector<int> codes;
    for (const shell::ExitCodeMeaning& exit : shell::kExitCodeMeanings) codes.push_back(exit.code);
    // Pins both the values and the order of the table, so adding or changing a code means changing
    // this list.
    EXPECT_EQ(codes, (std::vector<int>{0, 1, 2, 3, 4, 101})) << "one meaning per code, none twice";
}

}  // namespace
}  // namespace kavrin::app
