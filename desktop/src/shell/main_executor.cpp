/*
 * One worker thread takes jobs from a shared queue under a mutex and runs them one by one through
 * run_guarded. post appends a job and wakes the thread; stop marks the queue as stopping, takes
 * the queued jobs out and joins. The thread holds its own shared_ptr to the queue, so the queue
 * outlives the executor if the thread is detached.
 */
#include "shell/main_executor.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>

#include "common/guarded.hpp"

namespace kavrin::shell {

struct MainExecutor::Queue {
    std::mutex lock;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
};

MainExecutor::MainExecutor() : queue_(std::make_shared<Queue>()) {
    thread_ = std::thread([queue = queue_] {
        for (;;) {
            Job job;
            {
                std::unique_lock guard(queue->lock);
                queue->wake.wait(guard, [&] { return queue->stopping || !queue->jobs.empty(); });
                // Stopping is checked before the jobs, so jobs still queued when stop is called
                // never run.
                if (queue->stopping) return;
                job = std::move(queue->jobs.front());
                queue->jobs.pop_front();
            }
            run_guarded("main executor", job);
        }
    });
}

MainExecutor::~MainExecutor() { stop(); }

void MainExecutor::post(Job job) {
    {
        std::lock_guard guard(queue_->lock);
        if (queue_->stopping) return;
        queue_->jobs.push_back(std::move(job));
    }
    queue_->wake.notify_one();
}

void MainExecutor::stop() {
    std::deque<Job> dropped;  // destroyed outside the lock: a job's captures may post again
    {
        std::lock_guard guard(queue_->lock);
        queue_->stopping = true;
        dropped.swap(queue_->jobs);
    }
    queue_->wake.notify_one();
    if (!thread_.joinable()) return;
    // Joining from the worker itself, as when a job ends the executor, would wait forever, so the
    // thread is detached instead.
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach();
    else
        thread_.join();
}

}  // namespace kavrin::shell
