#include "sync/background_sync.hpp"

#include <system_error>
#include <thread>
#include <utility>

namespace kavrin::sync {

namespace {

bool quitting(const SyncServices& services) { return services.background && services.background->closing(); }

}  // namespace

void sync_task(shell::AppHandle& app, const SyncServices& services) {
    const SyncOutcome outcome = services.sync->sync_forms(*services.forms);
    services.account->record_sync(!outcome.error);
    account::emit_account_status(app, services.account->status());
    // A run that installed packages before it failed still tells the page, so
    // that they are offered now rather than at the next start. The error
    // itself is dropped: the next run tries again.
    if (outcome.changed) app.emit(kFormsChangedEvent, "null");
}

void spawn_sync(const std::shared_ptr<shell::AppHandle>& app, const SyncServices& services) {
    if (!services.sync || quitting(services) || !services.sync->gate.request()) return;
    // The worker shares the services and the handle, so that nothing it uses can
    // be freed under it; it lets them go when it ends. It is not one of the
    // counted background threads: quitting does not wait for a request that
    // may take its whole time limit, and a run cut short leaves nothing half
    // written (a package file is renamed into place whole). Once the program
    // quits, no further run starts.
    try {
        std::thread([app, services] {
            do {
                sync_task(*app, services);
            } while (!quitting(services) && services.sync->gate.run_again());
        }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the gate opens again, and a later request tries anew.
        while (services.sync->gate.run_again()) {
        }
    }
}

void start_sync_scheduler(std::shared_ptr<shell::AppHandle> app, SyncServices services) {
    std::thread([app = std::move(app), services = std::move(services)] {
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            spawn_sync(app, services);
            next += kSyncInterval;
            std::this_thread::sleep_until(next);
        }
    }).detach();
}

}  // namespace kavrin::sync
