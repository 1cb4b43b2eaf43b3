#include "jobs/side_by_side.hpp"

#include <system_error>
#include <thread>

namespace kavrin::jobs {

namespace {

// The tasks of one call of run() and how many of them are still running or waiting.
struct Group {
    std::size_t left = 0;
    std::condition_variable done;
};

struct Task {
    const std::function<void()>* body;
    Group* group;
};

}  // namespace

struct SideBySide::State {
    std::mutex lock;
    std::condition_variable queued;  // a task waits, or the owner went
    std::deque<Task> tasks;
    // Threads kept, and those of them not running a task: idle, or done with
    // one and about to look for the next. A thread counts as free again in
    // the step that counts its task done, so that a group that follows the
    // last one at once finds it free.
    std::size_t threads = 0;
    std::size_t free = 0;
    bool ended = false;

    // Runs `task` and counts it done; called without the lock.
    void finish(const Task& task, bool kept_thread) {
        (*task.body)();
        std::lock_guard guard(lock);
        if (kept_thread) ++free;
        // Notified under the lock: the group lives on the stack of its caller,
        // which cannot leave before this thread lets go of the lock.
        if (--task.group->left == 0) task.group->done.notify_all();
    }

    // The loop of a kept thread, which holds the state with it.
    static void serve(std::shared_ptr<State> state) {
        std::unique_lock guard(state->lock);
        for (;;) {
            if (!state->tasks.empty()) {
                const Task task = state->tasks.front();
                state->tasks.pop_front();
                --state->free;
                guard.unlock();
                state->finish(task, true);
                guard.lock();
                continue;
            }
            if (state->ended) break;
            if (!state->queued.wait_for(guard, kIdleLife, [&] { return state->ended || !state->tasks.empty(); }))
                break;
        }
        --state->free;
        --state->threads;
    }
};

SideBySide::SideBySide() : state_(std::make_shared<State>()) {}

SideBySide::~SideBySide() {
    std::lock_guard guard(state_->lock);
    state_->ended = true;
    state_->queued.notify_all();
}

std::size_t SideBySide::threads() const {
    std::lock_guard guard(state_->lock);
    return state_->threads;
}

void SideBySide::run(std::span<const std::function<void()>> tasks) {
    if (tasks.empty()) return;
    Group group;
    group.left = tasks.size();
    std::size_t to_start = 0;
    {
        std::lock_guard guard(state_->lock);
        // Free threads not yet claimed by the tasks already queued take these
        // first; each task left over gets a new thread.
        const std::size_t spare = state_->free > state_->tasks.size() ? state_->free - state_->tasks.size() : 0;
        for (std::size_t i = 1; i < tasks.size(); ++i) state_->tasks.push_back({&tasks[i], &group});
        to_start = tasks.size() - 1 > spare ? tasks.size() - 1 - spare : 0;
        state_->threads += to_start;
        state_->free += to_start;
        state_->queued.notify_all();
    }
    for (; to_start > 0; --to_start) {
        try {
            std::thread(State::serve, state_).detach();
        } catch (const std::system_error&) {
            // No thread to be had: this thread runs what no other takes.
            std::lock_guard guard(state_->lock);
            state_->threads -= to_start;
            state_->free -= to_start;
            break;
        }
    }
    state_->finish({&tasks[0], &group}, false);
    std::unique_lock guard(state_->lock);
    // This group's tasks that no thread took yet run here, one after the other.
    for (auto it = state_->tasks.begin(); it != state_->tasks.end();) {
        if (it->group != &group) {
            ++it;
            continue;
        }
        const Task task = *it;
        state_->tasks.erase(it);
        guard.unlock();
        state_->finish(task, false);
        guard.lock();
        it = state_->tasks.begin();
    }
    group.done.wait(guard, [&] { return group.left == 0; });
}

}  // namespace kavrin::jobs
