#pragma once
// Starting the program again in place of this process.

#include <string>
#include <vector>

namespace kavrin::platform {

// Replaces this process with a new run of the same executable and arguments.
// Every descriptor but the standard three is closed by the exchange, so the
// new run can listen on the same port. Returns only when the exchange failed.
void restart_process(const std::vector<std::string>& arguments);

}  // namespace kavrin::platform
