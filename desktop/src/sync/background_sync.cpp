#include "sync/background_sync.hpp"

#include <system_error>
#include <thread>
#include <utility>

#include "account/account_session.hpp"

namespace kavrin::sync {

namespace {

bool quitting(const app::AppState& state) { return state.background && state.background->closing(); }

}  // namespace

void sync_task(shell::AppHandle& app, app::AppState& state) {
    const forms::SyncOutcome outcome = state.sync->sync_forms(*state.forms);
    state.account->record_sync(!outcome.error);
    account::emit_account_status(app, state.account->status());
    // A run that installed packages before it failed still tells the page, so
    // that they are offered now rather than at the next start. The error
    // itself is dropped: the next run tries again.
    if (outcome.changed) app.emit(kFormsChangedEvent, "null");
}

void spawn_sync(const std::shared_ptr<shell::AppHandle>& app, const app::AppStateHandle& state) {
    if (!state || !state->sync || quitting(*state) || !state->sync->gate.request()) return;
    // The worker shares the state and the handle, so that nothing it uses can
    // be freed under it; it lets them go when it ends. It is not one of the
    // counted background threads: quitting does not wait for a request that
    // may take its whole time limit, and a run cut short leaves nothing half
    // written (a package file is renamed into place whole). Once the program
    // quits, no further run starts.
    try {
        std::thread([app, state] {
            do {
                sync_task(*app, *state);
            } while (!quitting(*state) && state->sync->gate.run_again());
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the gate opens again, and a later request tries anew.
        while (state->sync->gate.run_again()) {
        }
    }
}

void start_sync_scheduler(std::shared_ptr<shell::AppHandle> app, app::AppStateHandle state) {
    std::thread([app = std::move(app), state = std::move(state)] {
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            spawn_sync(app, state);
            next += kSyncInterval;
            std::this_thread::sleep_until(next);
        }
    }).detach();
}

}  // namespace kavrin::sync
