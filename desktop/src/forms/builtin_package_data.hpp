#pragma once
// The package files of forms-data, embedded into the program by the build.

#include <span>
#include <string_view>

namespace kavrin::forms::detail {

// The texts in installation order, each byte for byte as in its file.
std::span<const std::string_view> embedded_package_texts();

}  // namespace kavrin::forms::detail
