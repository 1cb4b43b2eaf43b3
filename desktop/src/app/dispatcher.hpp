#pragma once
// The command dispatcher: matches a call's name against the command table,
// then runs the command at once (main-thread commands, answered before it
// returns) or moves the whole call into a task of the runtime, which looks the
// state up and reads the arguments itself. What a main-thread command throws,
// or a failure to start the task, goes up to the shell's router, the one
// catch-all of the call's part on the main executor; a task has its own (see
// answer_what_escapes).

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
// command takes it), then the handler. Throws what the handler throws.
void run_command(const Command& command, shell::Invocation invocation, const StateSlot& slot, Runtime& runtime);

// False for a name that is not in the table; the call is then left unanswered.
// Throws what a main-thread command throws, or the runtime's failure to take
// a task.
bool dispatch(shell::Invocation invocation, const std::shared_ptr<StateSlot>& slot, Runtime& runtime);

}  // namespace kavrin::app
