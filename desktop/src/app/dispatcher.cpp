/*
 * Finds a command by name and runs it, either on the calling thread or inside a runtime task. A
 * command that takes the state gets it from the shared slot first; if the slot is empty, the call
 * is rejected with a text naming the command.
 */
#include "app/dispatcher.hpp"

namespace kavrin::app {

std::string state_missing_text(std::string_view command) {
    return "state not managed for field `state` on command `" + std::string(command) + "`";
}

void run_command(const Command& command, shell::Invocation invocation, const StateSlot& slot, Runtime& runtime) {
    AppStateHandle state;
    // The slot is read only for commands that take the state, so others run even before a state is
    // registered.
    if (command.takes_state) {
        state = slot.get();
        if (!state) return invocation.responder.reject(state_missing_text(command.name));
    }
    Call call(std::move(invocation), std::move(state), runtime, command.error_text);
    command.handler(call);
}

bool dispatch(shell::Invocation invocation, const std::shared_ptr<StateSlot>& slot, Runtime& runtime) {
    const Command* command = find_command(invocation.command);
    if (command == nullptr) return false;
    if (!runs_as_task(command->runs_on)) {
        run_command(*command, std::move(invocation), *slot, runtime);
        return true;
    }
    // The invocation moves into a shared object so the task can own it. The runtime is captured by
    // reference, so it must outlive every task it runs.
    auto moved = std::make_shared<shell::Invocation>(std::move(invocation));
    runtime.spawn([command, moved, slot, &runtime] {
        // A copy that shares the one-shot answer: the invocation moves into the call.
        const shell::Responder responder = moved->responder;
        // The copied responder stays usable after the invocation moves, so answer_what_escapes can
        // still answer what the run throws.
        answer_what_escapes(responder, [&] { run_command(*command, std::move(*moved), *slot, runtime); });
    });
    return true;
}

}  // namespace kavrin::app
