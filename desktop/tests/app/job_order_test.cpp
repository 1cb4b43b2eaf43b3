#include "app/job_order.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace kavrin::app {
namespace {

// The changes of one job run one at a time in the order handed over; those
// of another job do not wait for them; a job leaves the order when its last
// change ends.
TEST(JobOrder, RunsTheChangesOfAJobOneAfterAnotherInCallOrder) {
    app::testing::ManualRuntime runtime;
    auto order = std::make_shared<JobOrder>();
    std::vector<std::string> ran;
    std::vector<std::string> answered;
    const auto change = [&](std::string job, std::string name) {
        order->post(
            runtime, job, [&ran, name] { ran.push_back(name); }, [&answered, name] { answered.push_back(name); });
    };
    change("1", "a1");
    change("1", "b1");
    change("2", "a2");
    change("1", "c1");
    EXPECT_EQ(runtime.blocking.size(), 2u) << "one change per job at a time";
    EXPECT_EQ(order->busy_jobs(), 2u);
    runtime.run_blocking();
    runtime.run_tasks();
    EXPECT_EQ(ran, (std::vector<std::string>{"a1", "a2", "b1", "c1"}));
    EXPECT_EQ(answered, ran);
    EXPECT_EQ(order->busy_jobs(), 0u);

    change("1", "d1");
    runtime.run_blocking();
    EXPECT_EQ(ran.back(), "d1");
    EXPECT_EQ(order->busy_jobs(), 0u);
}

}  // namespace
}  // namespace kavrin::app
