#include "common/pixel_budget.hpp"

#include <gtest/gtest.h>

#include <future>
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
