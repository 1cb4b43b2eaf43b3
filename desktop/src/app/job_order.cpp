/*
 * Keeps each job's work in call order: post starts an idle job's work at once and queues later
 * steps behind it, and when a work ends finished starts the next queued step or drops the job, so
 * the map holds only jobs with work running or waiting.
 */
#include "app/job_order.hpp"

namespace kavrin::app {

void JobOrder::post(Runtime& runtime, const std::string& job, Runtime::Job work, Runtime::Job then) {
    {
        std::lock_guard guard(lock_);
        // try_emplace inserts an empty queue only for an idle job; a job already present has work
        // running, so this step waits in its queue.
        auto [entry, idle] = waiting_.try_emplace(job);
        if (!idle) {
            entry->second.push_back({std::move(work), std::move(then)});
            return;
        }
    }
    try {
        start(runtime, job, {std::move(work), std::move(then)});
    } catch (...) {
        std::lock_guard guard(lock_);
        waiting_.erase(job);
        throw;
    }
}

std::size_t JobOrder::busy_jobs() const {
    std::lock_guard guard(lock_);
    return waiting_.size();
}

void JobOrder::start(Runtime& runtime, const std::string& job, Step step) {
    runtime.spawn_blocking(
        [self = shared_from_this(), &runtime, job, work = std::move(step.work)] {
            work();
            self->finished(runtime, job);
        },
        std::move(step.then));
}

void JobOrder::finished(Runtime& runtime, const std::string& job) {
    Step next;
    {
        std::lock_guard guard(lock_);
        const auto entry = waiting_.find(job);
        if (entry == waiting_.end()) return;
        if (entry->second.empty()) {
            waiting_.erase(entry);
            return;
        }
        next = std::move(entry->second.front());
        entry->second.pop_front();
    }
    start(runtime, job, std::move(next));
}

}  // namespace kavrin::app
