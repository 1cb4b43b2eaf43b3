#pragma once
// Where an accepted call goes, on the main executor: a name that begins with
// "plugin:" is one of the shell's own services ("plugin:NAME|OPERATION"),
// every other name goes to the program's InvokeHandler. Arguments that repeat
// a key reach neither. A name nobody knows
// is answered "Command NAME not found". This is the one catch-all of every
// call's first part, the part that runs here on the main executor: nothing a
// service or the program's handler throws leaves it, it becomes the call's
// error text. (A part that runs later on a thread of the program's has its
// own, in the program.)

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "shell/host.hpp"

namespace kavrin::shell {

// A command call as it arrives from a page, before it is routed: the name,
// the arguments and the one-shot answer. The program's handler receives it
// as a shell::Invocation; a command handler sees it as an app::Call.
struct PageRequest {
    std::string command;
    json::Value args;
    Responder responder;
};

// One of the shell's own services.
class Service {
public:
    virtual ~Service() = default;
    // Returns false for an operation it does not have.
    virtual bool handle(std::string_view operation, const json::Value& args, const Responder& responder) = 0;
};

std::string not_found_text(std::string_view command);

// "invalid args `{key}` for command `{command}`: {reason}", the answer to an
// argument that cannot be read.
std::string invalid_args_text(std::string_view key, std::string_view command, std::string_view reason);

// The answer to arguments that give one key twice in an object, at any depth
// (two readers could each take another of the two, and a check pass on one
// while the other is used): "duplicate field `{key}`" for the argument that
// holds it. None when no key repeats.
std::optional<std::string> repeated_key_text(std::string_view command, const json::Value& args);

class CallRouter {
public:
    CallRouter(InvokeHandler handler, std::shared_ptr<AppHandle> app);

    void add_service(std::string name, std::shared_ptr<Service> service);
    // Runs on the main executor; never throws.
    void route(PageRequest request) const;

private:
    InvokeHandler handler_;
    std::shared_ptr<AppHandle> app_;
    std::map<std::string, std::shared_ptr<Service>, std::less<>> services_;
};

}  // namespace kavrin::shell
