/*
 * Tests BlockingPool: the pure growth rule blocking_pool_needs_thread, and the pool itself under
 * jobs that block each other, a thread cap, and idle threads that expire. Jobs are given to post,
 * and each inner scope relies on the pool's destructor to run every queued job before it returns.
 */
#include "app/blocking_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

namespace kavrin::app {
namespace {

TEST(BlockingPool, StartsAThreadOnlyWhenJobsOutnumberIdleThreadsAndTheCapAllows) {
    // Each case is queued, idle, live, max and whether to spawn. For example, 2 queued against 1
    // idle with 1 live under a cap of 4 spawns, while 3 queued with 4 live under a cap of 4 does
    // not.
    const struct { std::size_t queued, idle, live, max; bool spawn; } cases[] = {
        {1, 0, 0, 4, true},  {1, 1, 1, 4, false}, {2, 1, 1, 4, true},
        {3, 0, 4, 4, false}, {1, 0, 3, 4, true},  {5, 5, 5, 8, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(blocking_pool_needs_thread(c.queued, c.idle, c.live, c.max), c.spawn)
            << c.queued << " " << c.idle << " " << c.live << " " << c.max;
}

// Every job waits until all of them run at the same time: this ends only
// when the pool grows to one thread per job.
TEST(BlockingPool, GrowsSoThatBlockedJobsDoNotWaitForEachOther) {
    constexpr int kJobs = 16;
    std::latch all_running(kJobs);
    std::atomic<int> done{0};
    {
        // The latch only opens when all 16 jobs wait at once, and the cap of 64 allows that many
        // threads.
        BlockingPool pool(64, std::chrono::milliseconds(10'000));
        for (int i = 0; i < kJobs; ++i)
            pool.post([&] {
                all_running.arrive_and_wait();
                ++done;
            });
    }
    EXPECT_EQ(done.load(), kJobs);
}

TEST(BlockingPool, RunsEveryQueuedJobBeforeEndingAndKeepsToItsCap) {
    constexpr int kJobs = 200;
    constexpr int kCap = 3;
    std::atomic<int> done{0};
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    {
        BlockingPool pool(kCap, std::chrono::milliseconds(10'000));
        for (int i = 0; i < kJobs; ++i)
            pool.post([&] {
                const int now = ++running;
                int seen = most.load();
                // Raises most to now unless another thread has already stored a larger value; a
                // failed compare_exchange_weak reloads seen, and the loop tries again.
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                ++done;
                --running;
            });
    }
    EXPECT_EQ(done.load(), kJobs);
    EXPECT_LE(most.load(), kCap);
}

TEST(BlockingPool, IdleThreadsEndAndNewJobsStillRun) {
    std::atomic<int> done{0};
    // An idle timeout of zero lets threads end between rounds. Each round waits for its job before
    // posting the next, so a new job often finds no live thread.
    BlockingPool pool(4, std::chrono::milliseconds(0));
    for (int round = 0; round < 20; ++round) {
        std::latch finished(1);
        pool.post([&] {
            ++done;
            finished.count_down();
        });
        finished.wait();
    }
    EXPECT_EQ(done.load(), 20);
}

}  // namespace
}  // namespace kavrin::app
