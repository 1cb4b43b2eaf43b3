#include "app/program.hpp"

#include "app/dispatcher.hpp"
#include "app/session_wiring.hpp"
#include "app/setup.hpp"
#include "app/thread_runtime.hpp"
#include "forms/builtin_packages.hpp"
#include "pdf/pdf_renderer.hpp"
#include "sync/background_sync.hpp"

namespace kavrin::app {

namespace {

// What the command handler and the setup hook share. The runtime is declared
// last so that it is destroyed first: it waits for every task, and tasks use
// the state slot.
struct ProgramCore {
    std::shared_ptr<StateSlot> slot = std::make_shared<StateSlot>();
    ThreadRuntime runtime;
};

}  // namespace

Program make_program() {
    auto core = std::make_shared<ProgramCore>();
    Program program;
    program.invoke = [core](shell::Invocation invocation) {
        return dispatch(std::move(invocation), core->slot, core->runtime);
    };
    program.setup = [core](const std::shared_ptr<shell::AppHandle>& app) {
        return setup(app, *core->slot, forms::builtin_package_texts(),
                     [](std::shared_ptr<shell::AppHandle> handle, AppStateHandle state) {
                         sync::start_sync_scheduler(std::move(handle), sync_services(state));
                     });
    };
    program.shutdown = [core] {
        // A page being drawn for the template tool or an import ends at once.
        pdf::stop_rendering_for_good();
        const AppStateHandle state = core->slot->get();
        if (!state) return;
        // A running session stops at its next page boundary, the recovery
        // after the page in hand; no new one starts.
        state->cancel->store(true);
        (void)state->background->close_and_wait(kQuitWait);
    };
    return program;
}

}  // namespace kavrin::app
