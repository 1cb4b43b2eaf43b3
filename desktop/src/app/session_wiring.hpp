#pragma once
// The services a scan or import session and the background synchronisation
// receive, taken from the program's shared state.

#include <memory>

#include "app/app_state.hpp"
#include "sessions/session_services.hpp"
#include "shell/host.hpp"
#include "sync/background_sync.hpp"

namespace kavrin::app {

// The flags are shared with the state, which they keep alive; after a
// session the page hears the account's status and a synchronisation follows.
sessions::SessionServices session_services(const std::shared_ptr<shell::AppHandle>& app, const AppStateHandle& state);

// The state's synchronisation, forms, account and background threads; none
// for a state without them.
sync::SyncServices sync_services(const AppStateHandle& state);

}  // namespace kavrin::app
