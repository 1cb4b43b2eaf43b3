#pragma once
// The services a scan or import session receives, taken from the program's
// shared state.

#include <memory>

#include "app/app_state.hpp"
#include "sessions/session_services.hpp"
#include "shell/host.hpp"

namespace kavrin::app {

// The flags are shared with the state, which they keep alive; after a
// session the page hears the account's status and a synchronisation follows.
sessions::SessionServices session_services(const std::shared_ptr<shell::AppHandle>& app, const AppStateHandle& state);

}  // namespace kavrin::app
