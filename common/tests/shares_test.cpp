#include "common/shares.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace kavrin {
namespace {

TEST(SplitIntoShares, ContiguousNearlyEqualAndNeverTooSmall) {
    struct Case {
        const char* name;
        std::size_t count;
        std::size_t min_items;
        unsigned threads;
        std::vector<Share> expected;
    };
    const Case cases[] = {
        {"nothing to do", 0, 50, 8, {}},
        {"fewer items than one share's least", 10, 50, 8, {{0, 10}}},
        {"one thread", 1000, 50, 1, {{0, 1000}}},
        {"as many shares as threads", 1000, 50, 4, {{0, 250}, {250, 500}, {500, 750}, {750, 1000}}},
        {"the least share size limits", 120, 50, 8, {{0, 60}, {60, 120}}},
        {"unequal by one at most", 10, 1, 3, {{0, 3}, {3, 6}, {6, 10}}},
        {"no more shares than items", 2, 0, 8, {{0, 1}, {1, 2}}},
        {"no thread is one", 5, 1, 0, {{0, 5}}},
    };
    for (const Case& c : cases) EXPECT_EQ(split_into_shares(c.count, c.min_items, c.threads), c.expected) << c.name;
}

TEST(RunShares, EveryShareRunsOnceAndItsResultsKeepTheirOrder) {
    const std::vector<Share> split = split_into_shares(1000, 10, 8);
    std::vector<std::string> written(split.size());
    std::atomic<int> runs = 0;
    run_shares(split.size(), [&](std::size_t share) {
        ++runs;
        for (std::size_t i = split[share].begin; i < split[share].end; ++i) written[share] += std::to_string(i) + ",";
    });
    EXPECT_EQ(runs.load(), static_cast<int>(split.size()));
    std::string joined;
    for (const std::string& part : written) joined += part;
    std::string expected;
    for (std::size_t i = 0; i < 1000; ++i) expected += std::to_string(i) + ",";
    EXPECT_EQ(joined, expected);
}

TEST(RunShares, AFailingShareIsThrownOnceAllHaveEnded) {
    std::atomic<int> ended = 0;
    EXPECT_THROW(run_shares(4,
                            [&](std::size_t share) {
                                if (share == 2) throw std::runtime_error("bozuk");
                                ++ended;
                            }),
                 std::runtime_error);
    EXPECT_EQ(ended.load(), 3);
}

}  // namespace
}  // namespace kavrin
