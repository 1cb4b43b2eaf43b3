#include "common/pixel_budget.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "common/image_codec.hpp"

namespace kavrin {
namespace {

using std::chrono::milliseconds;

// Long enough for a take that should wait to show that it waits.
constexpr milliseconds kWaitShown{200};
// A bound for a take that should return; not a speed requirement.
constexpr std::chrono::seconds kReturns{30};

TEST(PixelBudget, SharesAreGivenWhileThereIsRoomAndBackWhenTheirLastHandleGoes) {
    PixelBudget budget(100, std::chrono::hours(1));
    struct Case {
        std::vector<std::uint64_t> held;
        std::uint64_t asked;
        bool given_at_once;
    };
    const std::vector<Case> cases = {
        {{}, 100, true},       // the whole budget
        {{}, 250, true},       // more than the budget, while nothing else is held
        {{60}, 40, true},      // exactly the room left
        {{60}, 41, false},     // one more than the room
        {{30, 30}, 50, false}, // two holders together
        {{250}, 1, false},     // behind one larger than the budget
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<const void>> held;
        for (const std::uint64_t pixels : c.held) held.push_back(budget.take(pixels));
        std::future<std::shared_ptr<const void>> asked =
            std::async(std::launch::async, [&] { return budget.take(c.asked); });
        EXPECT_EQ(asked.wait_for(c.given_at_once ? milliseconds(kReturns) : kWaitShown) == std::future_status::ready,
                  c.given_at_once)
            << c.asked;
        // A copy keeps the share; the last handle gives it back, and the waiting one gets its room.
        std::vector<std::shared_ptr<const void>> copies = held;
        held.clear();
        if (!c.given_at_once) {
            EXPECT_EQ(asked.wait_for(kWaitShown), std::future_status::timeout) << c.asked;
        }
        copies.clear();
        ASSERT_EQ(asked.wait_for(kReturns), std::future_status::ready) << c.asked;
        EXPECT_EQ(budget.in_use(), c.asked);
        asked.get();
        EXPECT_EQ(budget.in_use(), 0u);
    }
}

// Waits until `count` shares wait for room.
void wait_for_waiters(const PixelBudget& budget, std::size_t count) {
    while (budget.waiting() < count) std::this_thread::yield();
}

// Shares that wait are given in the order they asked, as far as they fit: a
// session's next page is not passed over again and again by later ones.
TEST(PixelBudget, WaitingSharesAreGivenInTheOrderTheyAsked) {
    struct Case {
        const char* name;
        std::uint64_t capacity;
        std::vector<std::uint64_t> held;     // given back once all below wait
        std::vector<std::uint64_t> waiting;  // asked in this order, each after the one before waits
        std::vector<std::size_t> given;      // the order they get their shares (positions in `waiting`)
    };
    const std::vector<Case> cases = {
        {"equal shares, one at a time", 10, {10}, {10, 10, 10, 10}, {0, 1, 2, 3}},
        {"unequal shares, one at a time", 10, {10}, {8, 3, 8}, {0, 1, 2}},
        {"one larger than the budget first", 10, {10}, {25, 4}, {0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBudget budget(c.capacity, std::chrono::hours(1));
        std::vector<std::shared_ptr<const void>> held;
        for (const std::uint64_t pixels : c.held) held.push_back(budget.take(pixels));
        std::mutex lock;
        std::vector<std::size_t> given;
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < c.waiting.size(); ++i) {
            threads.emplace_back([&, i] {
                std::shared_ptr<const void> share = budget.take(c.waiting[i]);
                const std::lock_guard guard(lock);
                given.push_back(i);
                // Given back at once: the next in line gets its room.
            });
            wait_for_waiters(budget, i + 1);
        }
        held.clear();
        for (std::thread& thread : threads) thread.join();
        EXPECT_EQ(given, c.given);
        EXPECT_EQ(budget.in_use(), 0u);
    }
}

// A share that fits goes at once while the longer waiting ones do not fit:
// a thread that holds a share and asks for a second is not held up behind
// one that waits for the room it holds.
TEST(PixelBudget, ASmallShareThatFitsPassesALargerOneWaitingForRoom) {
    PixelBudget budget(10, std::chrono::hours(1));
    std::shared_ptr<const void> held = budget.take(6);
    std::future<std::shared_ptr<const void>> large = std::async(std::launch::async, [&] { return budget.take(8); });
    wait_for_waiters(budget, 1);
    std::future<std::shared_ptr<const void>> small = std::async(std::launch::async, [&] { return budget.take(4); });
    ASSERT_EQ(small.wait_for(kReturns), std::future_status::ready);
    EXPECT_EQ(budget.in_use(), 10u);
    EXPECT_EQ(budget.waiting(), 1u);
    small.get();
    held.reset();
    ASSERT_EQ(large.wait_for(kReturns), std::future_status::ready);
    large.get();
}

TEST(PixelBudget, AWaitThatLastsTooLongIsGivenItsShareAllTheSame) {
    PixelBudget budget(10, milliseconds(50));
    const std::shared_ptr<const void> held = budget.take(10);
    const std::shared_ptr<const void> late = budget.take(5);  // returns after the longest wait
    EXPECT_EQ(budget.in_use(), 15u);
}

// Every decoded image holds its pixels' share of the program's budget for as
// long as it lives.
TEST(PixelBudget, DecodedImagesHoldTheirShare) {
    const RgbImage page(300, 200, 255);
    Result<std::string> jpeg = encode_jpeg(page.view(), 80);
    ASSERT_TRUE(jpeg);
    const std::uint64_t before = decoded_pixel_budget().in_use();
    {
        Result<RgbImage> decoded =
            decode_image({reinterpret_cast<const std::uint8_t*>(jpeg->data()), jpeg->size()});
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded_pixel_budget().in_use(), before + 300 * 200);
        const RgbImage moved = std::move(decoded).value();
        EXPECT_EQ(decoded_pixel_budget().in_use(), before + 300 * 200);
    }
    EXPECT_EQ(decoded_pixel_budget().in_use(), before);
}

}  // namespace
}  // namespace kavrin
