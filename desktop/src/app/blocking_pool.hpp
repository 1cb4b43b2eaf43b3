#pragma once
// A pool for blocking work that grows with demand: a job that finds no idle
// thread starts a new one (up to a cap), and a thread idle for longer than the
// keep-alive ends. Destruction runs every queued job, then waits for all
// threads to end.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace kavrin::app {

// Whether a job just queued needs a new thread: more jobs wait than threads
// are idle, and the cap allows another thread.
bool blocking_pool_needs_thread(std::size_t queued, std::size_t idle, std::size_t live, std::size_t max_threads);

class BlockingPool {
public:
    BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive);
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Queues `job`, which must not throw. Throws when no thread can run it.
    void post(std::function<void()> job);

private:
    void work();

    const std::size_t max_threads_;
    const std::chrono::milliseconds keep_alive_;
    std::mutex lock_;
    std::condition_variable wake_;     // a job was queued, or the pool is closing
    std::condition_variable stopped_;  // a thread ended
    std::deque<std::function<void()>> queue_;
    std::size_t live_ = 0;
    std::size_t idle_ = 0;
    bool closing_ = false;
};

}  // namespace kavrin::app
