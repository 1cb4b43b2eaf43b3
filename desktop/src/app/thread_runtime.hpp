#pragma once
// The program's runtime: a fixed pool of worker threads (Boost.Asio) for
// tasks and a growable blocking pool. Destruction is orderly: it waits until
// every task, including those waiting on blocking work, has finished.

#include <boost/asio/thread_pool.hpp>

#include "app/blocking_pool.hpp"
#include "app/runtime.hpp"

namespace kavrin::app {

class ThreadRuntime final : public Runtime {
public:
    ThreadRuntime();
    ~ThreadRuntime() override;

    void spawn(Job job) override;
    void spawn_blocking(Job job, Job then) override;

private:
    // Declared first so that it is destroyed last: worker tasks post to it.
    BlockingPool blocking_;
    boost::asio::thread_pool workers_;
};

}  // namespace kavrin::app
