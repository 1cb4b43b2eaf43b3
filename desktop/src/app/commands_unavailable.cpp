/*
 * Answers a command that cannot run here, letting an argument reading error take precedence over
 * the not-available failure.
 */
#include "app/command_handlers.hpp"

namespace kavrin::app {

void answer_unavailable(const Call& call, const ArgReader& args) {
    if (!args) call.answer(args.error());
    else call.fail(std::string(kNotAvailable));
}

void answer_unavailable(const Call& call) { call.fail(std::string(kNotAvailable)); }

}  // namespace kavrin::app
