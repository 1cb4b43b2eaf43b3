#pragma once
// The shell's platform on Linux: the XDG data folder, the folder lock,
// xdg-open, exec for a restart, and the WebKitGTK window (a module loaded
// only when a window is shown, see platform/window_front_end.hpp).

#include "shell/platform.hpp"

namespace kavrin::platform {

shell::Platform linux_platform();

}  // namespace kavrin::platform
