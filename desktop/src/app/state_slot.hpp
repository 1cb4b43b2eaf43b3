#pragma once
// The managed-state facility: holds the one AppState once the setup hook has
// registered it. A lookup locks only for the lookup itself; the handle it
// returns keeps the state alive for as long as its holder needs it.

#include <mutex>

#include "app/app_state.hpp"

namespace kavrin::app {

class StateSlot {
public:
    // Registers `state`; refused (false, `state` released) when one is already registered.
    bool manage(AppStateHandle state);
    // The registered state, or null before registration.
    AppStateHandle get() const;

private:
    mutable std::mutex lock_;
    AppStateHandle state_;
};

}  // namespace kavrin::app
