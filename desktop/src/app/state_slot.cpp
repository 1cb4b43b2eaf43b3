/*
 * Registers one AppState once; later manage calls fail, and get copies the handle under the lock.
 */
#include "app/state_slot.hpp"

namespace kavrin::app {

bool StateSlot::manage(AppStateHandle state) {
    std::lock_guard lock(lock_);
    if (state_) return false;
    state_ = std::move(state);
    return true;
}

AppStateHandle StateSlot::get() const {
    std::lock_guard lock(lock_);
    return state_;
}

}  // namespace kavrin::app
