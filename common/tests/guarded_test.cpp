#include "common/guarded.hpp"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <thread>

namespace kavrin {
namespace {

TEST(RunGuarded, NothingThrownLeavesTheThread) {
    struct Case {
        const char* name;
        std::function<void()> body;
        bool completed;
    };
    const std::vector<Case> cases = {
        {"returns", [] {}, true},
        {"out of memory", [] { throw std::bad_alloc(); }, false},
        {"a standard exception", [] { throw std::runtime_error("iç hata"); }, false},
        {"anything else", [] { throw 42; }, false},
    };
    for (const Case& c : cases) {
        bool completed = !c.completed;
        // A throw escaping a thread would end this whole test program.
        std::thread([&] { completed = run_guarded("test", c.body); }).join();
        EXPECT_EQ(completed, c.completed) << c.name;
    }
}

}  // namespace
}  // namespace kavrin
