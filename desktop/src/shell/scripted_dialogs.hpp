#pragma once
// Dialogs answered from a script, for tests that drive the program from the
// outside: in a test build, the environment variable KAVRIN_TEST_DIALOG_SCRIPT names a JSON
// file holding a list of steps {"kind": "open" | "save" | "message",
// "result": <the reply>}, taken in order, one per dialog. A dialog of another
// kind than the next step, or one past the end, fails its call.

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "shell/dialogs.hpp"

namespace kavrin::shell {

constexpr std::string_view kDialogScriptVariable = "KAVRIN_TEST_DIALOG_SCRIPT";

class ScriptedDialogs : public DialogProvider {
public:
    struct Step {
        std::string kind;
        std::string result_json;
    };
    explicit ScriptedDialogs(std::deque<Step> steps) : steps_(std::move(steps)) {}
    static Result<std::shared_ptr<ScriptedDialogs>> from_text(std::string_view script);

    void open(const OpenRequest& request, Responder responder) override;
    void save(const SaveRequest& request, Responder responder) override;
    void message(const MessageRequest& request, Responder responder) override;

private:
    void take(std::string_view kind, const Responder& responder);

    std::mutex lock_;
    std::deque<Step> steps_;
};

}  // namespace kavrin::shell
