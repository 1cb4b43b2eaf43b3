/*
 * Tests the work-splitting helpers. split_into_shares cuts a count of items into contiguous
 * ranges, and run_shares calls a callback once for each share index. run_pieces_in_order runs
 * pieces concurrently but hands them on in index order, within a bounded window. The failure cases
 * check that an exception from one share or piece reaches the caller.
 */
#include "common/shares.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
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
    // The share count is limited by the threads, by how many whole min_items fit, and by the
    // items. For example, 120 items at 50 each gives 2 shares of 60. A zero thread count acts as
    // one, and 10 items over 3 threads gives 3, 3 and 4.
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
        // Each share appends only to its own slot, so no lock is needed, and joining the slots by
        // index restores the original order.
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
    // ended is read after the throw; the three other shares have all finished by the time
    // run_shares rethrows.
    EXPECT_EQ(ended.load(), 3);
}

// Pieces end out of order (later ones are quicker); each is handed on in
// order, once, and no thread runs ahead of the window.
TEST(RunPiecesInOrder, HandsOnEveryPieceOnceInOrderWithinTheWindow) {
    struct Case {
        const char* name;
        std::size_t pieces;
        unsigned threads;
        std::size_t ahead;
    };
    const Case cases[] = {
        {"nothing", 0, 4, 8},
        {"one thread", 50, 1, 1},
        {"more threads than pieces", 3, 8, 16},
        {"a narrow window", 200, 4, 2},
        {"a wide window", 200, 4, 64},
    };
    for (const Case& c : cases) {
        std::vector<std::string> written(c.pieces);
        std::string joined;
        std::mutex lock;
        std::size_t handed_on = 0;
        std::size_t widest = 0;
        std::atomic<std::size_t> taken = 0;
        run_pieces_in_order(
            c.pieces, c.threads, c.ahead,
            [&](std::size_t piece) {
                {
                    const std::lock_guard guard(lock);
                    // taken minus handed_on counts pieces started but not yet handed on, and the
                    // widest such gap must stay within the window.
                    widest = std::max(widest, ++taken - handed_on);
                }
                // Earlier pieces spin longer, so later ones finish first and order has to be
                // restored. volatile keeps the loop from being optimized away.
                volatile std::size_t spin = (c.pieces - piece) * 2000;
                while (spin > 0) spin = spin - 1;
                written[piece] = std::to_string(piece) + ",";
            },
            [&](std::size_t piece) {
                joined += written[piece];
                written[piece].clear();
                const std::lock_guard guard(lock);
                ++handed_on;
            });
        std::string expected;
        for (std::size_t i = 0; i < c.pieces; ++i) expected += std::to_string(i) + ",";
        EXPECT_EQ(joined, expected) << c.name;
        EXPECT_LE(widest, std::max<std::size_t>(1, c.ahead)) << c.name;
    }
}

TEST(RunPiecesInOrder, AFailingPieceStopsTheTakingAndIsThrown) {
    std::atomic<std::size_t> handed_on = 0;
    EXPECT_THROW(run_pieces_in_order(
                     1000, 4, 8,
                     [](std::size_t piece) {
                         if (piece == 5) throw std::runtime_error("bozuk");
                     },
                     [&](std::size_t) { ++handed_on; }),
                 std::runtime_error);
    // Pieces from 5 on are never handed on, so at most pieces 0 to 4 are.
    EXPECT_LE(handed_on.load(), 5u);
}

}  // namespace
}  // namespace kavrin
