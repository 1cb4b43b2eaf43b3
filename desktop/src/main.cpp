// The desktop program: the shell around the program's own commands.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "app/program.hpp"
#include "common/page_memory.hpp"
#include "platform/linux_platform.hpp"
#include "shell/launch.hpp"
#include "shell/page_files.hpp"
#include "shell/run.hpp"

int main(int argc, char** argv) {
    (void)kavrin::set_up_heaps();  // a refusal only costs speed
    // The program's workers start here: under a tight memory limit the system
    // may refuse them, which ends the start with its reason, not an abort.
    std::optional<kavrin::app::Program> program;
    try {
        program.emplace(kavrin::app::make_program());
    } catch (...) {
        const std::string text = kavrin::shell::start_failure_text(kavrin::shell::exception_reason(std::current_exception()));
        std::fprintf(stderr, "%s\n", text.c_str());
        return kavrin::shell::kStartFailureExit;
    }
    const int exit_code =
        kavrin::shell::run(argc, argv, kavrin::platform::linux_platform(), std::move(program->invoke),
                           std::move(program->setup), kavrin::shell::embedded_page_files(),
                           std::move(program->shutdown));
    program.reset();
    // Detached threads may still run here: the vendor sync's scheduler and a
    // request in flight, or a session that outlasted the quit's wait. Returning
    // would destroy the statics they use under them, so the process ends
    // without running static destructors; every file is already written whole.
    std::fflush(nullptr);
    std::_Exit(exit_code);
}
