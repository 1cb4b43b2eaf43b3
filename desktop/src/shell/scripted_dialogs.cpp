/*
 * Turns a JSON list of steps into a queue and answers each dialog call from its front, under a
 * lock. A call of the wrong kind, or one past the end, is rejected without taking a step.
 */
#include "shell/scripted_dialogs.hpp"

#include "common/json_write.hpp"

namespace kavrin::shell {

Result<std::shared_ptr<ScriptedDialogs>> ScriptedDialogs::from_text(std::string_view script) {
    Result<json::Value> parsed = json::parse(script);
    if (!parsed) return std::move(parsed).error().context("dialog script");
    if (parsed->kind != json::Kind::Array) return Error("dialog script: expected a list of steps");
    std::deque<Step> steps;
    for (const json::Value& item : parsed->items) {
        const json::Value* kind = item.kind == json::Kind::Object ? item.find("kind") : nullptr;
        const json::Value* result = item.kind == json::Kind::Object ? item.find("result") : nullptr;
        if (kind == nullptr || kind->kind != json::Kind::String || result == nullptr)
            return Error("dialog script: every step needs a `kind` and a `result`");
        std::string result_json;
        // The result is written back out as JSON text, so it may be any JSON value and is passed
        // to the responder unchanged.
        json::write_value(result_json, *result);
        steps.push_back(Step{kind->text, std::move(result_json)});
    }
    return std::make_shared<ScriptedDialogs>(std::move(steps));
}

void ScriptedDialogs::take(std::string_view kind, const Responder& responder) {
    std::string result;
    {
        std::lock_guard guard(lock_);
        if (steps_.empty()) {
            responder.reject("dialog script: no step left for a " + std::string(kind) + " dialog");
            return;
        }
        // A mismatch leaves the step in place, so a later dialog of the expected kind still
        // receives it.
        if (steps_.front().kind != kind) {
            responder.reject("dialog script: expected a " + steps_.front().kind + " dialog, not " + std::string(kind));
            return;
        }
        // The step is taken while the lock is held, but the reply is delivered only after the lock
        // is released.
        result = std::move(steps_.front().result_json);
        steps_.pop_front();
    }
    responder.resolve(std::move(result));
}

void ScriptedDialogs::open(const OpenRequest&, Responder responder) { take("open", responder); }
void ScriptedDialogs::save(const SaveRequest&, Responder responder) { take("save", responder); }
void ScriptedDialogs::message(const MessageRequest&, Responder responder) { take("message", responder); }

}  // namespace kavrin::shell
