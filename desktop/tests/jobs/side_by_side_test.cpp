#include "jobs/side_by_side.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavrin::jobs {
namespace {

// Far beyond any scheduling delay: a group whose tasks do not all start
// within it does not run them side by side (one of them waits for a thread
// that never comes), and the test fails instead of hanging.
constexpr std::chrono::seconds kNeverInTime{60};

// The tasks of one group: each counts its own runs and then waits until
// every task of the group has started, which only tasks running at once do.
struct Meeting {
    explicit Meeting(std::size_t tasks) : runs(tasks) {
        for (std::size_t i = 0; i < tasks; ++i)
            bodies.emplace_back([this, i, tasks] {
                ++runs[i];
                std::unique_lock guard(lock);
                if (++arrived == tasks) all_arrived.notify_all();
                if (!all_arrived.wait_for(guard, kNeverInTime, [&] { return arrived == tasks; })) missed = true;
            });
    }
    std::vector<std::function<void()>> bodies;
    std::vector<std::atomic<int>> runs;
    std::mutex lock;
    std::condition_variable all_arrived;
    std::size_t arrived = 0;
    bool missed = false;
};

struct GroupsCase {
    std::string name;
    std::vector<std::size_t> groups;      // tasks per group, one group after the other
    std::vector<std::size_t> kept_after;  // threads kept once each group has run
};

class SideBySideGroups : public testing::TestWithParam<GroupsCase> {};

TEST_P(SideBySideGroups, RunsEachTaskOnceAllAtOnceOnThreadsKeptBetweenGroups) {
    const GroupsCase& c = GetParam();
    SideBySide runner;
    for (std::size_t g = 0; g < c.groups.size(); ++g) {
        Meeting meeting(c.groups[g]);
        runner.run(meeting.bodies);
        EXPECT_FALSE(meeting.missed) << "group " << g << ": its tasks did not all run at once";
        for (std::size_t i = 0; i < meeting.runs.size(); ++i)
            EXPECT_EQ(meeting.runs[i].load(), 1) << "group " << g << ", task " << i;
        EXPECT_EQ(runner.threads(), c.kept_after[g]) << "after group " << g;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SideBySideGroups,
    testing::Values(GroupsCase{"OneTaskRunsOnTheCaller", {1, 1}, {0, 0}},
                    GroupsCase{"AGroupTakesTheThreadsOfTheOneBefore", {4, 4, 4}, {3, 3, 3}},
                    GroupsCase{"ALargerGroupStartsOnlyTheThreadsItLacks", {3, 6, 2, 6}, {2, 5, 5, 5}},
                    GroupsCase{"AnEmptyGroupRunsNothing", {0, 2}, {0, 1}}),
    [](const testing::TestParamInfo<GroupsCase>& param) { return param.param.name; });

// Callers on several threads share the kept threads: no task is lost, run
// twice, or left waiting for a thread another caller took.
TEST(SideBySide, CallersAtOnceEachRunAllTheirTasks) {
    constexpr std::size_t kCallers = 4;
    constexpr std::size_t kGroupsEach = 50;
    constexpr std::size_t kTasksPerGroup = 3;
    SideBySide runner;
    std::vector<std::atomic<int>> runs(kCallers * kGroupsEach * kTasksPerGroup);
    std::atomic<int> missed{0};
    {
        std::vector<std::jthread> callers;
        for (std::size_t caller = 0; caller < kCallers; ++caller)
            callers.emplace_back([&, caller] {
                for (std::size_t g = 0; g < kGroupsEach; ++g) {
                    Meeting meeting(kTasksPerGroup);
                    runner.run(meeting.bodies);
                    if (meeting.missed) ++missed;
                    for (std::size_t i = 0; i < kTasksPerGroup; ++i)
                        runs[(caller * kGroupsEach + g) * kTasksPerGroup + i] += meeting.runs[i].load();
                }
            });
    }
    EXPECT_EQ(missed.load(), 0);
    for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << "task " << i;
}

}  // namespace
}  // namespace kavrin::jobs
