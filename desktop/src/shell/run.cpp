#include "shell/run.hpp"

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <future>
#include <sstream>
#include <vector>

#include "platform/link_opener.hpp"
#include "platform/restart.hpp"
#include "platform/window.hpp"
#include "shell/app_context.hpp"
#include "shell/application.hpp"
#include "shell/dialogs.hpp"
#include "shell/launch.hpp"
#include "shell/opener_service.hpp"
#include "shell/page_dialogs.hpp"
#include "shell/scripted_dialogs.hpp"

namespace kavrin::shell {
namespace {

void say(const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

sigset_t quit_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

Result<std::shared_ptr<DialogProvider>> scripted_dialogs(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return Error("dialog script: cannot read " + std::string(path));
    std::ostringstream text;
    text << file.rdbuf();
    Result<std::shared_ptr<ScriptedDialogs>> script = ScriptedDialogs::from_text(text.str());
    if (!script) return std::move(script).error();
    return std::shared_ptr<DialogProvider>(std::move(script).value());
}

// Without a window the main thread only waits for the end.
int run_without_window(Application& app, FrontEnd front_end, bool no_display) {
    std::promise<Status> setup_done;
    std::future<Status> setup_result = setup_done.get_future();
    app.start([&setup_done](const Status& status) { setup_done.set_value(status); });
    if (Status status = setup_result.get(); !status) {
        say(setup_failure_text(status.error()));
        app.stop();
        return 1;
    }
    if (front_end == FrontEnd::headless) {
        std::printf("%s\n", headless_line(app.address(), app.key(), app.boot_address()).c_str());
    } else {
        if (no_display) say(std::string(kNoDisplayText));
        std::printf("%s\n", app.boot_address().c_str());
    }
    std::fflush(stdout);
    if (front_end == FrontEnd::browser)
        if (Status opened = platform::open_url(app.boot_address()); !opened)
            say("Tarayıcı açılamadı: " + opened.error().message());

    const sigset_t signals = quit_signals();
    int received = 0;
    sigwait(&signals, &received);
    app.stop();
    return 0;
}

}  // namespace

int run(int argc, char** argv, InvokeHandler invoke, SetupHook setup, PageFiles page_files) {
    // A reader that went away (a closed pipe on standard output) is no reason to die.
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    Result<LaunchOptions> options = parse_launch_options(arguments);
    if (!options) {
        say("kavrin: " + options.error().message());
        std::fputs(usage_text().data(), stderr);
        return 2;
    }
    FrontEnd front_end = options->front_end;
    bool no_display = false;
    if (front_end == FrontEnd::window && !platform::open_display()) {
        no_display = true;
        front_end = FrontEnd::browser;
    }
    if (front_end != FrontEnd::window) {
        // Blocked before any thread starts, so that every thread inherits it and
        // the main thread alone takes these signals, with sigwait.
        const sigset_t signals = quit_signals();
        pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    }

    // The builder draws the invoke key; the services come first, then the
    // program's handler and setup hook.
    Result<Builder> built = make_builder();
    if (!built) {
        say("uygulama başlatılamadı: " + built.error().full());
        return 1;
    }
    Builder builder = std::move(built).value();
    builder.services.emplace_back("opener", std::make_shared<OpenerService>(platform::default_opener()));
    auto dialogs = std::make_shared<DialogSlot>();
    builder.services.emplace_back("dialog", std::make_shared<DialogService>(dialogs));
    builder.invoke = std::move(invoke);
    builder.setup = std::move(setup);
    builder.restart = [words = std::vector<std::string>(argv, argv + argc)] {
        platform::restart_process(words);
        say(std::string("kavrin: cannot start again: ") + std::strerror(errno));
        std::_Exit(1);
    };

    std::optional<Result<AppContext>> context;
    const ContextInputs inputs{options->data_dir, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), page_files};
    const int thread_failed = run_on_own_stack(kContextStackBytes, [&] {
        try {
            context.emplace(build_context(inputs));
        } catch (const std::exception& failure) {
            context.emplace(Error(failure.what()));
        }
    });
    if (thread_failed != 0) {
        say(std::string("unable to create thread with 8MiB stack: ") + std::strerror(thread_failed));
        return 1;
    }
    if (!*context) {
        say("the application context failed during its creation: " + context->error().message());
        return kContextFailureExit;
    }

    Result<std::unique_ptr<Application>> app = Application::build(std::move(builder), std::move(*context).value());
    if (!app) {
        say("uygulama başlatılamadı: " + app.error().full());
        return 1;
    }

    bool scripted = false;
    if (const char* script = std::getenv(std::string(kDialogScriptVariable).c_str())) {
        Result<std::shared_ptr<DialogProvider>> provider = scripted_dialogs(script);
        if (!provider) {
            say("uygulama başlatılamadı: " + provider.error().full());
            return 1;
        }
        dialogs->set(std::move(provider).value());
        scripted = true;
    } else if (front_end != FrontEnd::window) {
        const char* home = std::getenv("HOME");
        dialogs->set(std::make_shared<PageDialogs>(
            [handle = (*app)->handle()](std::string_view event, std::string payload) {
                handle->emit(event, std::move(payload));
            },
            home != nullptr ? home : "/"));
    }

    if (front_end == FrontEnd::window) return platform::run_window(**app, *dialogs, scripted);
    return run_without_window(**app, front_end, no_display);
}

}  // namespace kavrin::shell
