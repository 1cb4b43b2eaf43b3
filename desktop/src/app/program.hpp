#pragma once
// What the program hands to the shell at start: its command handler, its
// setup hook and its shutdown hook.

#include <chrono>

#include "shell/host.hpp"

namespace kavrin::app {

struct Program {
    shell::InvokeHandler invoke;
    shell::SetupHook setup;
    shell::ShutdownHook shutdown;
};

// How long quitting waits for a running session to stop at its next page
// boundary and for the recovery to finish the page in hand: one page's
// reading with room to spare, or a scanner's answer to the cancel.
inline constexpr std::chrono::seconds kQuitWait{20};

Program make_program();

}  // namespace kavrin::app
