#pragma once
// Semantic versions ("1.2.3-beta.1+build.5") and their order, pre-release and
// build parts included: a release is offered only when it is greater than the
// running version.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"

namespace kavrin::update {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> pre;    // empty: a release
    std::vector<std::string> build;  // empty: none
};

Result<Version> parse_version(std::string_view text);

// Negative, zero or positive as `a` is lower than, equal to or greater than `b`.
// A pre-release is lower than its release; among equal versions otherwise, one
// without build part is lower than one with it, and build parts are compared
// identifier by identifier like pre-release parts.
int compare_versions(const Version& a, const Version& b);

}  // namespace kavrin::update
