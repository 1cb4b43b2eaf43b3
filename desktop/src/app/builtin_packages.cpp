#include "app/builtin_packages.hpp"

namespace kavrin::app {

// The built-in packages are not part of the program yet.
std::vector<std::string_view> builtin_package_texts() { return {}; }

}  // namespace kavrin::app
