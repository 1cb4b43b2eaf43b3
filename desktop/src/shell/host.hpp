#pragma once
// The boundary between the shell (loopback server, window, page services) and
// the program's own code (state, setup hook, command dispatcher). The shell
// accepts a call only with this launch's invoke key, serves its own services
// ("plugin:" names) itself and hands every other call to the InvokeHandler;
// the program answers through the call's Responder, at once or later from
// another thread, and pushes events to every page through the AppHandle.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.hpp"
#include "common/json.hpp"

namespace kavrin::shell {

// What the shell was started with, fixed for the run.
struct AppConfig {
    std::string product_name;  // "kavrin"
    std::string identifier;    // "com.tellan.kavrin"
    std::string version;       // "0.9.5"
    std::filesystem::path data_dir;  // the data folder (from --data-dir or the platform default)
};

// The shell as the program sees it ("the application handle").
class AppHandle {
public:
    virtual ~AppHandle() = default;
    virtual const AppConfig& config() const = 0;
    // Sends an event with a JSON payload (compact JSON text) to every page.
    virtual void emit(std::string_view event, std::string payload_json) = 0;
    // Lets the page show image files below `folder` through the asset route.
    virtual void allow_asset_folder(const std::filesystem::path& folder) = 0;
    // Ends this process and starts the program again.
    virtual void restart() = 0;
};

// A one-shot reply channel: the first resolve or reject is delivered, later
// calls are ignored. Safe to use from any thread.
class Responder {
public:
    using Deliver = std::function<void(bool ok, std::string body)>;
    explicit Responder(Deliver deliver);
    // Success: `json_value` is the reply as compact JSON text ("null" for none).
    void resolve(std::string json_value) const;
    // Failure: the text the page shows.
    void reject(std::string message) const;

private:
    struct Slot;
    std::shared_ptr<Slot> slot_;
};

// One command call, owned by the handler from the moment it is handed over.
struct Invocation {
    std::string command;
    json::Value args;  // as a rule an object of the arguments by name
    std::shared_ptr<AppHandle> app;
    Responder responder;
};

// Returns false for a command name it does not know (the shell then refuses the
// call). What it throws becomes the call's error text.
using InvokeHandler = std::function<bool(Invocation)>;

// Runs once on the shell's main executor before any command is served; a
// failure (an error, or what it throws) stops the program with "Failed to
// setup app: " and the error text.
using SetupHook = std::function<Status(const std::shared_ptr<AppHandle>&)>;

// Runs once when the program ends, after the shell has stopped handing calls
// to the program and before the server stops: the program ends its own
// threads here, while their events can still go out.
using ShutdownHook = std::function<void()>;

}  // namespace kavrin::shell
