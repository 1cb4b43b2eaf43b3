#pragma once
// The built shell: the loopback server, the main executor, the router with
// the shell's services and the program's handler, and the application
// handle. Front ends (window, browser, none) run around it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/error.hpp"
#include "shell/app_context.hpp"
#include "shell/call_router.hpp"
#include "shell/host.hpp"

namespace kavrin::shell {

class DialogProvider;

// What the builder collects before the application is built, in the order
// of registration: the services, then the handler and the setup hook.
struct Builder {
    std::string key;  // drawn when the builder is made
    std::vector<std::pair<std::string, std::shared_ptr<Service>>> services;
    InvokeHandler invoke;
    SetupHook setup;
    ShutdownHook shutdown;
    std::function<void()> restart;  // ends this process and starts the program again
};

Result<Builder> make_builder();

class Application {
public:
    virtual ~Application() = default;

    // Binds the server (on the port remembered in the data folder when it is free).
    static Result<std::unique_ptr<Application>> build(Builder builder, AppContext context);

    virtual const AppContext& context() const = 0;
    virtual std::uint16_t port() const = 0;
    virtual const std::string& key() const = 0;
    // "http://127.0.0.1:PORT/"
    virtual std::string address() const = 0;
    // The one-time address that gives a browser page the key.
    virtual std::string boot_address() const = 0;
    virtual std::shared_ptr<AppHandle> handle() const = 0;

    // Runs the setup hook on the main executor; when it succeeds, remembers
    // the port and starts serving calls and events; `done` gets the hook's
    // result on the main executor. Calls that arrive meanwhile wait.
    virtual void start(std::function<void(const Status&)> done) = 0;
    // In this order: stops handing calls to the program, runs the shutdown
    // hook, stops the server (closing the hub first), joins the shell's threads.
    virtual void stop() = 0;
};

// The text "Failed to setup app: " and the error's text.
std::string setup_failure_text(const Error& error);

}  // namespace kavrin::shell
