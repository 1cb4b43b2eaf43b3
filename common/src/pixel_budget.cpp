#include "common/pixel_budget.hpp"

#include <algorithm>

namespace kavrin {

namespace {

bool fits(std::uint64_t used, std::uint64_t capacity, std::uint64_t pixels) {
    return used == 0 || (used <= capacity && pixels <= capacity - used);
}

}  // namespace

PixelBudget::PixelBudget(std::uint64_t capacity, std::chrono::milliseconds longest_wait)
    : capacity_(capacity), longest_wait_(longest_wait) {}

std::shared_ptr<const void> PixelBudget::take(std::uint64_t pixels) {
    std::unique_lock guard(state_->lock);
    State& state = *state_;
    const std::uint64_t ticket = state.next_ticket++;
    state.waiters.push_back({ticket, pixels});
    // Its turn: it fits, and no share that waits longer fits.
    const auto its_turn = [&] {
        if (!fits(state.used, capacity_, pixels)) return false;
        for (const Waiter& earlier : state.waiters) {
            if (earlier.ticket == ticket) return true;
            if (fits(state.used, capacity_, earlier.pixels)) return false;
        }
        return true;
    };
    state.room.wait_for(guard, longest_wait_, its_turn);
    state.waiters.erase(std::find_if(state.waiters.begin(), state.waiters.end(),
                                     [ticket](const Waiter& waiter) { return waiter.ticket == ticket; }));
    state.used += pixels;
    // A later share may have waited only for this one to go first.
    if (!state.waiters.empty()) state.room.notify_all();
    // The handle points at nothing of its own; its deleter gives the share back.
    return std::shared_ptr<const void>(state_.get(), [state = state_, pixels](const void*) {
        {
            const std::lock_guard released(state->lock);
            state->used -= pixels;
        }
        state->room.notify_all();
    });
}

std::uint64_t PixelBudget::in_use() const {
    const std::lock_guard guard(state_->lock);
    return state_->used;
}

std::size_t PixelBudget::waiting() const {
    const std::lock_guard guard(state_->lock);
    return state_->waiters.size();
}

PixelBudget& decoded_pixel_budget() {
    static PixelBudget budget(kDecodedPixelBudget, kLongestBudgetWait);
    return budget;
}

}  // namespace kavrin
