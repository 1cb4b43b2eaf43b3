#pragma once
// The asynchronous runtime that long commands run on: worker threads for the
// tasks themselves and a separate pool for their blocking work (network,
// devices, file reading, image decoding), so that a task waiting on blocking
// work never holds a worker thread.

#include <functional>

namespace kavrin::app {

class Runtime {
public:
    using Job = std::function<void()>;
    virtual ~Runtime() = default;
    // Runs `job` on a worker thread. Jobs do not throw: the command boundary
    // answers a call with what its part throws, and what a faulty job throws
    // anyway is caught and reported by the thread's own guard.
    virtual void spawn(Job job) = 0;
    // Runs `job` on the blocking pool; `then` runs afterwards on a worker
    // thread. (When a faulty `job` throws, `then` does not run.)
    virtual void spawn_blocking(Job job, Job then) = 0;
};

}  // namespace kavrin::app
