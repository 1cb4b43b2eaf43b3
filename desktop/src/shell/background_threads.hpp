#pragma once
// The program's own long-running threads (a scan or import session, the
// start-up recovery): each runs detached, holding shared handles of what it
// uses, and is counted here until it returns, so that quitting can stop
// taking new ones and wait for those that run before the shell goes.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>

namespace kavrin::shell {

class BackgroundThreads : public std::enable_shared_from_this<BackgroundThreads> {
public:
    // Runs `body` on a new detached thread. False, with nothing started, once
    // the program is closing; throws std::system_error when no thread can be started.
    bool launch(std::function<void()> body);

    // Refuses every later launch and waits until no thread runs or `limit`
    // has passed; true when none runs any more.
    bool close_and_wait(std::chrono::milliseconds limit);

    // Set by close_and_wait; the threads look at it between their steps.
    bool closing() const;

private:
    void ended();

    mutable std::mutex lock_;
    std::condition_variable idle_;
    std::size_t running_ = 0;
    bool closing_ = false;
};

using BackgroundThreadsHandle = std::shared_ptr<BackgroundThreads>;

}  // namespace kavrin::shell
