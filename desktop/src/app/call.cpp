/*
 * Answers command calls: a Reply resolves with its JSON text or rejects with its error in the
 * command's form, and answer_what_escapes rejects with the text of any exception a part of the
 * call throws.
 */
#include "app/call.hpp"

namespace kavrin::app {

std::string error_text(const Error& error, ErrorText form) {
    // WholeChain sends the error's full chain as full() gives it; Outermost keeps only the top
    // message.
    return form == ErrorText::WholeChain ? error.full() : error.message();
}

void answer_what_escapes(const shell::Responder& responder, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        responder.reject(current_exception_text());
    }
}

Call::Call(shell::Invocation invocation, AppStateHandle state, Runtime& runtime, ErrorText form)
    : invocation_(std::move(invocation)), state_(std::move(state)), runtime_(&runtime), form_(form) {}

void Call::answer(Reply reply) const {
    if (reply) invocation_.responder.resolve(std::move(reply).value());
    else invocation_.responder.reject(error_text(reply.error(), form_));
}

}  // namespace kavrin::app
