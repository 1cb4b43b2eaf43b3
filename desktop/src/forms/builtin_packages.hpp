#pragma once
// The form packages built into the program: the four publishers' answer
// sheets and the program's own three sheets, as package JSON texts. The setup
// hook parses them, in this order, into the first entries of the registry.

#include <string_view>
#include <vector>

namespace kavrin::forms {

// The eight texts in installation order: "optik-129", "optik-840",
// "ynt-lgs-01", "3d-tyt", "aydin-tornel", "kavrin-160", "kavrin-40",
// "kavrin-20". The texts live as long as the program.
std::vector<std::string_view> builtin_package_texts();

}  // namespace kavrin::forms
