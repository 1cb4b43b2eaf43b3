#pragma once
// The vendor API's base address (https, no trailing slash): request paths are
// appended to it, and `app_info` reports it. Set at build time.

#include <string_view>

namespace kavrin::net {

std::string_view vendor_api_base();

}  // namespace kavrin::net
