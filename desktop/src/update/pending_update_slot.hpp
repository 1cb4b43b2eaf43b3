#pragma once
// `AppState.pending_update`: the release the last successful check found,
// behind its own mutex, which is held only to swap or take the value, never
// across a network wait.

#include <atomic>
#include <mutex>
#include <optional>
#include <utility>

#include "common/error.hpp"
#include "update/release.hpp"

namespace kavrin::update {

class PendingUpdateSlot {
public:
    // Replaces what the slot held (nothing clears it).
    void store(std::optional<PendingUpdate> update) {
        std::lock_guard hold(mutex_);
        update_ = std::move(update);
    }
    // Takes the value out, leaving the slot empty.
    std::optional<PendingUpdate> take() {
        std::lock_guard hold(mutex_);
        return std::exchange(update_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<PendingUpdate> update_;
};

inline constexpr std::string_view kRefusedWhileScanning = "Tarama sürerken güncelleme yapılamaz.";
inline constexpr std::string_view kNothingPending = "Bekleyen güncelleme yok.";

// The first steps of an installation: refused while a session runs (the
// pending update stays), else the pending update taken out of the slot, so
// that after a failed installation nothing is pending any more.
inline Result<PendingUpdate> take_for_install(PendingUpdateSlot& slot, const std::atomic<bool>& scanning) {
    if (scanning.load()) return Error(kRefusedWhileScanning);
    std::optional<PendingUpdate> taken = slot.take();
    if (!taken) return Error(kNothingPending);
    return std::move(*taken);
}

}  // namespace kavrin::update
