#include "app/call.hpp"

namespace kavrin::app {

std::string error_text(const Error& error, ErrorText form) {
    return form == ErrorText::WholeChain ? error.full() : error.message();
}

std::string current_exception_text() {
    try {
        throw;
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

Call::Call(shell::Invocation invocation, AppStateHandle state, Runtime& runtime, ErrorText form)
    : invocation_(std::move(invocation)), state_(std::move(state)), runtime_(&runtime), form_(form) {}

void Call::answer(const Reply& reply) const {
    if (reply) invocation_.responder.resolve(*reply);
    else invocation_.responder.reject(error_text(reply.error(), form_));
}

}  // namespace kavrin::app
