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
    // Runs `job` on a worker thread.
    virtual void spawn(Job job) = 0;
    // Runs `job` on the blocking pool; `then` runs afterwards on a worker thread.
    virtual void spawn_blocking(Job job, Job then) = 0;
};

}  // namespace kavrin::app
