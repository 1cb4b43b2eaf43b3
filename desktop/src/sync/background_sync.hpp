#pragma once
// The background synchronisation: a worker brings new signed form packages
// into the form library (`sync_forms`), records in the account session
// whether the service could be reached, tells every page the account status
// and then, when the library changed, `forms-changed`. Workers are started by
// the scheduler once a minute, at the end of every session and by `sync_now`;
// the BackgroundSync's gate keeps them to one running and one waiting.

#include <chrono>
#include <memory>

#include "account/account_session.hpp"
#include "forms/form_registry.hpp"
#include "shell/background_threads.hpp"
#include "shell/host.hpp"
#include "sync/sync_gate.hpp"

namespace kavrin::sync {

inline constexpr std::string_view kFormsChangedEvent = "forms-changed";
// Starts follow each other this far apart, however long a run takes.
inline constexpr std::chrono::seconds kSyncInterval{60};

// What a worker needs of the rest of the program, and nothing more. The
// program builds it from its shared state (app/session_wiring.hpp); tests
// build it from parts. Every handle is shared, so that a worker keeps what
// it uses alive however long it runs.
struct SyncServices {
    // The synchronisation with its gate; null: none (nothing ever runs).
    std::shared_ptr<BackgroundSync> sync;
    forms::FormRegistryHandle forms;
    account::AccountSessionHandle account;
    // Once it is closing, no further run starts; null: never closing.
    shell::BackgroundThreadsHandle background;
};

// One run of a worker, on the calling thread.
void sync_task(shell::AppHandle& app, const SyncServices& services);

// Asks for a run: starts a worker thread unless one runs, which then runs once
// more. Returns at once. Nothing happens without a synchronisation.
void spawn_sync(const std::shared_ptr<shell::AppHandle>& app, const SyncServices& services);

// Starts the scheduler thread: a request at once, then one every interval, for
// the life of the process.
void start_sync_scheduler(std::shared_ptr<shell::AppHandle> app, SyncServices services);

}  // namespace kavrin::sync
