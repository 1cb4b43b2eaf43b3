#pragma once
// The root certificates shipped inside the program (PEM), trusted by the
// portable agent. Taken at build time from the build machine's copy of the
// Mozilla root list.

#include <string_view>

namespace kavrin::net {

std::string_view shipped_roots_pem();

}  // namespace kavrin::net
