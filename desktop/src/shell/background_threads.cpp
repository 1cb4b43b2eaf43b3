/*
 * Counts detached threads under one mutex: launch raises running_ before a thread exists, each
 * thread lowers it through ended, and close_and_wait sets closing_ and waits for the count to
 * reach zero.
 */
#include "shell/background_threads.hpp"

#include <thread>

#include "common/guarded.hpp"
#include <utility>

namespace kavrin::shell {

bool BackgroundThreads::launch(std::function<void()> body) {
    {
        std::lock_guard guard(lock_);
        if (closing_) return false;
        ++running_;
    }
    try {
        std::thread([self = shared_from_this(), body = std::move(body)]() mutable {
            run_guarded("background", body);
            // What the body holds goes before the thread counts as ended.
            body = nullptr;
            self->ended();
        }).detach();
    } catch (...) {
        // When no thread could be created, the count raised above is given back before the
        // exception goes on; otherwise close_and_wait would wait in vain.
        ended();
        throw;
    }
    return true;
}

void BackgroundThreads::ended() {
    std::lock_guard guard(lock_);
    --running_;
    if (running_ == 0) idle_.notify_all();
}

bool BackgroundThreads::close_and_wait(std::chrono::milliseconds limit) {
    std::unique_lock guard(lock_);
    closing_ = true;
    return idle_.wait_for(guard, limit, [this] { return running_ == 0; });
}

bool BackgroundThreads::closing() const {
    std::lock_guard guard(lock_);
    return closing_;
}

}  // namespace kavrin::shell
