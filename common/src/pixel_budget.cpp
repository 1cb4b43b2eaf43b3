#include "common/pixel_budget.hpp"

namespace kavrin {

PixelBudget::PixelBudget(std::uint64_t capacity, std::chrono::milliseconds longest_wait)
    : capacity_(capacity), longest_wait_(longest_wait) {}

std::shared_ptr<const void> PixelBudget::take(std::uint64_t pixels) {
    std::unique_lock guard(state_->lock);
    state_->room.wait_for(guard, longest_wait_, [&] {
        return state_->used == 0 || (state_->used <= capacity_ && pixels <= capacity_ - state_->used);
    });
    state_->used += pixels;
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

PixelBudget& decoded_pixel_budget() {
    static PixelBudget budget(kDecodedPixelBudget, kLongestBudgetWait);
    return budget;
}

}  // namespace kavrin
