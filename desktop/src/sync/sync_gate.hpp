#pragma once
// What keeps the background synchronisation to one worker at a time. Requests
// come once a minute, at the end of every session and on every click of the
// account chip; while a worker runs, any number of them fold into one more
// run of that same worker, so at most one runs and one waits, however often
// the user asks.

#include <functional>
#include <mutex>

#include "sync/form_sync.hpp"

namespace kavrin::sync {

class SyncGate {
public:
    // A request to synchronise: true when the caller must start a worker;
    // false when one is running (it will run once more).
    bool request();
    // The worker's question after each run: true when a request came
    // meanwhile and it must run again; false when it ends (the gate is open
    // again).
    bool run_again();

private:
    std::mutex mutex_;
    bool running_ = false;
    bool queued_ = false;
};

// The forms synchronisation a worker runs: the program's `sync_forms`, or
// another source in tests.
using FormsSync = std::function<SyncOutcome(forms::FormRegistry&)>;

struct BackgroundSync {
    explicit BackgroundSync(FormsSync run) : sync_forms(std::move(run)) {}
    const FormsSync sync_forms;
    SyncGate gate;
};

}  // namespace kavrin::sync
