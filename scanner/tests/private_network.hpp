#pragma once
// Running test code inside a network namespace of its own: a forked child
// unshares its network, checks that only loopback is there, brings loopback
// up and routes the multicast range and the default route to it, then runs the
// body and hands back the body's text. Nothing the body sends can leave the
// namespace. Where the machine does not allow a new namespace the child says so
// and nothing is sent; tests then skip.

#include <functional>
#include <string>

namespace kavrin::scanner::testing {

// Exit codes of the child that are not the body's: no namespace could be made,
// or the namespace was not as expected (then nothing was sent).
inline constexpr int kNoNamespace = 77;
inline constexpr int kNamespaceNotPrivate = 78;

struct ChildOutcome {
    int exit_code = -1;
    std::string text;
};

// Whether the namespace has a default route (to loopback), so that the
// computer has an "own address on the way out".
enum class DefaultRoute { Loopback, None };

// Runs `body` in a child inside a new network namespace and returns its text.
ChildOutcome in_private_network(const std::function<std::string()>& body, DefaultRoute route = DefaultRoute::Loopback);

}  // namespace kavrin::scanner::testing

// Runs `body` in a private network and fails or skips the test as needed;
// an optional third argument chooses the DefaultRoute.
#define RUN_IN_PRIVATE_NETWORK(outcome, ...)                                                                      \
    const ::kavrin::scanner::testing::ChildOutcome outcome =                                                      \
        ::kavrin::scanner::testing::in_private_network(__VA_ARGS__);                                              \
    if (outcome.exit_code == ::kavrin::scanner::testing::kNoNamespace) {                                          \
        GTEST_SKIP() << "no private network namespace here (" << outcome.text                                    \
                     << "); the cases that multicast, sweep or listen on well-known ports need one and never "    \
                        "run outside it";                                                                         \
    }                                                                                                             \
    ASSERT_EQ(outcome.exit_code, 0) << outcome.text
