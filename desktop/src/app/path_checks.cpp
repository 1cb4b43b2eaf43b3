/*
 * Refuses command paths that contain a NUL byte, and write paths that are not absolute, each with
 * its message.
 */
#include "app/path_checks.hpp"

namespace kavrin::app {

std::optional<std::string_view> path_refusal(std::string_view path, PathUse use) {
    if (path.find('\0') != std::string_view::npos) return kPathWithNul;
    if (use == PathUse::Write && !path.starts_with('/')) return kRelativeWritePath;
    return std::nullopt;
}

}  // namespace kavrin::app
