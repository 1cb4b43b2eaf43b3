#pragma once
// The program's runtime: a fixed pool of worker threads (Boost.Asio) for
// tasks and a growable blocking pool. Destruction is orderly: it waits until
// every task, including those waiting on blocking work, has finished.

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "app/blocking_pool.hpp"
#include "app/runtime.hpp"

namespace kavrin::app {

// Starts a thread running `body`; throws std::system_error when the system
// refuses one. Replaceable so that a refusal can be had on purpose.
using WorkerStarter = std::function<std::thread(std::function<void()> body)>;

class ThreadRuntime final : public Runtime {
public:
    // Throws what starting a worker threw, after ending the workers it had started.
    explicit ThreadRuntime(const WorkerStarter& start_worker = {});
    ~ThreadRuntime() override;

    void spawn(Job job) override;
    void spawn_blocking(Job job, Job then) override;

private:
    void end_workers();

    // Declared first so that it is destroyed last: worker tasks post to it.
    BlockingPool blocking_;
    boost::asio::io_context workers_;
    // Keeps the workers waiting for tasks until the runtime ends.
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> open_;
    std::vector<std::thread> threads_;
};

}  // namespace kavrin::app
