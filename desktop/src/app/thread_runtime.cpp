#include "app/thread_runtime.hpp"

#include <chrono>
#include <thread>

#include <boost/asio/execution.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/require.hpp>

#include "common/guarded.hpp"
#include "common/usable_cpus.hpp"

namespace kavrin::app {

namespace {

// Blocking work waits on networks and devices, not on the processor, so many
// such threads may be useful at once; the cap bounds a runaway. Each thread
// can hold a page being read (its pixels wait for the decoded-pixel budget,
// its reading's own buffers do not), so the cap is one the machine holds:
// more calls than this wait for a thread.
constexpr std::size_t kMaxBlockingThreads = 32;
// A blocking thread idle this long (milliseconds) ends; bursts of scanner and
// network calls reuse threads without keeping them for the whole run.
constexpr std::chrono::milliseconds kBlockingKeepAlive{10'000};

// One worker per processor the program may use: more would only take turns
// on the same processors (a container's CPU set or quota, taskset).
std::size_t worker_count() { return usable_cpus(); }

// No exception may leave a worker thread (asio would end the program). The
// command boundary has already turned every failure of a command into its
// answer, so this guard only reports a fault.
void run_on_worker(const Runtime::Job& job) { run_guarded("runtime worker", job); }

}  // namespace

ThreadRuntime::ThreadRuntime(const WorkerStarter& start_worker)
    : blocking_(kMaxBlockingThreads, kBlockingKeepAlive),
      workers_(static_cast<int>(worker_count())),
      open_(boost::asio::make_work_guard(workers_)) {
    const auto work = [this] { workers_.run(); };
    try {
        for (std::size_t i = 0, count = worker_count(); i < count; ++i)
            threads_.push_back(start_worker ? start_worker(work) : std::thread(work));
    } catch (...) {
        // The workers already started would wait for tasks for ever.
        workers_.stop();
        end_workers();
        throw;
    }
}

ThreadRuntime::~ThreadRuntime() {
    // Without stop(), the workers end only when all outstanding work is done,
    // which includes the blocking jobs whose continuations are still to run on them.
    open_.reset();
    end_workers();
}

void ThreadRuntime::end_workers() {
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
}

void ThreadRuntime::spawn(Job job) {
    boost::asio::post(workers_, [job = std::move(job)] { run_on_worker(job); });
}

void ThreadRuntime::spawn_blocking(Job job, Job then) {
    // The tracked executor counts as outstanding work of the workers until the
    // continuation has been handed back to them.
    auto workers = boost::asio::require(workers_.get_executor(), boost::asio::execution::outstanding_work.tracked);
    // `job` runs under the blocking pool's own thread guard.
    blocking_.post([workers, job = std::move(job), then = std::move(then)]() mutable {
        job();
        boost::asio::post(workers, [then = std::move(then)] { run_on_worker(then); });
    });
}

}  // namespace kavrin::app
