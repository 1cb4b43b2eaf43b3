#pragma once
// One command call as its handler sees it: the arguments, the application
// handle, the shared state (when the command takes it) and the one-shot
// answer. This is the command boundary: an error reaches it with its whole
// chain, and only here becomes the page's text, by the command's rule: the
// outermost message, or the whole chain joined by ": ".
//
// Exceptions: each part of a call that runs on a stack of its own has one
// catch-all that answers the call. The part on the main executor has the
// shell's router; a task's start and a blocking continuation have
// answer_what_escapes; blocking work turns what it throws into an Error for
// its continuation. The guards of the threads themselves are another matter
// (common/guarded.hpp): they keep a thread alive, they answer nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/app_state.hpp"
#include "app/job_order.hpp"
#include "app/runtime.hpp"
#include "common/error.hpp"
#include "common/guarded.hpp"
#include "common/json.hpp"
#include "shell/host.hpp"

namespace kavrin::app {

// Prefix of the answer of blocking work that ended with an exception.
inline constexpr std::string_view kTaskFailed = "task failed: ";

// A success value as compact JSON text ("null" for none), or a failure.
using Reply = Result<std::string>;

// The compact JSON of a command's result by `write(out, value)`, or its error.
template <class T, class Write>
Reply reply_of(const Result<T>& result, Write write) {
    if (!result) return result.error();
    std::string out;
    write(out, *result);
    return out;
}

// The reply of a command that gives nothing back: null.
inline Reply null_reply(const Status& status) {
    if (!status) return status.error();
    return std::string("null");
}

enum class ErrorText { Outermost, WholeChain };

// The text that the page receives for a failure.
std::string error_text(const Error& error, ErrorText form);

// Runs `body`, the start of a part of a call on a thread of the runtime; what
// it throws answers the call with the exception's text.
void answer_what_escapes(const shell::Responder& responder, const std::function<void()>& body);

class Call {
public:
    Call(shell::Invocation invocation, AppStateHandle state, Runtime& runtime, ErrorText form);

    std::string_view command() const { return invocation_.command; }
    const json::Value& args() const { return invocation_.args; }
    const std::shared_ptr<shell::AppHandle>& app() const { return invocation_.app; }
    // Null for a command that does not take the state.
    const AppStateHandle& state() const { return state_; }

    // Answers the call; later answers are ignored. A reply given by value
    // goes out without a copy (a job's page list is megabytes).
    void answer(Reply reply) const;
    // Answers with a text the handler made itself, whatever the command's
    // rule (a command not available yet, a scan's failure).
    void fail(std::string text) const { invocation_.responder.reject(std::move(text)); }

    // Runs `work` on the blocking pool, then `then` with its result on a worker
    // thread; the call moves along. An exception in `work` reaches `then` as the
    // runtime's description of the failed task; one in `then` answers the call.
    template <class T>
    void blocking(std::function<Result<T>()> work, std::function<void(Call&, Result<T>)> then) && {
        std::move(*this).hand_over<T>(nullptr, {}, std::move(work), std::move(then));
    }

    // As `blocking`, in the order of the changes of `job` (JobOrder): for a
    // command that changes a job and may wait for its lock.
    template <class T>
    void in_job_order(const JobOrderHandle& order, const std::string& job, std::function<Result<T>()> work,
                      std::function<void(Call&, Result<T>)> then) && {
        std::move(*this).hand_over<T>(order.get(), job, std::move(work), std::move(then));
    }

private:
    template <class T>
    void hand_over(JobOrder* order, const std::string& job, std::function<Result<T>()> work,
                   std::function<void(Call&, Result<T>)> then) && {
        auto self = std::make_shared<Call>(std::move(*this));
        auto result = std::make_shared<std::optional<Result<T>>>();
        auto run = [work = std::move(work), result] {
            try {
                result->emplace(work());
            } catch (...) {
                result->emplace(Error(std::string(kTaskFailed) + current_exception_text()));
            }
        };
        auto answer = [self, then = std::move(then), result] {
            answer_what_escapes(self->invocation_.responder, [&] { then(*self, std::move(**result)); });
        };
        if (order != nullptr) order->post(*self->runtime_, job, std::move(run), std::move(answer));
        else self->runtime_->spawn_blocking(std::move(run), std::move(answer));
    }

    shell::Invocation invocation_;
    AppStateHandle state_;
    Runtime* runtime_;
    ErrorText form_;
};

}  // namespace kavrin::app
