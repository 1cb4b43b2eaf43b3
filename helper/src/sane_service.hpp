#pragma once

#include "channel.hpp"

namespace kavrin::helper {

// Serves local-scanner requests until the program closes the channel or asks
// to close; at most one device is open. Every reply carries SANE's status.
int serve_sane(Channel& channel);

}  // namespace kavrin::helper
