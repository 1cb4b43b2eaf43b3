#pragma once
// What the program hands to the shell at start: its command handler and its
// setup hook.

#include "shell/host.hpp"

namespace kavrin::app {

struct Program {
    shell::InvokeHandler invoke;
    shell::SetupHook setup;
};

Program make_program();

}  // namespace kavrin::app
