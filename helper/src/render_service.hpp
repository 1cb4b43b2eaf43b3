#pragma once

#include <cstdint>

#include "channel.hpp"

namespace kavrin::helper {

// What the helper holds itself to before it reads anything: a page that
// wants more ends this helper, never the program. 0 leaves a bound as it is.
struct RenderBounds {
    std::uint64_t address_space_bytes = 0;
    // CPU seconds for the whole document (SIGXCPU, then SIGKILL a little later).
    std::uint64_t cpu_seconds = 0;
};

// Serves the pages of one PDF file until the program closes the channel.
int serve_render(Channel& channel, const RenderBounds& bounds);

}  // namespace kavrin::helper
