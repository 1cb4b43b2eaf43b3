#include "app/dispatcher.hpp"

#include <exception>

namespace kavrin::app {

std::string state_missing_text(std::string_view command) {
    return "state not managed for field `state` on command `" + std::string(command) + "`";
}

void run_command(const Command& command, shell::Invocation invocation, const StateSlot& slot, Runtime& runtime) {
    // A copy that shares the one-shot answer, for failures after the call has moved on.
    const shell::Responder responder = invocation.responder;
    try {
        AppStateHandle state;
        if (command.takes_state) {
            state = slot.get();
            if (!state) {
                responder.reject(state_missing_text(command.name));
                return;
            }
        }
        Call call(std::move(invocation), std::move(state), runtime, command.error_text);
        command.handler(call);
    } catch (...) {
        responder.reject(current_exception_text());
    }
}

bool dispatch(shell::Invocation invocation, const std::shared_ptr<StateSlot>& slot, Runtime& runtime) {
    const Command* command = find_command(invocation.command);
    if (command == nullptr) return false;
    if (!runs_as_task(command->runs_on)) {
        run_command(*command, std::move(invocation), *slot, runtime);
        return true;
    }
    const shell::Responder responder = invocation.responder;
    try {
        auto moved = std::make_shared<shell::Invocation>(std::move(invocation));
        runtime.spawn([command, moved, slot, &runtime] { run_command(*command, std::move(*moved), *slot, runtime); });
    } catch (...) {
        responder.reject(current_exception_text());
    }
    return true;
}

}  // namespace kavrin::app
