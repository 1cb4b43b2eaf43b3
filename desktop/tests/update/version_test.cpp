// The order that decides whether a release is offered.

#include <gtest/gtest.h>

#include "update/version.hpp"

namespace kavrin::update {
namespace {

struct Ordered {
    const char* lower;
    const char* higher;
};

// Numeric identifiers compare as numbers (beta.2 is below beta.11, 0.9.9 below 0.10.0). A
// pre-release sorts below its release, and a numeric identifier below an alphanumeric one. The
// table also makes build metadata count: a version without it sorts below one with it, and +1
// sorts below +01.
TEST(Version, OrdersBySemanticVersionRules) {
    const Ordered table[] = {
        {"0.9.5", "0.9.6"},       {"0.9.5", "0.10.0"},          {"0.9.5", "1.0.0"},
        {"0.9.9", "0.10.0"},      {"1.0.0-alpha", "1.0.0"},     {"1.0.0-alpha", "1.0.0-alpha.1"},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta"}, {"1.0.0-beta.2", "1.0.0-beta.11"}, {"1.0.0-rc.1", "1.0.0"},
        {"0.9.5", "0.9.5+build.1"}, {"0.9.5+build.2", "0.9.5+build.10"}, {"0.9.5+1", "0.9.5+01"},
    };
    for (const auto& [lower, higher] : table) {
        auto a = parse_version(lower);
        auto b = parse_version(higher);
        ASSERT_TRUE(a && b) << lower << " " << higher;
        EXPECT_LT(compare_versions(*a, *b), 0) << lower << " < " << higher;
        EXPECT_GT(compare_versions(*b, *a), 0) << higher << " > " << lower;
    }
    EXPECT_EQ(compare_versions(*parse_version("0.9.5"), *parse_version("0.9.5")), 0);
}

TEST(Version, RefusesWhatIsNoSemanticVersion) {
    // Refused cases: the wrong number of parts, a v prefix, leading zeros in numbers, empty
    // identifiers, a trailing space, a non-numeric part, and a 20-digit number above the largest
    // 64-bit unsigned value.
    for (const char* text : {"", "0.9", "0.9.5.1", "v0.9.5", "01.9.5", "0.9.5-", "0.9.5-01", "0.9.5+", "0.9.5-a..b",
                             "0.9.x", "0.9.5 ", "99999999999999999999.0.0"})
        EXPECT_FALSE(parse_version(text)) << text;
}

}  // namespace
}  // namespace kavrin::update
