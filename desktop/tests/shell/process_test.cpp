// The program as a process: the shell with the stub program, started headless,
// without a display, with a broken data folder or setup, and as a window under
// Xvfb; and the real program starting under a memory limit.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "common/json.hpp"
#include "shell/launch.hpp"
#include "shell/port_memory.hpp"
#include "shell_fixture.hpp"
#include "child_process.hpp"
#include "running_program.hpp"
#include "test_client.hpp"

namespace kavrin::test {
namespace {

namespace fs = std::filesystem;

// Paths of the stub and the real program, fixed when the build is configured. Every ShellProcess
// test runs the stub.
const std::string kStub = KAVRIN_STUB;
const std::string kProgram = KAVRIN_PROGRAM;
// Found when the build was configured, which requires it for the tests.
const std::string kXvfb = KAVRIN_XVFB;
// The characters a printed key may use. read_launch requires each of the key's 20 characters to be
// among these 85.
constexpr std::string_view kZ85 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";

// The stub on a home of its own, its setup not told to fail.
std::map<std::string, std::string> test_environment(const fs::path& home) {
    // Removed so that the stub's setup succeeds. The test of a failing setup sets it again on the
    // returned map, after this call.
    std::map<std::string, std::string> environment = isolated_environment(home);
    environment.erase("KAVRIN_STUB_SETUP_FAILS");
    return environment;
}

// One parsed launch line: the three strings the program prints, plus the port read from the
// address. The port stays 0 when the address does not match.
struct Launch {
    std::string address;
    std::string key;
    std::string boot;
    std::uint16_t port = 0;
};

// Checks each rule of the line with non-fatal expectations and still returns whatever it could
// read. A bad line therefore fails the test, yet the caller goes on. A line that does not parse
// gives an empty Launch with port 0.
Launch read_launch(const std::string& line) {
    Result<json::Value> parsed = json::parse(line);
    EXPECT_TRUE(parsed) << line;
    if (!parsed) return {};
    // Exactly three members are allowed, so an extra field fails the line even when the three
    // below are right.
    EXPECT_EQ(parsed->members.size(), 3u) << line;
    Launch launch;
    // Pairs each name with the field it fills, so the three lookups share one check. A missing
    // member is reported by its name.
    for (const auto& [name, field] : {std::pair{"address", &launch.address}, {"key", &launch.key}, {"boot", &launch.boot}}) {
        const json::Value* value = parsed->find(name);
        EXPECT_TRUE(value != nullptr && value->kind == json::Kind::String) << name;
        if (value != nullptr) *field = value->text;
    }
    std::smatch match;
    const std::regex address("^http://127\\.0\\.0\\.1:([0-9]+)/$");
    EXPECT_TRUE(std::regex_match(launch.address, match, address)) << launch.address;
    // match is empty when the address failed, so port keeps 0 instead of reading a group that was
    // never captured.
    if (!match.empty()) launch.port = static_cast<std::uint16_t>(std::stoi(match[1]));
    // The boot address is the printed address followed by boot/ and 32 lowercase hex digits, so
    // both share one port.
    EXPECT_TRUE(std::regex_match(launch.boot, std::regex("^" + launch.address + "boot/[0-9a-f]{32}$"))) << launch.boot;
    EXPECT_EQ(launch.key.size(), 20u);
    // find_first_not_of returns npos only when every character of the key is in kZ85.
    EXPECT_EQ(launch.key.find_first_not_of(kZ85), std::string::npos) << launch.key;
    return launch;
}

// Waits, with an upper bound, until `path` exists.
bool wait_for_file(const fs::path& path) {
    // kChildWaitSeconds * 100 checks, 10 ms apart, bound the wait to about kChildWaitSeconds
    // seconds. With 5 seconds that is 500 checks.
    for (int i = 0; i < kChildWaitSeconds * 100; ++i) {
        if (fs::exists(path)) return true;
        usleep(10'000);
    }
    return false;
}

TEST(ShellProcess, HeadlessPrintsOneLineWithTheAddressAndAFreshKey) {
    TempDir home;
    const fs::path data = home.path() / "veri";
    std::vector<Launch> launches;
    // Two runs share one data folder. The second must print a fresh key but reuse the port the
    // first one stored there.
    for (int run = 0; run < 2; ++run) {
        ChildProcess program({kStub, "--headless", "--data-dir", data.string()}, test_environment(home.path()));
        ASSERT_TRUE(program.started());
        const std::optional<std::string> line = program.read_line();
        ASSERT_TRUE(line);
        launches.push_back(read_launch(*line));
        const Launch& launch = launches.back();

        const HttpReply info = http_request(launch.port, "POST", "/ipc/app_info", {.key = launch.key});
        EXPECT_EQ(info.status, 200);
        EXPECT_NE(info.body.find(R"("version":"0.9.5")"), std::string::npos) << info.body;
        // Only the second run has an earlier key to try. The 403 shows that only the current
        // launch's key is accepted.
        if (run == 1) {
            const HttpReply stale = http_request(launch.port, "POST", "/ipc/app_info", {.key = launches[0].key});
            EXPECT_EQ(stale.status, 403) << "the key of the earlier launch is refused";
        }
        // SIGTERM is an ordinary end: exit code 0, no output after the single line, and the key
        // never written to standard error.
        program.signal(SIGTERM);
        EXPECT_EQ(program.wait(), 0);
        EXPECT_EQ(program.rest_of_stdout(), "") << "one line, nothing else";
        EXPECT_EQ(program.all_of_stderr().find(launch.key), std::string::npos);
    }
    EXPECT_NE(launches[0].key, launches[1].key);
    EXPECT_EQ(launches[0].port, launches[1].port) << "the port is remembered in the data folder";
}

TEST(ShellProcess, ARestartStartsTheProgramAgainWithANewKeyOnTheSamePort) {
    TempDir home;
    ChildProcess program({kStub, "--headless", "--data-dir", (home.path() / "veri").string()}, test_environment(home.path()));
    ASSERT_TRUE(program.started());
    const std::optional<std::string> first_line = program.read_line();
    ASSERT_TRUE(first_line);
    const Launch first = read_launch(*first_line);
    // The restart ends the process under the call: no reply comes.
    EXPECT_EQ(http_request(first.port, "POST", "/ipc/restart", {.key = first.key}).status, 0);
    // The restarted program prints its new line on the same standard output the test is already
    // reading.
    const std::optional<std::string> second_line = program.read_line();
    ASSERT_TRUE(second_line);
    const Launch second = read_launch(*second_line);
    EXPECT_EQ(second.port, first.port);
    EXPECT_NE(second.key, first.key);
    EXPECT_EQ(http_request(second.port, "POST", "/ipc/echo", {.key = second.key}).status, 200);
    // After the restart the first key is refused, even though the port is unchanged.
    EXPECT_EQ(http_request(second.port, "POST", "/ipc/echo", {.key = first.key}).status, 403);
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
}

TEST(ShellProcess, OutOfDescriptorsTheProgramNeitherSpinsNorShutsOutThePage) {
    TempDir home;
    // Few descriptors, so that idle connections run the process out of them.
    ChildProcess program({"/usr/bin/prlimit", "--nofile=48", kStub, "--headless", "--data-dir",
                          (home.path() / "veri").string()},
                         test_environment(home.path()));
    ASSERT_TRUE(program.started());
    const std::optional<std::string> line = program.read_line();
    ASSERT_TRUE(line);
    const Launch launch = read_launch(*line);
    auto page = PageClient::connect(launch.port, launch.key);
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->call(1, "echo"), R"({"id":1,"ok":{}})");

    // 200 silent connections against a limit of 48 descriptors: far more than the process can hold
    // open at once.
    constexpr int kIdle = 200;
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < kIdle; ++i) idle.push_back(std::make_unique<RawConnection>(launch.port));

    // The page socket opened before the flood must still answer, and a brand-new connection must
    // still get through.
    EXPECT_EQ(page->call(2, "echo"), R"({"id":2,"ok":{}})");
    EXPECT_EQ(http_request(launch.port, "POST", "/ipc/echo", {.key = launch.key}).status, 200)
        << "a new connection of the page is served behind the idle ones";
    idle.clear();
    page.reset();
    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
}

TEST(ShellProcess, WithoutAnyDataFolderTheContextFailsWithExitCode101) {
    TempDir home;
    std::map<std::string, std::string> environment = test_environment(home.path());
    // With HOME and XDG_DATA_HOME gone and no --data-dir given, there is nowhere to put the data
    // folder.
    environment.erase("HOME");
    environment.erase("XDG_DATA_HOME");
    ChildProcess program({kStub, "--headless"}, environment);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(), 101);
    EXPECT_EQ(program.rest_of_stdout(), "");
    const std::string error = program.all_of_stderr();
    // rfind with position 0 tests for a prefix: the output must begin with this text, and the
    // reason after it is not fixed.
    EXPECT_EQ(error.rfind("the application context failed during its creation: ", 0), 0u) << error;
    // Exactly one newline, so the whole failure fits on a single line.
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
}

TEST(ShellProcess, AFailingSetupHookStopsTheProgramWithItsText) {
    TempDir home;
    const fs::path data = home.path() / "veri";
    std::map<std::string, std::string> environment = test_environment(home.path());
    // The stub's setup fails with this text, which must come back verbatim after the fixed prefix.
    environment["KAVRIN_STUB_SETUP_FAILS"] = "form paketi okunamadı";
    ChildProcess program({kStub, "--headless", "--data-dir", data.string()}, environment);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.wait(), 1);
    EXPECT_EQ(program.rest_of_stdout(), "");
    EXPECT_EQ(program.all_of_stderr(), "Failed to setup app: form paketi okunamadı\n");
    // The folder is made to be locked, and nothing is written into it.
    EXPECT_TRUE(fs::is_empty(data)) << "nothing written";
}

TEST(ShellProcess, AWrongCommandLineIsRefused) {
    TempDir home;
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--verbose"}, {"--headless", "--browser"}, {"--data-dir"}}) {
        std::vector<std::string> command = {kStub};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ChildProcess program(command, test_environment(home.path()));
        // Exit code 2 is expected for an unknown option, for both modes at once, and for
        // --data-dir without its folder.
        EXPECT_EQ(program.wait(), 2);
        const std::string error = program.all_of_stderr();
        // Only the text after the first newline is compared, so the first line is left unchecked.
        // With no newline, find returns npos, npos + 1 wraps to 0, and the whole output is
        // compared.
        EXPECT_EQ(error.substr(error.find('\n') + 1), "Kullanım: kavrin [--browser | --headless] [--data-dir KLASÖR]\n")
            << error;
    }
}

TEST(ShellProcess, HelpAndVersionPrintAndExitWithoutStarting) {
    TempDir home;
    for (const std::string option : {"--help", "--version"}) {
        // --data-dir is passed as well, so the test can check that the folder is never created.
        ChildProcess program({kStub, option, "--data-dir", (home.path() / "veri").string()},
                             test_environment(home.path()));
        EXPECT_EQ(program.wait(), 0);
        const std::string out = program.rest_of_stdout();
        // --help must begin with the usage line and list --version. --version prints only the name
        // and version.
        if (option == "--help") {
            EXPECT_TRUE(out.starts_with("Kullanım: kavrin ")) << out;
            EXPECT_NE(out.find("  --version "), std::string::npos) << out;
        } else {
            EXPECT_EQ(out, "kavrin 0.9.5\n");
        }
        EXPECT_EQ(program.all_of_stderr(), "");
        EXPECT_FALSE(fs::exists(home.path() / "veri")) << "nothing is started";
    }
}

// A second start on a data folder in use says so and ends; once the first
// is gone, killed without any chance to clean up, the folder is free again.
TEST(ShellProcess, OneProgramPerDataFolder) {
    TempDir home;
    const fs::path data = home.path() / "veri";
    const std::vector<std::string> command = {kStub, "--headless", "--data-dir", data.string()};
    ChildProcess first(command, test_environment(home.path()));
    // Once the first process has printed its line, it holds the folder.
    ASSERT_TRUE(first.read_line());

    ChildProcess second(command, test_environment(home.path()));
    // Exit code 3 and a message naming the folder mark a start refused because the folder is in
    // use.
    EXPECT_EQ(second.wait(), 3);
    EXPECT_EQ(second.rest_of_stdout(), "");
    EXPECT_EQ(second.all_of_stderr(), "Kavrin bu veri klasöründe zaten çalışıyor: " + data.string() + "\n");

    ChildProcess elsewhere({kStub, "--headless", "--data-dir", (home.path() / "başka").string()},
                           test_environment(home.path()));
    EXPECT_TRUE(elsewhere.read_line()) << "another data folder is no conflict";
    elsewhere.signal(SIGTERM);
    EXPECT_EQ(elsewhere.wait(), 0) << elsewhere.all_of_stderr();

    // SIGKILL leaves no chance to release anything. wait reports a death by signal as 128 plus the
    // signal number, which is 137 for SIGKILL.
    first.signal(SIGKILL);
    EXPECT_EQ(first.wait(), 128 + SIGKILL);
    // A third start on the same folder must succeed, so whatever marked the folder in use ended
    // with the killed process.
    ChildProcess third(command, test_environment(home.path()));
    EXPECT_TRUE(third.read_line()) << third.all_of_stderr();
    third.signal(SIGTERM);
    EXPECT_EQ(third.wait(), 0);
}

// Stands in for xdg-open: notes what it was given and, while the program's
// children still run, everything any user can read of every process (the
// command lines and environments of /proc), as another local user would.
void install_fake_opener(const fs::path& bin) {
    fs::create_directories(bin);
    {
        // The script writes the /proc dump first, then writes its argument to a .tmp file and
        // renames it. The target name therefore appears only when complete and only after the
        // dump, so a test that sees it can read both files.
        std::ofstream script(bin / "xdg-open");
        script << "#!/bin/sh\n"
                  "for p in /proc/[0-9]*; do cat \"$p/cmdline\" \"$p/environ\" 2>/dev/null; echo; done"
                  " > \"$KAVRIN_TEST_OPENED.procs\"\n"
                  "printf '%s' \"$1\" > \"$KAVRIN_TEST_OPENED.tmp\" && mv \"$KAVRIN_TEST_OPENED.tmp\" \"$KAVRIN_TEST_OPENED\"\n";
    }
    // owner_all includes execute, which the script needs to run when found through PATH.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
}

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
std::string whole_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// Without a display, and with --browser, the browser is opened on a private
// start file that carries the boot address; the address itself is never on
// a command line or in an environment, where other users could take it.
TEST(ShellProcess, TheBrowserIsSentToTheBootAddressThroughAPrivateFile) {
    // The two ways the program falls back to a browser. Each case gets its own home, fake opener
    // and runtime folder.
    const std::vector<std::pair<std::string, std::vector<std::string>>> starts = {
        {"without a display", {}},
        {"asked for a browser", {"--browser"}},
    };
    for (const auto& [name, options] : starts) {
        SCOPED_TRACE(name);
        TempDir home;
        const fs::path bin = home.path() / "bin";
        install_fake_opener(bin);
        const fs::path opened = home.path() / "açılan";
        std::map<std::string, std::string> environment = test_environment(home.path());
        // The fake opener's folder goes first in PATH, so it is found before any real xdg-open.
        environment["PATH"] = bin.string() + ":" + environment["PATH"];
        environment["KAVRIN_TEST_OPENED"] = opened.string();
        // The start file must land in this runtime folder, as the prefix check below requires, so
        // the folder is created before the start.
        environment["XDG_RUNTIME_DIR"] = (home.path() / "run").string();
        fs::create_directories(home.path() / "run");

        std::vector<std::string> command = {kStub, "--data-dir", (home.path() / "veri").string()};
        command.insert(command.end(), options.begin(), options.end());
        ChildProcess program(command, environment);
        ASSERT_TRUE(program.started());
        const std::optional<std::string> line = program.read_line();
        ASSERT_TRUE(line);
        const std::string prefix = "file://" + (home.path() / "run").string() + "/";
        ASSERT_EQ(line->substr(0, prefix.size()), prefix) << *line;
        EXPECT_TRUE(line->ends_with(".html")) << *line;
        ASSERT_TRUE(wait_for_file(opened));
        // The opener received exactly the line the program printed.
        EXPECT_EQ(whole_file(opened), *line);

        const fs::path start_file = line->substr(std::string("file://").size());
        // Masked to its permission bits, the file must be readable and writable by its owner
        // alone, which is 0600.
        EXPECT_EQ(fs::status(start_file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        std::smatch match;
        const std::string page = whole_file(start_file);
        // Group 1 is the whole boot URL, group 2 the port, and group 3 /boot/ plus 32 hex digits.
        // The closing quote ends the url= value.
        ASSERT_TRUE(std::regex_search(page, match, std::regex("url=(http://127\\.0\\.0\\.1:([0-9]+)(/boot/[0-9a-f]{32}))\"")))
            << page;
        // The token is group 3 with its leading /boot/ removed.
        const std::string token = std::string(match[3]).substr(std::string("/boot/").size());
        // The dump holds the command line and environment of every process readable while the
        // program ran, and the token must appear in none of them.
        EXPECT_EQ(whole_file(fs::path(opened.string() + ".procs")).find(token), std::string::npos)
            << "the boot address is readable in the process table";
        EXPECT_EQ(program.all_of_stderr().find(token), std::string::npos);

        // The file sends the browser on to the key, once.
        const auto port = static_cast<std::uint16_t>(std::stoi(match[2]));
        const HttpReply boot = http_request(port, "GET", match[3], {.fetch_site = "cross-site", .fetch_mode = "navigate",
                                                                     .fetch_dest = "document"});
        EXPECT_EQ(boot.status, 303);
        EXPECT_TRUE(boot.header("location").starts_with("/#kavrin-key=")) << boot.header("location");

        program.signal(SIGTERM);
        EXPECT_EQ(program.wait(), 0);
        EXPECT_FALSE(fs::exists(start_file)) << "the start file goes with the program";
        const std::string error = program.all_of_stderr();
        // The notice that no display was found is expected in the case without --browser and only
        // there.
        EXPECT_EQ(error.find("Ekran bulunamadı") != std::string::npos, options.empty()) << error;
    }
}

// Runs a helper program to its end and returns its standard output.
std::optional<std::string> output_of(const std::vector<std::string>& command,
                                     const std::map<std::string, std::string>& environment) {
    ChildProcess helper(command, environment);
    if (!helper.started()) return std::nullopt;
    std::string out = helper.rest_of_stdout();
    // Gives nullopt both when the helper cannot start and when it exits with a non-zero code, so
    // the caller just tries again.
    if (helper.wait() != 0) return std::nullopt;
    return out;
}

// An X server of the test's own; its display is named in `environment`.
class VirtualDisplay {
public:
    // Takes the environment by reference and adds DISPLAY to it. Processes started with the map
    // afterwards run on this display.
    explicit VirtualDisplay(std::map<std::string, std::string>& environment)
        // Xvfb tells on its standard output which display it took.
        : xvfb_({kXvfb, "-displayfd", "1", "-screen", "0", "1400x900x24", "-nolisten", "tcp"}, environment) {
        // No line means Xvfb reported no display. shown_ then stays false and DISPLAY is left
        // unset.
        if (const std::optional<std::string> display = xvfb_.read_line()) {
            environment["DISPLAY"] = ":" + *display;
            shown_ = true;
        }
    }
    // Stops and reaps Xvfb whether or not a display was reported.
    ~VirtualDisplay() {
        xvfb_.signal(SIGTERM);
        xvfb_.wait();
    }
    bool shown() const { return shown_; }

private:
    ChildProcess xvfb_;
    bool shown_ = false;
};

TEST(ShellProcess, TheWindowShowsThePageUnderXvfb) {
    TempDir home;
    std::map<std::string, std::string> environment = test_environment(home.path());
    // Declared before program so that it is destroyed after it, since locals are destroyed in
    // reverse order.
    VirtualDisplay display(environment);
    ASSERT_TRUE(display.shown());

    const fs::path data = home.path() / "veri";
    ChildProcess program({kStub, "--data-dir", data.string()}, environment);
    ASSERT_TRUE(program.started());
    // The page asks for app_info once it runs in the window with its key.
    ASSERT_TRUE(wait_for_file(data / "app_info-called")) << program.all_of_stderr();

    // Then it draws the forms: the screen fills with the page's many colours
    // (a blank window would be one or two).
    constexpr int kDrawnColours = 50;
    const fs::path shot = home.path() / "ekran.png";
    int colours = 0;
    // Takes up to 200 screenshots 50 ms apart, about 10 seconds in all, and stops as soon as 50
    // colours appear.
    for (int attempt = 0; attempt < 200 && colours < kDrawnColours; ++attempt) {
        if (attempt > 0) usleep(50'000);
        // import captures the root window of the display named in environment. A failed capture is
        // simply tried again.
        if (!output_of({"import", "-window", "root", shot.string()}, environment)) continue;
        // With the %k format, convert prints the number of distinct colours in the image.
        const std::optional<std::string> count = output_of({"convert", shot.string(), "-format", "%k", "info:"}, environment);
        // atoi gives 0 for output that is not a number, which counts as not drawn yet.
        if (count) colours = std::atoi(count->c_str());
    }
    EXPECT_GE(colours, kDrawnColours);

    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
    EXPECT_EQ(program.rest_of_stdout(), "") << "the window prints nothing";
}

// The libraries of the window, which a program without one never maps.
const std::vector<std::string> kWindowLibraries = {"libwebkit2gtk", "libjavascriptcoregtk", "libgtk-3"};
// Limits are written as multiples of this: 512 * kMiB is 536870912 bytes.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
// A memory limit as prlimit takes it, in front of a command.
std::vector<std::string> limited_to(std::uint64_t bytes) { return {"/usr/bin/prlimit", "--as=" + std::to_string(bytes)}; }

TEST(ProgramStart, HeadlessItAnswersWithin512MiBAndMapsNothingOfTheWindow) {
    TempDir home;
    // The program must answer app_info while its address space is limited to 512 MiB.
    RunningProgram program(home.path(), home.path() / "veri", limited_to(512 * kMiB));
    ASSERT_TRUE(program.started());
    const CallReply info = program.call("app_info", "{}");
    EXPECT_TRUE(info.ok) << info.value;
    // None of the window libraries may be mapped into a headless process.
    EXPECT_EQ(mapped_libraries_named(program.pid(), kWindowLibraries), std::vector<std::string>{});
    program.kill(SIGTERM);
    EXPECT_EQ(program.wait_exit(), 0);
}

TEST(ProgramStart, BelowWhatItNeedsItSaysWhyInTurkishAndEnds) {
    // Two limits below what the program needs, each run in a home of its own; the trace shows 64
    // or 100.
    for (const std::uint64_t limit : {64 * kMiB, 100 * kMiB}) {
        SCOPED_TRACE(limit / kMiB);
        TempDir home;
        std::vector<std::string> command = limited_to(limit);
        command.insert(command.end(), {kProgram, "--headless", "--data-dir", (home.path() / "veri").string()});
        ChildProcess program(command, test_environment(home.path()));
        ASSERT_TRUE(program.started());
        EXPECT_EQ(program.wait(), shell::kStartFailureExit) << "ended by itself, not by a signal (128 + its number)";
        EXPECT_EQ(program.rest_of_stdout(), "");
        const std::string error = program.all_of_stderr();
        // The message must mention memory, in Turkish.
        EXPECT_NE(error.find("bellek"), std::string::npos) << error;
    }
}

TEST(ProgramStart, AWindowUnder512MiBOpensThePageInABrowserAndSaysWhy) {
    TempDir home;
    std::map<std::string, std::string> environment = test_environment(home.path());
    VirtualDisplay display(environment);
    ASSERT_TRUE(display.shown());
    const fs::path bin = home.path() / "bin";
    install_fake_opener(bin);
    const fs::path opened = home.path() / "açılan";
    environment["PATH"] = bin.string() + ":" + environment["PATH"];
    environment["KAVRIN_TEST_OPENED"] = opened.string();

    // A display is available, but under 512 MiB the program must not open a window and falls back
    // to the browser.
    std::vector<std::string> command = limited_to(512 * kMiB);
    command.insert(command.end(), {kProgram, "--data-dir", (home.path() / "veri").string()});
    ChildProcess program(command, environment);
    ASSERT_TRUE(program.started());
    const std::optional<std::string> line = program.read_line();
    ASSERT_TRUE(line) << program.all_of_stderr();
    EXPECT_TRUE(line->starts_with("file://")) << *line;
    ASSERT_TRUE(wait_for_file(opened));
    EXPECT_EQ(whole_file(opened), *line);
    // The fallback loads none of the window libraries.
    EXPECT_EQ(mapped_libraries_named(program.pid(), kWindowLibraries), std::vector<std::string>{});

    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
    const std::string error = program.all_of_stderr();
    // Standard error must explain that the 512 MB limit is too small for the window.
    EXPECT_NE(error.find("Bellek sınırı (512 MB) pencere için yetmiyor"), std::string::npos) << error;
}

TEST(ProgramStart, TheRealProgramLoadsItsWindowOnlyWhenItShowsOne) {
    TempDir home;
    std::map<std::string, std::string> environment = test_environment(home.path());
    VirtualDisplay display(environment);
    ASSERT_TRUE(display.shown());
    const fs::path data = home.path() / "veri";
    ChildProcess program({kProgram, "--data-dir", data.string()}, environment);
    ASSERT_TRUE(program.started());
    // The port is remembered once the setup ran, which the window starts.
    ASSERT_TRUE(wait_for_file(data / shell::kPortFileName)) << program.all_of_stderr();
    bool loaded = false;
    // Checks every 10 ms, for about kChildWaitSeconds seconds, until all three libraries are
    // mapped. Loading may complete only after the port file appears.
    for (int i = 0; i < kChildWaitSeconds * 100 && !loaded; ++i) {
        loaded = mapped_libraries_named(program.pid(), kWindowLibraries).size() == kWindowLibraries.size();
        if (!loaded) usleep(10'000);
    }
    EXPECT_TRUE(loaded) << program.all_of_stderr();

    program.signal(SIGTERM);
    EXPECT_EQ(program.wait(), 0);
    // A window prints nothing on standard output, unlike the browser fallback with its start-file
    // line.
    EXPECT_EQ(program.rest_of_stdout(), "") << "a window, not the browser's start file";
    EXPECT_EQ(program.all_of_stderr().find("Pencere"), std::string::npos) << program.all_of_stderr();
}

}  // namespace
}  // namespace kavrin::test
