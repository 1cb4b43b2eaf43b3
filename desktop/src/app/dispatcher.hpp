#pragma once
// The command dispatcher: matches a call's name against the command table,
// then runs the command at once (main-thread commands, answered before it
// returns) or moves the whole call into a task of the runtime, which looks the
// state up and reads the arguments itself. Every exception ends at this
// boundary as the call's answer; the dispatcher itself never fails.

#include <memory>
#include <string>
#include <string_view>

#include "app/commands.hpp"
#include "app/runtime.hpp"
#include "app/state_slot.hpp"
#include "shell/host.hpp"

namespace kavrin::app {

// The answer of a command that takes the state when none is registered.
std::string state_missing_text(std::string_view command);

// Runs one known command on the calling thread: the state lookup (when the
// command takes it), then the handler.
void run_command(const Command& command, shell::Invocation invocation, const StateSlot& slot, Runtime& runtime);

// False for a name that is not in the table; the call is then left unanswered.
bool dispatch(shell::Invocation invocation, const std::shared_ptr<StateSlot>& slot, Runtime& runtime);

}  // namespace kavrin::app
