#pragma once

#include <cstdint>

#include "channel.hpp"

namespace kavrin::helper {

// Serves the pages of one PDF file until the program closes the channel.
// The helper's address space is held to `address_space_bytes` first, so that
// a page that wants more ends this helper, never the program.
int serve_render(Channel& channel, std::uint64_t address_space_bytes);

}  // namespace kavrin::helper
