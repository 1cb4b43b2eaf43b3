#pragma once
// Runs a group of tasks side by side, each on a thread of its own at once,
// on threads that are kept between groups. A group of files flushed
// together waits for the disk in every task at the same time; starting a
// thread per file for each group cost the storing thread of an import more
// processor time than the JSON of its records (the stacks mapped and
// unmapped, every core's address cache flushed), page after page.
//
// A kept thread leaves once it has waited kIdleLife for a task, so that an
// idle program holds none. The threads hold the runner's state with it, so
// that the owner going first frees nothing under them. A task for which no
// thread can be had (the process's thread limit, memory for a stack) runs on
// the calling thread, after its own.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace kavrin::jobs {

class SideBySide {
public:
    // Long enough to outlast the pause between the groups of a session and
    // between the sessions of a stack of files, short enough that threads
    // do not outlive the work by much.
    static constexpr std::chrono::seconds kIdleLife{10};

    SideBySide();
    // The kept threads leave; a task running still ends first.
    ~SideBySide();
    SideBySide(const SideBySide&) = delete;
    SideBySide& operator=(const SideBySide&) = delete;

    // Runs every task, the first on the calling thread and each other one on
    // a kept thread that is idle or a new one; returns once all have run.
    // The tasks must not throw.
    void run(std::span<const std::function<void()>> tasks);

    // Threads kept now, idle or running a task.
    std::size_t threads() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace kavrin::jobs
