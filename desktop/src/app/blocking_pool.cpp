#include "app/blocking_pool.hpp"

#include <thread>

#include "common/guarded.hpp"

namespace kavrin::app {

bool blocking_pool_needs_thread(std::size_t queued, std::size_t idle, std::size_t live, std::size_t max_threads) {
    return queued > idle && live < max_threads;
}

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::milliseconds keep_alive)
    : max_threads_(max_threads == 0 ? 1 : max_threads), keep_alive_(keep_alive) {}

BlockingPool::~BlockingPool() {
    std::unique_lock lock(lock_);
    closing_ = true;
    wake_.notify_all();
    stopped_.wait(lock, [this] { return live_ == 0; });
}

void BlockingPool::post(std::function<void()> job) {
    std::lock_guard lock(lock_);
    queue_.push_back(std::move(job));
    if (!blocking_pool_needs_thread(queue_.size(), idle_, live_, max_threads_)) {
        wake_.notify_one();
        return;
    }
    try {
        // Detached: the destructor waits for `live_` to reach zero, and a thread
        // touches nothing of the pool after it has counted itself out. The new
        // thread cannot look at `live_` before this lock is released.
        std::thread([this] { work(); }).detach();
    } catch (...) {
        // A running thread will take the job later; without one it would wait
        // for ever, so the caller learns of the failure instead.
        if (live_ > 0) return;
        queue_.pop_back();
        throw;
    }
    ++live_;
}

void BlockingPool::work() {
    std::unique_lock lock(lock_);
    for (;;) {
        if (!queue_.empty()) {
            auto job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            run_guarded("blocking pool", job);
            job = nullptr;  // release what the job captured before counting as idle
            lock.lock();
            continue;
        }
        if (closing_) break;
        ++idle_;
        const bool woken = wake_.wait_for(lock, keep_alive_, [this] { return !queue_.empty() || closing_; });
        --idle_;
        if (!woken) break;
    }
    --live_;
    // Notified under the lock: the destructor cannot return, and free the pool,
    // before this thread has released the lock for the last time.
    stopped_.notify_all();
}

}  // namespace kavrin::app
