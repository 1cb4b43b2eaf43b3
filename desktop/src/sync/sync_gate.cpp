/*
 * One mutex guards both flags, so a request cannot slip between run_again's check of queued_ and
 * its clearing of running_.
 */
#include "sync/sync_gate.hpp"

namespace kavrin::sync {

bool SyncGate::request() {
    std::lock_guard lock(mutex_);
    if (running_) {
        queued_ = true;
        return false;
    }
    running_ = true;
    return true;
}

bool SyncGate::run_again() {
    std::lock_guard lock(mutex_);
    if (queued_) {
        queued_ = false;
        return true;
    }
    running_ = false;
    return false;
}

}  // namespace kavrin::sync
