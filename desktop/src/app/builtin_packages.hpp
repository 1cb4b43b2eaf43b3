#pragma once
// The texts of the form packages built into the program, in their fixed order.

#include <string_view>
#include <vector>

namespace kavrin::app {

std::vector<std::string_view> builtin_package_texts();

}  // namespace kavrin::app
