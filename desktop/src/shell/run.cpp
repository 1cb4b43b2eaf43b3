#include "shell/run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <future>
#include <optional>
#include <variant>
#include <vector>

#include "common/files.hpp"
#include "shell/app_context.hpp"
#include "shell/application.hpp"
#include "shell/dialogs.hpp"
#include "shell/launch.hpp"
#include "shell/drop_staging.hpp"
#include "shell/opener_service.hpp"
#include "shell/page_dialogs.hpp"
#include "shell/scripted_dialogs.hpp"
#include "shell/start_file.hpp"

namespace kavrin::shell {
namespace {

void say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

// Without a window the quit signals are caught by a handler that only writes
// one byte into a pipe, and the main thread ends the program when it reads
// it. Blocking the signals would not do: threads that libraries start before
// main (WebKit's JavaScript engine has one) keep them open, and a signal
// delivered there would kill the process in the middle of its work.
constexpr int kQuitSignals[] = {SIGINT, SIGTERM, SIGHUP};
int quit_pipe_write = -1;

extern "C" void report_quit_signal(int) {
    const int saved = errno;
    const char byte = 1;
    (void)!::write(quit_pipe_write, &byte, 1);
    errno = saved;
}

// The read end of the pipe, or the system's reason.
Result<int> catch_quit_signals() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return Error(std::strerror(errno));
    quit_pipe_write = ends[1];
    struct sigaction action {};
    action.sa_handler = report_quit_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (const int number : kQuitSignals) ::sigaction(number, &action, nullptr);
    return ends[0];
}

void wait_for_quit_signal(int read_end) {
    char byte = 0;
    while (::read(read_end, &byte, 1) < 0 && errno == EINTR) {
    }
}

// The dialogs a test scripted through the environment, when it did. Only a
// test build looks: the program a user runs never reads the variable.
std::optional<Result<std::shared_ptr<DialogProvider>>> test_scripted_dialogs() {
#ifdef KAVRIN_TEST_HOOKS
    const char* path = std::getenv(std::string(kDialogScriptVariable).c_str());
    if (path == nullptr) return std::nullopt;
    const FileBytes file = read_whole_file(path);
    if (file.error != 0) return Error("dialog script: cannot read " + std::string(path));
    Result<std::shared_ptr<ScriptedDialogs>> script = ScriptedDialogs::from_text(file.bytes);
    if (!script) return std::move(script).error();
    return std::shared_ptr<DialogProvider>(std::move(script).value());
#else
    return std::nullopt;
#endif
}

// Without a window the main thread only waits for the end.
int run_without_window(const Platform& platform, Application& app, FrontEnd front_end,
                       const std::optional<std::string>& no_window, int quit_signal,
                       const std::filesystem::path& data_dir) {
    std::promise<Status> setup_done;
    std::future<Status> setup_result = setup_done.get_future();
    app.start([&setup_done](const Status& status) { setup_done.set_value(status); });
    if (Status status = setup_result.get(); !status) {
        say(setup_failure_text(status.error()));
        app.stop();
        return kStartFailureExit;
    }
    // The boot address is printed only when asked for (headless); a browser
    // is sent to it through a file of the user's own.
    std::optional<StartFile> start_file;
    if (front_end == FrontEnd::headless) {
        std::printf("%s\n", headless_line(app.address(), app.key(), app.boot_address()).c_str());
    } else {
        const std::filesystem::path folder = start_file_folder(std::getenv("XDG_RUNTIME_DIR"), data_dir);
        Result<StartFile> written = StartFile::create(folder, app.boot_address());
        // A runtime folder that cannot be written to leaves the data folder, private too.
        if (!written && folder != data_dir) written = StartFile::create(data_dir, app.boot_address());
        if (!written) {
            say("uygulama başlatılamadı: " + written.error().full());
            app.stop();
            return kStartFailureExit;
        }
        start_file.emplace(std::move(written).value());
        if (no_window) say(*no_window);
        std::printf("%s\n", file_url(start_file->path()).c_str());
    }
    std::fflush(stdout);
    if (start_file)
        if (Status opened = platform.open_file_url(file_url(start_file->path())); !opened)
            say("Tarayıcı açılamadı: " + opened.error().message());

    wait_for_quit_signal(quit_signal);
    app.stop();
    return kEndedExit;
}

int run_program(int argc, char** argv, const Platform& platform, InvokeHandler invoke, SetupHook setup,
                PageFiles page_files, ShutdownHook shutdown) {
    // A reader that went away (a closed pipe on standard output) is no reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    Result<LaunchOptions> options = parse_launch_options(arguments);
    if (!options) {
        say("kavrin: " + options.error().message());
        std::fwrite(usage_line().data(), 1, usage_line().size(), stderr);
        return kCommandLineExit;
    }
    if (options->action == LaunchAction::help) {
        std::fputs(help_text().data(), stdout);
        return kEndedExit;
    }
    if (options->action == LaunchAction::version) {
        std::fputs(version_text(program_version()).c_str(), stdout);
        return kEndedExit;
    }
    FrontEnd front_end = options->front_end;
    // Why the window asked for cannot be shown, said with the start file's address.
    std::optional<std::string> no_window;
    if (front_end == FrontEnd::window)
        if (Status shown = platform.open_display(); !shown) {
            no_window = shown.error().message();
            front_end = FrontEnd::browser;
        }
    // Caught from here on, so that a quit during start-up also ends the program in order.
    int quit_signal = -1;
    if (front_end != FrontEnd::window) {
        Result<int> caught = catch_quit_signals();
        if (!caught) {
            say("uygulama başlatılamadı: " + caught.error().message());
            return kStartFailureExit;
        }
        quit_signal = *caught;
    }

    // The builder draws the invoke key; the services come first, then the
    // program's handler and setup hook.
    Result<Builder> built = make_builder();
    if (!built) {
        say("uygulama başlatılamadı: " + built.error().full());
        return kStartFailureExit;
    }
    Builder builder = std::move(built).value();
    builder.services.emplace_back("opener", std::make_shared<OpenerService>(platform.open_url));
    auto dialogs = std::make_shared<DialogSlot>();
    builder.services.emplace_back("dialog", std::make_shared<DialogService>(dialogs));
    auto dropped = std::make_shared<DropStaging>();
    builder.services.emplace_back("drop", dropped);
    builder.invoke = std::move(invoke);
    builder.setup = std::move(setup);
    builder.shutdown = std::move(shutdown);
    builder.restart = [restart = platform.restart, words = std::vector<std::string>(argv, argv + argc)] {
        restart(words);
        say(std::string("kavrin: cannot start again: ") + std::strerror(errno));
        std::_Exit(kStartFailureExit);
    };

    std::optional<Result<AppContext>> context;
    const ContextInputs inputs{options->data_dir, platform.default_data_dir, page_files};
    const int thread_failed = run_on_own_stack(kContextStackBytes, [&] {
        try {
            context.emplace(build_context(inputs));
        } catch (const std::exception& failure) {
            context.emplace(Error(failure.what()));
        }
    });
    if (thread_failed != 0) {
        say(start_failure_text(
            thread_refused_reason(std::string("unable to create thread with 8MiB stack: ") + std::strerror(thread_failed))));
        return kStartFailureExit;
    }
    if (!*context) {
        say("the application context failed during its creation: " + context->error().message());
        return kContextFailureExit;
    }

    // Held until the process ends, past every thread of the program.
    std::variant<Holding, RefusedDataFolder> folder_lock = platform.lock_data_folder((*context)->config.data_dir);
    if (const RefusedDataFolder* refused = std::get_if<RefusedDataFolder>(&folder_lock)) {
        say(refused->error.full());
        return refused->in_use ? kAlreadyRunningExit : kUnusableDataFolderExit;
    }

    const std::filesystem::path data_dir = (*context)->config.data_dir;
    dropped->set_folder(data_dir / kDropFolderName);
    Result<std::unique_ptr<Application>> app = Application::build(std::move(builder), std::move(*context).value());
    if (!app) {
        say("uygulama başlatılamadı: " + app.error().full());
        return kStartFailureExit;
    }

    bool scripted = false;
    if (std::optional<Result<std::shared_ptr<DialogProvider>>> provider = test_scripted_dialogs()) {
        if (!*provider) {
            say("uygulama başlatılamadı: " + provider->error().full());
            return kStartFailureExit;
        }
        dialogs->set(std::move(*provider).value());
        scripted = true;
    } else if (front_end != FrontEnd::window) {
        const char* home = std::getenv("HOME");
        dialogs->set(std::make_shared<PageDialogs>(
            [handle = (*app)->handle()](std::string_view event, std::string payload) {
                handle->emit(event, std::move(payload));
            },
            home != nullptr ? home : "/"));
    }

    const int exit_code = front_end == FrontEnd::window
                              ? platform.run_window(**app, *dialogs, scripted)
                              : run_without_window(platform, **app, front_end, no_window, quit_signal, data_dir);
    dropped->remove_all();
    return exit_code;
}

}  // namespace

int run(int argc, char** argv, const Platform& platform, InvokeHandler invoke, SetupHook setup, PageFiles page_files,
        ShutdownHook shutdown) {
    // A thread the system refuses, or memory that runs out, while the program
    // starts under a tight limit ends it with a reason, not with an abort.
    try {
        return run_program(argc, argv, platform, std::move(invoke), std::move(setup), std::move(page_files),
                           std::move(shutdown));
    } catch (...) {
        say(start_failure_text(exception_reason(std::current_exception())));
        return kStartFailureExit;
    }
}

}  // namespace kavrin::shell
