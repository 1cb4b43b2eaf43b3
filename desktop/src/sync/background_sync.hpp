#pragma once
// The background synchronisation: a worker brings new signed form packages
// into the form library (`sync_forms`), records in the account session
// whether the service could be reached, tells every page the account status
// and then, when the library changed, `forms-changed`. Workers are started by
// the scheduler once a minute, at the end of every session and by `sync_now`;
// the state's SyncGate keeps them to one running and one waiting.

#include <chrono>
#include <memory>

#include "app/app_state.hpp"
#include "shell/host.hpp"

namespace kavrin::sync {

inline constexpr std::string_view kFormsChangedEvent = "forms-changed";
// Starts follow each other this far apart, however long a run takes.
inline constexpr std::chrono::seconds kSyncInterval{60};

// One run of a worker, on the calling thread.
void sync_task(shell::AppHandle& app, app::AppState& state);

// Asks for a run: starts a worker thread unless one runs, which then runs once
// more. Returns at once. Nothing happens for a state without a synchronisation.
void spawn_sync(const std::shared_ptr<shell::AppHandle>& app, const app::AppStateHandle& state);

// Starts the scheduler thread: a request at once, then one every interval, for
// the life of the process.
void start_sync_scheduler(std::shared_ptr<shell::AppHandle> app, app::AppStateHandle state);

}  // namespace kavrin::sync
